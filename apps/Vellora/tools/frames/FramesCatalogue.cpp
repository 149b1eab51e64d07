/*
 * Holds the three frame catalogues as tables and lists every image file they name. classic(),
 * artistic() and collage() each build a function-local static vector on first call and return a
 * reference to it, so every caller sees the same rows in the same order for the life of the
 * process. allImageNames walks the two frame tables, then the collage table with each texture's
 * derived mask, then adds the collage logo, keeping the order in which names first appear and
 * dropping repeats.
 */
#include "apps/Vellora/tools/frames/FramesCatalogue.h"

#include "apps/Vellora/strings/VelloraStrings.h"

#include <filesystem>

namespace FramesCatalogue {

// Built once on first call (a function-local static, so its initialisation is thread-safe) and
// returned by reference; row 0 is the "Original" entry that every table starts with.
const std::vector<FramesFrameRow>& classic()
{
    // The image numbers skip 11 and 13.
    static const std::vector<FramesFrameRow> rows {
        {N_("Original"), "frames-empty.png", "frames-empty-button.png", FramesFrameStretched},
        {N_("Plain B"), "frames-classic-01.png", "frames-classic-01-button.png", FramesFrameStretched},
        {N_("Plain W"), "frames-classic-02.png", "frames-classic-02-button.png", FramesFrameStretched},
        {N_("Retro B"), "frames-classic-03.png", "frames-classic-03-button.png", FramesFrameStretched},
        {N_("Retro W"), "frames-classic-04.png", "frames-classic-04-button.png", FramesFrameStretched},
        {N_("Stamp B"), "frames-classic-05.png", "frames-classic-05-button.png", FramesFramePatterned},
        {N_("Stamp W"), "frames-classic-06.png", "frames-classic-06-button.png", FramesFramePatterned},
        {N_("Wavy B"), "frames-classic-07.png", "frames-classic-07-button.png", FramesFramePatterned},
        {N_("Wavy W"), "frames-classic-08.png", "frames-classic-08-button.png", FramesFramePatterned},
        {N_("Sky"), "frames-classic-09.png", "frames-classic-09-button.png", FramesFrameStretched},
        {N_("Rose"), "frames-classic-10.png", "frames-classic-10-button.png", FramesFrameStretched},
        {N_("Museo"), "frames-classic-12.png", "frames-classic-12-button.png", FramesFrameStretched},
        {N_("Gallery"), "frames-classic-14.png", "frames-classic-14-button.png", FramesFrameStretched},
        {N_("Deco"), "frames-classic-15.png", "frames-classic-15-button.png", FramesFrameStretched},
        {N_("Deco 2"), "frames-classic-16.png", "frames-classic-16-button.png", FramesFrameStretched},
        {N_("Grunge B"), "frames-classic-17.png", "frames-classic-17-button.png", FramesFrameStretched},
        {N_("Grunge W"), "frames-classic-18.png", "frames-classic-18-button.png", FramesFrameStretched},
    };
    return rows;
}

// Only this table uses the tiled type. Its numbering also has gaps (no 06, 08 or 09), and its row
// 0 repeats classic's "frames-empty.png", which allImageNames lists once.
const std::vector<FramesFrameRow>& artistic()
{
    static const std::vector<FramesFrameRow> rows {
        {N_("Original"), "frames-empty.png", "frames-empty-button.png", FramesFrameStretched},
        {N_("Tunnel B"), "frames-artistic-01.png", "frames-artistic-01-button.png", FramesFrameTiled},
        {N_("Tunnel W"), "frames-artistic-02.png", "frames-artistic-02-button.png", FramesFrameTiled},
        {N_("Hexad B"), "frames-artistic-03.png", "frames-artistic-03-button.png", FramesFrameTiled},
        {N_("Hexad W"), "frames-artistic-04.png", "frames-artistic-04-button.png", FramesFrameTiled},
        {N_("Candy"), "frames-artistic-05.png", "frames-artistic-05-button.png", FramesFramePatterned},
        {N_("Diary"), "frames-artistic-07.png", "frames-artistic-07-button.png", FramesFrameStretched},
        {N_("Album"), "frames-artistic-10.png", "frames-artistic-10-button.png", FramesFrameStretched},
        {N_("Brill"), "frames-artistic-11.png", "frames-artistic-11-button.png", FramesFrameStretched},
        {N_("Black"), "frames-artistic-12.png", "frames-artistic-12-button.png", FramesFrameStretched},
    };
    return rows;
}

// Collage rows carry no frame type. Row 0 uses "no-texture.png" rather than "frames-empty.png",
// and button names follow their own "compare-N" pattern, so an icon name cannot be derived from
// its image name.
const std::vector<FramesCollageRow>& collage()
{
    static const std::vector<FramesCollageRow> rows {
        {N_("Original"), "no-texture.png", "frames-empty-button.png"},
        {N_("Beam B"), "frames-collage-01.png", "frames-compare-1-button.png"},
        {N_("Beam W"), "frames-collage-02.png", "frames-compare-2-button.png"},
        {N_("Oblique B"), "frames-collage-03.png", "frames-compare-3-button.png"},
        {N_("Oblique W"), "frames-collage-04.png", "frames-compare-4-button.png"},
        {N_("Horizon B"), "frames-collage-05.png", "frames-compare-5-button.png"},
        {N_("Horizon W"), "frames-collage-06.png", "frames-compare-6-button.png"},
        {N_("Skew B"), "frames-collage-07.png", "frames-compare-7-button.png"},
        {N_("Skew W"), "frames-collage-08.png", "frames-compare-8-button.png"},
    };
    return rows;
}

std::string maskFromTextureName(const std::string& name)
{
    // stem() drops the directory and only the last extension: "dir/a.b.png" gives "a.b-mask.png",
    // and a name with no extension keeps its whole last component.
    return std::filesystem::path(name).stem().string() + "-mask.png";
}

std::vector<std::string> allImageNames()
{
    std::vector<std::string> names;
    // Repeats are found by a linear scan, so building the list is quadratic in its length; it
    // stays small because the tables are fixed.
    auto add = [&names](const std::string& name) {
        for (const auto& known : names)
            if (known == name)
                return;
        names.push_back(name);
    };
    // Classic rows come first, so "frames-empty.png" and its button take their place from classic
    // row 0 and are skipped when artistic row 0 names them again.
    for (const auto* rows : {&classic(), &artistic()})
        for (const auto& row : *rows) {
            add(row.image);
            add(row.icon);
        }
    for (const auto& row : collage()) {
        add(row.image);
        // Each collage texture needs its mask as well; row 0 adds "no-texture-mask.png".
        add(maskFromTextureName(row.image));
        add(row.icon);
    }
    // The logo belongs to no row, so it is added separately, last.
    add(kCollageLogo);
    return names;
}

}  // namespace FramesCatalogue
