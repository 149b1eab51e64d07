#pragma once
// The look of a tool button: the tool names its buttons by control name
// (QBFeatureViewController::toolButtons); the chrome finds the icon and the
// label here. Icons are symbolic names of the Adwaita theme, so they follow
// the theme's colours and need nothing bundled.
#include <optional>
#include <string>

struct VelloraToolButtonInfo {
    std::string name;      // the control name, e.g. "tool.brush"
    std::string iconName;  // a symbolic icon of the theme
    std::string label;     // short, shown under the icon
};

namespace VelloraToolButtonCatalogue {
inline constexpr const char* kBrush = "tool.brush";
inline constexpr const char* kEraser = "tool.eraser";
inline constexpr const char* kSecondaryBrush = "tool.secondaryBrush";

// The catalogue's entry for a tool button name; nothing for an unknown name.
std::optional<VelloraToolButtonInfo> buttonNamed(const std::string& name);
}  // namespace VelloraToolButtonCatalogue
