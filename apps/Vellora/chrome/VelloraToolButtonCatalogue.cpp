/*
 * Looks up the icon and label for a known tool button name in a fixed three-entry table.
 */
#include "Vellora/chrome/VelloraToolButtonCatalogue.h"

#include <array>

namespace VelloraToolButtonCatalogue {

std::optional<VelloraToolButtonInfo> buttonNamed(const std::string& name)
{
    static const std::array<VelloraToolButtonInfo, 3> kButtons {{
        {kBrush, "document-edit-symbolic", "Brush"},
        {kEraser, "edit-clear-symbolic", "Erase"},
        {kSecondaryBrush, "starred-symbolic", "Stronger"},
    }};
    // A linear search, which is enough for three entries; an unknown name gives nothing.
    for (const auto& button : kButtons)
        if (button.name == name)
            return button;
    return std::nullopt;
}

}  // namespace VelloraToolButtonCatalogue
