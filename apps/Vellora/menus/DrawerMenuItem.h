#pragma once
// One row of a side menu: the option number handed to the editor, its title
// (the English text; the view looks it up in the string table), its icons by
// name, a badge and whether it can be chosen.
#include <string>

struct DrawerMenuItem {
    unsigned long tag = 0;
    std::string name;
    std::string icon;          // base name
    std::string tappedIcon;    // "<base>-highlighted"
    std::string disabledIcon;  // "<base>-disabled", empty for most items
    unsigned long badge = 0;   // 0 hides the badge
    bool isEnabled = true;

    DrawerMenuItem(unsigned long tag, std::string name, const std::string& iconName, bool hasDisabledIcon = false,
        unsigned long badge = 0)
        : tag(tag)
        , name(std::move(name))
        , icon(iconName)
        , tappedIcon(iconName + "-highlighted")
        , disabledIcon(hasDisabledIcon ? iconName + "-disabled" : std::string())
        , badge(badge)
    {
    }
};
