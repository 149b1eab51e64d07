/*
 * Registers every tool of the static table in a factory and lists, in table order, the tools a
 * given factory can make, with the table's own texts.
 */
#include "apps/Vellora/app/VelloraToolCatalogue.h"

#include "common/QBKit/tools/QBFeatureViewController.h"
#include "apps/Vellora/tools/VelloraToolTable.h"

VelloraToolFactory VelloraAvailableTools()
{
    VelloraToolFactory factory;
    for (const auto& tool : VelloraToolTable::entries())
        factory.registerTool(tool.feature, tool.make);
    return factory;
}

std::vector<VelloraToolInfo> VelloraToolCatalogue(const VelloraToolFactory& factory)
{
    // The table lives for the process, so its texts can be lent out.
    std::vector<VelloraToolInfo> shown;
    // A factory without some tools shows fewer entries; the factory passed in need not come from
    // VelloraAvailableTools().
    for (const auto& tool : VelloraToolTable::entries())
        if (factory.hasTool(tool.feature))
            shown.push_back({tool.feature, tool.title.c_str(), tool.icon.c_str(), tool.tooltip.c_str()});
    return shown;
}
