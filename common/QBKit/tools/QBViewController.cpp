/*
 * Base screen controller that drives the canvas through the presenter's life-cycle calls.
 * viewDidLoad sets the shared GL state, makes the controller the canvas draw delegate and
 * registers it with the application delegate. viewWillAppear sets the canvas up from the
 * subclass's texture, or hides the canvas until one exists; viewDidAppear then asks for a redraw.
 * Modules hear every life-cycle, rotation and overlay call through a snapshot of the list. On
 * leaving the foreground the content texture is detached; on return it is reattached and the
 * canvas is set up again through runSafely.
 */
#include "common/QBKit/tools/QBViewController.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBSafeOperation.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/tools/QBViewControllerModule.h"
#include "platform/gl/QBGL.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// One shared instance of the base chrome, whose calls all do nothing, returned when no chrome is
// set so callers never check for one.
QBToolChrome& noChrome()
{
    static QBToolChrome chrome;
    return chrome;
}

bool applicationInBackground()
{
    // With no application delegate the application counts as in the foreground.
    const auto* delegate = QBAppDelegate::appDelegate();
    return delegate && delegate->inBackground();
}

// Every screen draws with the same state, so a tool never inherits blending
// or culling another screen left behind; blending itself stays off until a
// drawer needs it, and then blends straight alpha.
void setSharedDrawingState()
{
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

QBViewController::QBViewController(QBViewHost& host) : host_(host), qbView_(std::make_unique<QBView>(host)) {}

// Pending safe operations are cancelled first so no queued GL work runs against a controller being
// destroyed; modules lose their owner pointer before the canvas is torn down.
QBViewController::~QBViewController()
{
    for (const auto& operation : liveOperations_)
        operation->cancel();
    if (registered_)
        if (auto* delegate = QBAppDelegate::appDelegate())
            delegate->unregisterQBViewController(this);
    for (const auto& module : modules_) {
        module->teardownModule();
        module->setModuleOwner(nullptr);
    }
    qbView_->teardown();
}

QBToolChrome& QBViewController::chrome() const
{
    return chrome_ ? *chrome_ : noChrome();
}

void QBViewController::loadViewIfNeeded()
{
    if (viewLoaded_)
        return;
    viewLoaded_ = true;
    viewDidLoad();
}

void QBViewController::viewDidLoad()
{
    // Set here too, so a presenter calling viewDidLoad directly still leaves the view counted as
    // loaded.
    viewLoaded_ = true;
    setSharedDrawingState();
    qbView_->drawDelegate = this;
    if (auto* delegate = QBAppDelegate::appDelegate()) {
        delegate->registerQBViewController(this);
        registered_ = true;
    }
    forEachModule([](QBViewControllerModule& module) { module.viewDidLoad(); });
}

void QBViewController::logIfInBackground(const char* call) const
{
    if (applicationInBackground())
        QBLogError("%s-%s called after entering background", className().c_str(), call);
}

void QBViewController::viewWillAppear(bool animated)
{
    logIfInBackground("viewWillAppear");
    loadViewIfNeeded();
    onScreen_ = true;
    // Without a texture the canvas stays hidden; canvasHidden_ tells setupQBView to bring it back
    // once a texture exists.
    if (contentTextureForQBView()) {
        setupQBView();
    } else {
        chrome().setControlHidden(QBToolControl::kCanvas, true);
        canvasHidden_ = true;
    }
    forEachModule([animated](QBViewControllerModule& module) { module.viewWillAppear(animated); });
}

void QBViewController::setupQBView()
{
    // Nothing is set up in the background; willEnterForeground calls this again on return.
    if (applicationInBackground()) {
        qbViewReady_ = false;
        return;
    }
    auto texture = contentTextureForQBView();
    if (!texture)
        return;
    forEachModule([](QBViewControllerModule& module) { module.qbViewWillSetup(); });
    qbViewPreSetup();
    qbView_->setupWithContentTexture(texture, stateForQBView());
    qbView_->drawDelegate = this;
    qbViewPostSetup();
    forEachModule([](QBViewControllerModule& module) { module.qbViewDidSetup(); });
    // Only a canvas that viewWillAppear hid fades back in, over half a second.
    if (canvasHidden_) {
        chrome().setControlHidden(QBToolControl::kCanvas, false);
        chrome().fadeControl(QBToolControl::kCanvas, 1, 0.5);
        canvasHidden_ = false;
    }
    qbViewReady_ = true;
}

void QBViewController::viewDidAppear(bool animated)
{
    logIfInBackground("viewDidAppear");
    if (qbViewReady_) {
        qbView_->setNeedsDisplayContent();
        qbView_->setNeedsDisplay();
    }
    forEachModule([animated](QBViewControllerModule& module) { module.viewDidAppear(animated); });
}

void QBViewController::viewWillDisappear(bool animated)
{
    logIfInBackground("viewWillDisappear");
    forEachModule([animated](QBViewControllerModule& module) { module.viewWillDisappear(animated); });
}

void QBViewController::viewDidDisappear(bool animated)
{
    logIfInBackground("viewDidDisappear");
    onScreen_ = false;
    // registered_ is cleared so the destructor does not unregister a second time.
    if (shouldUnregisterOnDisappear() && registered_) {
        if (auto* delegate = QBAppDelegate::appDelegate())
            delegate->unregisterQBViewController(this);
        registered_ = false;
    }
    forEachModule([animated](QBViewControllerModule& module) { module.viewDidDisappear(animated); });
}

unsigned QBViewController::supportedInterfaceOrientations() const
{
    return QBDevice::currentDevice().isPadIdiom() ? QBInterfaceOrientationMaskAll : QBInterfaceOrientationMaskPortrait;
}

void QBViewController::willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration)
{
    // Each module gets both will-rotate calls back to back with the same orientation and duration.
    forEachModule([&](QBViewControllerModule& module) {
        module.willRotateToInterfaceOrientation(orientation, duration);
        module.willAnimateRotationToInterfaceOrientation(orientation, duration);
    });
}

