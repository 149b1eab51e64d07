/*
 * Holds the Filters tool's four catalogues as function-local static tables, built on the first
 * call and returned by reference, plus the names of the other control images. Each row pairs an
 * N_-marked description with resource image names; paper rows also carry a maximum opacity and a
 * blending mode, and texture rows a blending mode. A row's position is the index the tool selects
 * and the usage reports record, so inserting or reordering rows changes what every reported row
 * number means. allImageNames flattens all of it into one list of resource names.
 */
#include "apps/Vellora/tools/filters/FiltersCatalogue.h"

#include "apps/Vellora/strings/VelloraStrings.h"

namespace FiltersCatalogue {

const std::vector<FiltersPaperRow>& paper()
{
    // A static local is initialised once, thread-safely since C++11, and every call returns that
    // same vector. Teal, Azure, Zaffre, Mantis and Umber use the colour mode and so keep the
    // picture's brightness; the last four rows use soft light.
    static const std::vector<FiltersPaperRow> rows {
        {N_("Original"), "tone-00-linear.png", "tone-00-linear-icon.png", 0, FiltersBlendNormal},
        {N_("Indigo"), "tone-01-goldblue.png", "tone-01-goldblue-icon.png", 0.75, FiltersBlendNormal},
        {N_("Copper"), "tone-02-goldcopper.png", "tone-02-goldcopper-icon.png", 0.8, FiltersBlendNormal},
        {N_("Gold"), "tone-03-goldselenium2.png", "tone-03-goldselenium2-icon.png", 0.9, FiltersBlendNormal},
        {N_("Teal"), "tone-04-sepiablue2.png", "tone-04-sepiablue2-icon.png", 1, FiltersBlendColor},
        {N_("Sapphire"), "tone-05-sepiacyan.png", "tone-05-sepiacyan-icon.png", 0.8, FiltersBlendNormal},
        {N_("Azure"), "tone-06-blueselenium.png", "tone-06-blueselenium-icon.png", 0.7, FiltersBlendColor},
        {N_("BW Cool"), "tone-07-bwcool.png", "tone-07-bwcool-icon.png", 1, FiltersBlendNormal},
        {N_("BW Warm"), "tone-08-bwwarm.png", "tone-08-bwwarm-icon.png", 1, FiltersBlendNormal},
        {N_("BW Silver"), "tone-09-bwplatinum.png", "tone-09-bwplatinum-icon.png", 1, FiltersBlendNormal},
        {N_("Sepia"), "tone-10-sepia1.png", "tone-10-sepia1-icon.png", 1, FiltersBlendNormal},
        {N_("Old Days"), "tone-11-sepia2.png", "tone-11-sepia2-icon.png", 1, FiltersBlendNormal},
        {N_("Antique"), "tone-12-sepiaantique.png", "tone-12-sepiaantique-icon.png", 1, FiltersBlendNormal},
        {N_("Tawny"), "tone-13-orangeblue.png", "tone-13-orangeblue-icon.png", 0.5, FiltersBlendNormal},
        {N_("Fulvous"), "tone-14-orangeyellow.png", "tone-14-orangeyellow-icon.png", 0.5, FiltersBlendNormal},
        {N_("Citrine"), "tone-15-yellowgreenredviolet.png", "tone-15-yellowgreenredviolet-icon.png", 0.5,
            FiltersBlendNormal},
        {N_("Fawn"), "tone-16-lightbrown.png", "tone-16-lightbrown-icon.png", 0.5, FiltersBlendNormal},
        {N_("Zaffre"), "tone-17-gammablue.png", "tone-17-gammablue-icon.png", 0.5, FiltersBlendColor},
        {N_("Mantis"), "tone-18-darkgreen.png", "tone-18-darkgreen-icon.png", 0.5, FiltersBlendColor},
        {N_("Apricot"), "tone-19-magentayellow.png", "tone-19-magentayellow-icon.png", 0.5, FiltersBlendNormal},
        {N_("Orchid"), "tone-20-yellowpinkpurple.png", "tone-20-yellowpinkpurple-icon.png", 0.5, FiltersBlendNormal},
        {N_("Jonquil"), "tone-21-orangeyelloworange.png", "tone-21-orangeyelloworange-icon.png", 0.25,
            FiltersBlendNormal},
        {N_("Vanilla"), "tone-22-custom1.png", "tone-22-custom1-icon.png", 0.65, FiltersBlendNormal},
        {N_("Jasmine"), "tone-23-custom2.png", "tone-23-custom2-icon.png", 0.85, FiltersBlendNormal},
        {N_("Wisteria"), "tone-24-yellowviolet.png", "tone-24-yellowviolet-icon.png", 0.5, FiltersBlendNormal},
        {N_("Sinopia"), "tone-25-custom3.png", "tone-25-custom3-icon.png", 0.5, FiltersBlendNormal},
        {N_("Umber"), "tone-26-tan-1.png", "tone-26-tan-1-icon.png", 1, FiltersBlendColor},
        {N_("Beige 1"), "tone-27-beige-1.png", "tone-27-beige-1-icon.png", 1, FiltersBlendSoftLight},
        {N_("Beige 2"), "tone-28-beige-2.png", "tone-28-beige-2-icon.png", 1, FiltersBlendSoftLight},
        {N_("Pastel 1"), "tone-29-pastel-1.png", "tone-29-pastel-1-icon.png", 1, FiltersBlendSoftLight},
        {N_("Pastel 2"), "tone-30-pastel-2.png", "tone-30-pastel-2-icon.png", 1, FiltersBlendSoftLight},
    };
    return rows;
}

// Lighting rows carry no strength or blending mode of their own: the gradient image holds the
// per-channel curve, and the strength comes from the tool's gradient1 opacity.
const std::vector<FiltersLightingRow>& lighting()
{
    static const std::vector<FiltersLightingRow> rows {
        {N_("Original"), "curve-00-linear.png", "curve-00-linear-button.png"},
        {N_("Lighter"), "curve-01-lighter-1.png", "curve-01-lighter-1-button.png"},
        {N_("Expose"), "curve-02-lighter-2.png", "curve-02-lighter-2-button.png"},
        {N_("Brighten"), "curve-03-lighter-3.png", "curve-03-lighter-3-button.png"},
        {N_("Darken"), "curve-04-darker-1.png", "curve-04-darker-1-button.png"},
        {N_("Blacken"), "curve-05-darker-2.png", "curve-05-darker-2-button.png"},
        {N_("S-Curve"), "curve-06-scurve-1.png", "curve-06-scurve-1-button.png"},
        {N_("Sigmoid"), "curve-07-scurve-2.png", "curve-07-scurve-2-button.png"},
        {N_("Gamma"), "curve-08-gamma.png", "curve-08-gamma-button.png"},
        {N_("Haze"), "curve-09-washedout.png", "curve-09-washedout-button.png"},
        {N_("Warm"), "curve-10-warm.png", "curve-10-warm-button.png"},
        {N_("Sunset"), "curve-11-sunset.png", "curve-11-sunset-button.png"},
        {N_("Red"), "curve-12-red.png", "curve-12-red-button.png"},
        {N_("Cool"), "curve-13-cool.png", "curve-13-cool-button.png"},
        {N_("Blue"), "curve-14-deepblue.png", "curve-14-deepblue-button.png"},
        {N_("Cross A"), "curve-15-xprocess-1.png", "curve-15-xprocess-1-button.png"},
        {N_("Cross B"), "curve-16-xprocess-2.png", "curve-16-xprocess-2-button.png"},
    };
    return rows;
}

// Lens rows name only an icon. From row 4, Lensbaby, onward, the rows are the ones
// kFirstLensMovingPixels marks as moving or blurring pixels.
const std::vector<FiltersLensRow>& lens()
{
    // Camera names, kept as they are in every language; they are in the
    // string table only because every text on screen is.
    static const std::vector<FiltersLensRow> rows {
        {N_("Original"), "lens0.png"},
        {N_("Holga"), "lens1.png"},
        {N_("Diana"), "lens2.png"},
        {N_("Lubitel"), "lens3.png"},
        {N_("Lensbaby"), "lens4.png"},
        {N_("Barrel"), "lens5.png"},
        {N_("Fish Eye"), "lens6.png"},
        {N_("Smena"), "lens7.png"},
        {N_("Distorted"), "lens8.png"},
        {N_("Chromatic"), "lens9.png"},
    };
    return rows;
}

// Texture rows name the overlay image, a jpg or png, and the mode it blends with. Row 0 points at
// no-texture.png with normal blending.
const std::vector<FiltersTextureRow>& texture()
{
    static const std::vector<FiltersTextureRow> rows {
        {N_("Original"), "no-texture.png", "texture-0-button.png", FiltersBlendNormal},
        {N_("Fabric"), "texture-1.jpg", "texture-1-button.png", FiltersBlendOverlay},
        {N_("Jeans"), "texture-2.jpg", "texture-2-button.png", FiltersBlendOverlay},
        {N_("Specks"), "texture-3.png", "texture-3-button.png", FiltersBlendScreen},
        {N_("Sandstone"), "texture-4.jpg", "texture-4-button.png", FiltersBlendSoftLight},
        {N_("Erosion"), "texture-5.jpg", "texture-5-button.png", FiltersBlendMultiply},
        {N_("Obsidian"), "texture-6.jpg", "texture-6-button.png", FiltersBlendMultiply},
        {N_("Quarry"), "texture-7.jpg", "texture-7-button.png", FiltersBlendScreen},
        {N_("Windwash"), "texture-8.jpg", "texture-8-button.png", FiltersBlendOverlay},
        {N_("Pearl"), "texture-9.png", "texture-9-button.png", FiltersBlendScreen},
        {N_("Lumina"), "texture-10.png", "texture-10-button.png", FiltersBlendOverlay},
        {N_("Cloud"), "texture-11.png", "texture-11-button.png", FiltersBlendNormal},
        {N_("Studio"), "texture-12.jpg", "texture-12-button.png", FiltersBlendOverlay},
        {N_("Fog"), "texture-13.png", "texture-13-button.png", FiltersBlendScreen},
        {N_("Smoky"), "texture-14.png", "texture-14-button.png", FiltersBlendOverlay},
    };
    return rows;
}

// Most controls come in pairs of a plain image and its blue or highlighted variant. The last three
// names each stand alone.
const std::vector<std::string>& controlImages()
{
    static const std::vector<std::string> names {
        "paper-thumb.png", "paper-thumb-blue.png", "paper.png", "paper-blue.png",
        "lighting-thumb.png", "lighting-thumb-blue.png", "lighting.png", "lighting-blue.png",
        "lens-thumb.png", "lens-thumb-blue.png", "xlens.png", "xlens-blue.png",
        "filters-texture-thumbnail.png", "filters-texture-thumbnail-highlighted.png",
        "filters-texture-button.png", "filters-texture-button-highlighted.png",
        "filters-wipe-button.png", "filters-wipe-button-highlighted.png",
        "filters-apply-button.png", "filters-apply-button-highlighted.png",
        "filters-masktool-background.png",
        // The local-editing panel's "clear" and "fill".
        "filters-clear-button.png", "filters-fill-button.png",
    };
    return names;
}

// Builds a new list on each call, in catalogue order: paper gradient and icon pairs, lighting
// pairs, lens icons, texture image and icon pairs, then the control images. With the tables as
// they stand this gives 31*2 + 17*2 + 10 + 15*2 + 23 = 159 names.
std::vector<std::string> allImageNames()
{
    std::vector<std::string> names;
    for (const auto& row : paper())
        names.insert(names.end(), {row.gradient, row.icon});
    for (const auto& row : lighting())
        names.insert(names.end(), {row.gradient, row.icon});
    // A lens contributes only its icon; its rows name no other image.
    for (const auto& row : lens())
        names.emplace_back(row.icon);
    for (const auto& row : texture())
        names.insert(names.end(), {row.image, row.icon});
    // controlImages() is called twice here, but both calls return the same static vector, so begin
    // and end belong to one range.
    names.insert(names.end(), controlImages().begin(), controlImages().end());
    return names;
}

}  // namespace FiltersCatalogue
