/*
 * Builds the eye colour palette once from a fixed table in which each row holds a colour's name,
 * opaque RGB values, button icon and spoken name, and a colour's tag is its row index. colors()
 * turns the table into a ColorInfo on the first call and keeps it in a function-local static.
 * spokenName() reads the same rows by index.
 */
#include "apps/Vellora/tools/redeye/RedEyePalette.h"

#include "apps/Vellora/strings/VelloraStrings.h"

namespace RedEyePalette {

namespace {

// One palette row; its position in kEntries is the colour's tag.
struct Entry {
    const char* name;
    float red, green, blue;
    const char* icon;
    const char* spoken;
};

// Greys and browns first: most pupils are dark whatever the iris.
constexpr Entry kEntries[] = {
    {"dark-grey", 0.24f, 0.24f, 0.24f, "red-eye-grey.png", N_("Dark grey")},
    {"black", 0.04f, 0.04f, 0.04f, "red-eye-black.png", N_("Black")},
    {"light-grey", 0.58f, 0.58f, 0.58f, "red-eye-light-grey.png", N_("Light grey")},
    {"grey", 0.39f, 0.39f, 0.39f, "red-eye-dark-grey.png", N_("Grey")},
    {"light-brown-1", 0.41f, 0.27f, 0.11f, "red-eye-light-brown-1.png", N_("Hazel")},
    {"light-brown-2", 0.41f, 0.22f, 0.13f, "red-eye-light-brown-2.png", N_("Light brown")},
    {"dark-brown", 0.29f, 0.15f, 0.06f, "red-eye-dark-brown.png", N_("Dark brown")},
    {"blue1", 0.18f, 0.30f, 0.40f, "red-eye-blue1.png", N_("Deep blue")},
    {"blue2", 0.31f, 0.39f, 0.58f, "red-eye-blue2.png", N_("Blue")},
    {"blue3", 0.42f, 0.53f, 0.71f, "red-eye-blue3.png", N_("Light blue")},
    {"blue4", 0.40f, 0.56f, 0.63f, "red-eye-blue4.png", N_("Grey blue")},
    {"green1", 0.33f, 0.36f, 0.18f, "red-eye-green1.png", N_("Olive green")},
    {"green2", 0.36f, 0.36f, 0.11f, "red-eye-green2.png", N_("Amber green")},
    {"green3", 0.44f, 0.45f, 0.27f, "red-eye-green3.png", N_("Light green")},
    {"purple1", 0.43f, 0.38f, 0.63f, "red-eye-purple1.png", N_("Violet")},
    {"purple2", 0.50f, 0.50f, 0.67f, "red-eye-purple2.png", N_("Lavender")},
};

}  // namespace

const ColorInfo& colors()
{
    static const ColorInfo palette = [] {
        std::vector<NamedColor> colors;
        std::vector<std::string> icons;
        for (const Entry& entry : kEntries) {
            // Alpha is always 1, and colours and icons are pushed in the same order, so an index
            // in either vector is the same tag.
            colors.push_back({{entry.red, entry.green, entry.blue, 1}, entry.name});
            icons.push_back(entry.icon);
        }
        return ColorInfo(std::move(colors), std::move(icons));
    }();
    return palette;
}

const char* spokenName(unsigned tag)
{
    // A tag past the table's end falls back to the first row instead of reading outside the array;
    // e.g. tag 16 on the sixteen rows gives row 0's name.
    return tag < std::size(kEntries) ? kEntries[tag].spoken : kEntries[0].spoken;
}

}  // namespace RedEyePalette