void QBViewController::didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation)
{
    // The canvas learns of its new host bounds before any module hears of the rotation.
    qbView_->hostBoundsDidChange();
    forEachModule([&](QBViewControllerModule& module) { module.didRotateFromInterfaceOrientation(orientation); });
}

void QBViewController::addModule(std::shared_ptr<QBViewControllerModule> module)
{
    // A null or already added module is ignored, so no module is told anything twice.
    if (!module || std::find(modules_.begin(), modules_.end(), module) != modules_.end())
        return;
    module->setModuleOwner(this);
    modules_.push_back(std::move(module));
}

void QBViewController::removeModule(const std::shared_ptr<QBViewControllerModule>& module)
{
    const auto found = std::find(modules_.begin(), modules_.end(), module);
    if (found == modules_.end())
        return;
    // The owner pointer is cleared before the list lets go of the module.
    module->setModuleOwner(nullptr);
    modules_.erase(found);
}

std::string QBViewController::className() const
{
    // A class ns::SmoothViewController demangles to "ns::SmoothViewController" and comes back as
    // "SmoothViewController"; if demangling fails, the mangled name is used instead.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Keys and log lines name the class only, whatever namespace it lives in.
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

void QBViewController::didEnterBackground()
{
    // The texture is read back and its GL name freed; the canvas must not
    // keep a framebuffer on it meanwhile.
    qbView_->detachContentTexture();
}

void QBViewController::willEnterForeground(bool error)
{
    // A failed return, or a screen that is not showing, sets nothing up.
    if (error || !onScreen_)
        return;
    // Only a canvas that had been set up before leaving gets its texture back.
    if (qbViewReady_)
        qbView_->reattachContentTexture();
    if (!contentTextureForQBView())
        return;
    runSafely([this] {
        setupQBView();
        qbView_->setNeedsDisplay();
    });
}

void QBViewController::runSafely(std::function<void()> work)
{
    // Finished operations are dropped on each call; the new one is kept so the destructor can
    // cancel it if it is still waiting.
    std::erase_if(liveOperations_, [](const auto& operation) { return operation->isFinished(); });
    auto operation = QBSafeOperation::safeOperationWithBlock(std::move(work));
    liveOperations_.push_back(operation);
    operation->safeBlock()();
}

void QBViewController::qbViewDrawBackgroundOverlayInRect(QBView& view, const QBRect& bounds)
{
    forEachModule([&](QBViewControllerModule& module) { module.qbViewDrawBackgroundOverlayInRect(view, bounds); });
}

void QBViewController::qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds)
{
    forEachModule([&](QBViewControllerModule& module) { module.qbViewDrawOverlayInRect(view, bounds); });
}

void QBViewController::qbViewDrawOverlayLayer(QBView& view, QBOverlayLayer& layer, cairo_t* context,
    const QBAffineTransform& transform)
{
    forEachModule([&](QBViewControllerModule& module) { module.qbViewDrawOverlayLayer(view, layer, context, transform); });
}

bool QBViewController::drawsOverlays() const
{
    // True when at least one module draws overlays; with no modules, false.
    return std::any_of(modules_.begin(), modules_.end(), [](const auto& module) { return module->drawsOverlays(); });
}
