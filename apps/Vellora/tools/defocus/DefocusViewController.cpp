#include "apps/Vellora/tools/defocus/DefocusViewController.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/view/QBViewHost.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/defocus/DefocusCopies.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"
#include "apps/Vellora/strings/VelloraStrings.h"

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

DefocusViewController::~DefocusViewController()
{
    // Left before the copies were made: the activity view goes with the tool.
    if (preparing_ && activityDelegate)
        activityDelegate->stopActivity({});
}

SmoothedCopiesBrushViewController::Copies DefocusViewController::copiesForCanvas()
{
    const auto copies = DefocusCopies::make(QBGlobalState::currentState()->workingTexture, viewHost().viewBounds(),
        QBDevice::currentDevice().glkContentScaleFactor());
    return {copies.fine, copies.coarse};
}

SmoothedCopiesBrushViewController::Copies DefocusViewController::makeSmoothedCopies()
{
    // In the editor the chrome comes first (it is built when the view loads);
    // the copies follow once the tool is on screen.
    if (activityDelegate) {
        preparing_ = true;
        return {};
    }
    return copiesForCanvas();
}

void DefocusViewController::qbFeatureViewControllerAfterViewDidAppear(bool animated)
{
    SmoothedCopiesBrushViewController::qbFeatureViewControllerAfterViewDidAppear(animated);
    if (!preparing_ || !activityDelegate)
        return;
    activityDelegate->startActivity(_("Loading..."), [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !preparing_)
            return;
        // The view is on screen by now: its size is the canvas's, and the
        // copies need the application's context (GTK may have left its own current).
        if (auto* app = QBAppDelegate::appDelegate(); app && app->glContext())
            app->glContext()->makeCurrent();
        setSmoothedCopies(copiesForCanvas());
        preparing_ = false;
        viewHost().requestRender();
        activityDelegate->stopActivity({});
    });
}
