#include "Vellora/app/VelloraToolCatalogue.h"

#include "QBKit/tools/QBFeatureViewController.h"

#include "Vellora/editor/VelloraFeature.h"
#include "Vellora/tools/VelloraBrushTools.h"

#include <algorithm>

namespace {

// Every tool button the strip knows, in the order a retoucher works: skin
// first, then features, then the whole picture.
const std::vector<VelloraToolInfo>& allTools()
{
    static const std::vector<VelloraToolInfo> tools {
        {VelloraFeatureSmooth, "Smooth", "face-smile-symbolic", "Smooth: even out skin"},
        {VelloraFeatureWhiten, "Whiten", "weather-clear-symbolic", "Whiten: brighten teeth and eyes"},
        {VelloraFeatureDetails, "Details", "find-location-symbolic", "Details: sharpen eyes, hair and texture"},
        {VelloraFeatureDefocus, "Defocus", "weather-fog-symbolic", "Defocus: blur the background like a lens"},
    };
    return tools;
}

}  // namespace

VelloraToolFactory VelloraAvailableTools()
{
    VelloraToolFactory factory;
    VelloraRegisterBrushTools(factory);
    return factory;
}

std::vector<VelloraToolInfo> VelloraToolCatalogue(const VelloraToolFactory& factory)
{
    std::vector<VelloraToolInfo> shown;
    std::copy_if(allTools().begin(), allTools().end(), std::back_inserter(shown),
        [&](const VelloraToolInfo& tool) { return factory.hasTool(tool.feature); });
    return shown;
}
