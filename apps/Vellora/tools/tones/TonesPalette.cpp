/*
 * Builds Tones' palette from a fixed table in which each entry's position is its tag. The first
 * call to colors() turns the table into a ColorInfo of opaque colours plus one icon file name per
 * tag, and later calls return that same object. spokenName reads the accessibility name straight
 * from the same table, so the palette and the spoken names always agree on tag order.
 */
#include "apps/Vellora/tools/tones/TonesPalette.h"

#include "apps/Vellora/strings/VelloraStrings.h"

#include <iterator>

namespace TonesPalette {

namespace {

// Colour components are in the 0 to 1 range; the name is wrapped in N_ so the string table can
// pick it up.
struct Entry {
    float red, green, blue;
    const char* spoken;
};

// The order here defines the tags, so the header's ranges (skin tones 0 to 17, then 18 to 27) hold
// only while entries are not moved between the two groups.
constexpr Entry kEntries[] = {
    {1.00f, 0.84f, 0.78f, N_("Porcelain")},
    {1.00f, 0.90f, 0.83f, N_("Ivory")},
    {0.99f, 0.84f, 0.71f, N_("Light beige")},
    {0.99f, 0.80f, 0.67f, N_("Peach")},
    {0.97f, 0.79f, 0.64f, N_("Warm beige")},
    {0.84f, 0.69f, 0.56f, N_("Sand")},
    {0.96f, 0.89f, 0.79f, N_("Cream")},
    {0.90f, 0.80f, 0.65f, N_("Light honey")},
    {0.90f, 0.81f, 0.64f, N_("Golden beige")},
    {0.87f, 0.73f, 0.58f, N_("Natural")},
    {0.80f, 0.63f, 0.43f, N_("Honey")},
    {0.83f, 0.65f, 0.40f, N_("Golden")},
    {0.74f, 0.58f, 0.35f, N_("Caramel")},
    {0.71f, 0.52f, 0.27f, N_("Amber")},
    {0.72f, 0.57f, 0.43f, N_("Tan")},
    {0.60f, 0.42f, 0.28f, N_("Bronze")},
    {0.60f, 0.41f, 0.28f, N_("Chestnut")},
    {0.26f, 0.13f, 0.09f, N_("Espresso")},
    {1.00f, 0.75f, 0.79f, N_("Soft pink")},
    {1.00f, 0.56f, 0.64f, N_("Rose")},
    {1.00f, 0.49f, 0.31f, N_("Coral")},
    {0.90f, 0.12f, 0.12f, N_("Red")},
    {0.87f, 0.06f, 0.37f, N_("Raspberry")},
    {0.99f, 0.05f, 0.67f, N_("Fuchsia")},
    {0.86f, 0.07f, 0.23f, N_("Crimson")},
    {0.76f, 0.11f, 0.22f, N_("Cherry")},
    {0.67f, 0.30f, 0.32f, N_("Dusty rose")},
    {0.50f, 0.00f, 0.00f, N_("Maroon")},
};

}  // namespace

const ColorInfo& colors()
{
    // A function-local static, so the palette is built once, on first use, and C++ guarantees that
    // start-up runs once even across threads.
    static const ColorInfo palette = [] {
        std::vector<NamedColor> colors;
        std::vector<std::string> icons;
        for (size_t tag = 0; tag < std::size(kEntries); ++tag) {
            const Entry& entry = kEntries[tag];
            // Every colour gets alpha 1 and the same name "Color"; the spoken name is kept apart
            // in the table.
            colors.push_back({{entry.red, entry.green, entry.blue, 1}, "Color"});
            // The icon name comes from the table index, e.g. tag 5 gives "button5.png".
            icons.push_back("button" + std::to_string(tag) + ".png");
        }
        return ColorInfo(std::move(colors), std::move(icons));
    }();
    return palette;
}

const char* spokenName(unsigned tag)
{
    // An out-of-range tag falls back to entry 0 instead of reading past the array, e.g.
    // spokenName(28) gives the name of the first entry.
    return tag < std::size(kEntries) ? kEntries[tag].spoken : kEntries[0].spoken;
}

}  // namespace TonesPalette
