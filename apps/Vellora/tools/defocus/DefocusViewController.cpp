#include "apps/Vellora/tools/defocus/DefocusViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/view/QBViewHost.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/defocus/DefocusCopies.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"

namespace {

bool onTablet()
{
    return QBDevice::currentDevice().isPadIdiom();
}

constexpr QBPainterIntensity kTabletIntensity {0.0625f, 0, 0, 0};

}  // namespace

std::string DefocusViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureDefocus).title;
}

std::string DefocusViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureDefocus).helpPage;
}

std::string DefocusViewController::fragmentShaderSource()
{
    return onTablet() ? DefocusFeatureShaderIPadFsh::source() : DefocusFeatureShaderFsh::source();
}

QBPainterIntensity DefocusViewController::initialPainterIntensity()
{
    return onTablet() ? kTabletIntensity : kPhoneBrushIntensity;
}

QBPainterIntensity DefocusViewController::initialEraserIntensity()
{
    return onTablet() ? kTabletIntensity : kSecondaryBrushIntensity;
}

double DefocusViewController::initialPainterSize()
{
    if (onTablet())
        return SmoothedCopiesBrushViewController::initialPainterSize();
    return 1.5 * QBDevice::currentDevice().fingerSizeOnDevice();
}

double DefocusViewController::initialEraserSize()
{
    // The eraser keeps the default size even where the brush is larger.
    return SmoothedCopiesBrushViewController::initialPainterSize();
}

std::vector<std::shared_ptr<QBTexture>> DefocusViewController::cachedTextures()
{
    auto textures = SmoothedCopiesBrushViewController::cachedTextures();
    for (const auto& copy : {fineSmoothImage(), coarseSmoothImage()})
        if (copy)
            textures.push_back(copy);
    return textures;
}

void DefocusViewController::toolButtonPressed(const std::string& name)
{
    SmoothedCopiesBrushViewController::toolButtonPressed(name);
    if (name == kBrushButton && !onTablet())
        setPainterIntensity(kPhoneBrushIntensity);
    else if (name == kSecondaryBrushButton)
        setPainterIntensity(kSecondaryBrushIntensity);
}

SmoothedCopiesBrushViewController::Copies DefocusViewController::makeSmoothedCopies()
{
    const auto copies = DefocusCopies::make(QBGlobalState::currentState()->workingTexture, viewHost().viewBounds(),
        QBDevice::currentDevice().glkContentScaleFactor());
    return {copies.fine, copies.coarse};
}
