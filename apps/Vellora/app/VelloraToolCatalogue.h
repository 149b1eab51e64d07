#pragma once
// The tool strip's view of the tool table (Vellora/tools/VelloraToolTable.h):
// what the editor's factory can make, and how the tools' buttons look in the
// strip. A tool that is not built yet has no entry, so the strip never
// offers it.
#include "apps/Vellora/editor/VelloraToolFactory.h"

#include <vector>

struct VelloraToolInfo {
    unsigned feature;
    const char* title;    // under the icon
    const char* icon;     // a symbolic icon of the theme
    const char* tooltip;
};

// The factory of every tool in the table.
VelloraToolFactory VelloraAvailableTools();
// The buttons of the tools `factory` has, in the table's (the strip's) order.
std::vector<VelloraToolInfo> VelloraToolCatalogue(const VelloraToolFactory& factory);
