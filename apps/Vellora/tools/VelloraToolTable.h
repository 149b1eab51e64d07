#pragma once
// The one table of the application's tools. Each entry holds everything the
// rest of the application knows of a tool: its number, how its button in the
// tool strip looks, how its tool buttons look, its help page and the maker of
// its controller (and, for the tests, its programs). Everything else of a
// tool lives in its folder, tools/<tool>/ (see docs/architecture.md, "Where a
// tool lives"); adding a tool is a folder and one entry here.
//
// The strip shows the tools in the table's order. A tool not built yet has
// no entry, so nothing offers it.
#include "common/QBKit/shaders/QBShaderCatalogue.h"
#include "apps/Vellora/editor/VelloraFeature.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBFeatureViewController;
class QBViewHost;

// How one of a tool's tool buttons looks in the chrome. The tool names its
// buttons by control name (QBFeatureViewController::toolButtons). Icons are
// symbolic names of the theme, so they follow its colours and need nothing
// bundled.
struct VelloraToolButtonInfo {
    std::string name;      // the control name, e.g. "tool.brush"
    std::string iconName;  // a symbolic icon of the theme
    std::string label;     // short, shown under the icon
};

struct VelloraToolEntry {
    // Makes the controller on the editor's view host (the same signature as
    // VelloraToolFactory::Maker).
    using Maker = std::function<std::unique_ptr<QBFeatureViewController>(QBViewHost& host)>;

    VelloraFeature feature;
    std::string title;    // under the strip icon and over the tool; also the controller's name()
    std::string icon;     // the strip icon, a symbolic icon of the theme
    std::string tooltip;  // the strip button's tooltip
    std::vector<VelloraToolButtonInfo> buttons;
    // The help page's resource name (the controller's helpFilename()): the
    // page is help/<helpPage>.md among the resources, where the build puts
    // the .md file of the tool's folder.
    std::string helpPage;
    Maker make;
    // Every program of the tool with the inputs it registers.
    const std::vector<QBShaderCatalogueEntry>& (*programs)();
};

namespace VelloraToolTable {

// Every tool, in the strip's order.
const std::vector<VelloraToolEntry>& entries();
// The entry of tool `feature`; QBInternalInconsistency for a number with no tool.
const VelloraToolEntry& entry(VelloraFeature feature);
// The entry whose title is `title`; null when there is none.
const VelloraToolEntry* named(const std::string& title);
// The look of button `buttonName` of the tool titled `toolTitle`; nothing
// when the table has no such tool or the tool no such button.
std::optional<VelloraToolButtonInfo> buttonLook(const std::string& toolTitle, const std::string& buttonName);

}  // namespace VelloraToolTable
