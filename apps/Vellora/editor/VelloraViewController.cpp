// The editor's core: construction, reporting, life cycle and screen states.
#include "apps/Vellora/editor/VelloraViewController.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBTexture.h"
#include "apps/Vellora/editor/VelloraBreadcrumb.h"
#include "apps/Vellora/editor/VelloraStateFeatureSettings.h"
#include "apps/Vellora/session/VelloraConfiguration.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/AnalyticsManager.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "apps/Vellora/usage/VelloraUsage.h"

#include <ostream>

namespace {
// The constructor observes this notification, and each post is handled through openExternalImage
// on the main thread.
constexpr const char* kOpenExternalImageNotification = "Lumiq.OpenExternalImageNotification";
}  // namespace

std::ostream& operator<<(std::ostream& stream, VelloraScreenState state)
{
    switch (state) {
    case VelloraScreenState::None: return stream << "None";
    case VelloraScreenState::Welcome: return stream << "Welcome";
    case VelloraScreenState::DemoPhotos: return stream << "DemoPhotos";
    case VelloraScreenState::Editing: return stream << "Editing";
    case VelloraScreenState::OutOfMemory: return stream << "OutOfMemory";
    }
    // Reached only for a value outside the named states, which is then printed as its number.
    return stream << static_cast<unsigned>(state);
}

// sessionStore_ takes *histories_, so histories_ has to be declared before sessionStore_ in the
// class for this initialisation order to hold. The histories callback refreshes the undo buttons,
// and the importer presents its alerts through the chrome.
VelloraViewController::VelloraViewController(QBViewHost& host, VelloraEditorChrome& chrome, VelloraToolFactory factory,
    VelloraEditorReporting reporting)
    : QBBaseViewController(host),
      editorChrome_(&chrome),
      factory_(std::move(factory)),
      reporting_(std::move(reporting)),
      featureSettings_(std::make_unique<VelloraStateFeatureSettings>()),
      alive_(std::make_shared<bool>(true)),
      histories_(std::make_unique<VelloraHistories>(VelloraConfiguration::currentConfiguration().undoQueueSize(),
          [this] { updateUndoButtons(); })),
      sessionStore_(std::make_unique<VelloraSessionStore>(*histories_)),
      importer_(std::make_unique<VelloraImporter>(
          [this](const VelloraAlert& alert) { editorChrome().presentAlert(alert); }))
{
    setChrome(&chrome);
    auto& center = QBNotificationCenter::defaultCenter();
    // Posted from whichever thread ran out of GPU memory: handled on the main thread.
    outOfMemoryObserver_ = center.addObserver(QBTextureDrawer::kOutOfMemoryNotification, nullptr,
        [this](const QBNotification& notification) { later([this, notification] { outOfMemory(notification); }); });
    externalImageObserver_ = center.addObserver(kOpenExternalImageNotification, nullptr,
        [this](const QBNotification& notification) { later([this, notification] { openExternalImage(notification); }); });
}

// alive_ turns false first, so work already queued through later() does nothing. The observers go
// next, so no new work is queued.
VelloraViewController::~VelloraViewController()
{
    *alive_ = false;
    outOfMemoryObserver_.reset();
    externalImageObserver_.reset();
    importer_.reset();
    // A store running right now finishes first.
    sessionStore_.reset();
    tool_.reset();
    retiredTools_.clear();
}

void VelloraViewController::setEditorChrome(VelloraEditorChrome& chrome)
{
    editorChrome_ = &chrome;
    setChrome(&chrome);
    // The export manager shows things through the chrome's presenter.
    if (exportManager_ && !exportManager_->exportInProgress())
        exportManager_.reset();
}

std::shared_ptr<VelloraState> VelloraViewController::state() const
{
    return VelloraState::currentState();
}

VelloraUsage& VelloraViewController::usage() const
{
    // Each reporting hook falls back to the shared service when the injected one is empty.
    return reporting_.usage ? *reporting_.usage : VelloraUsage::sharedInstance();
}

void VelloraViewController::breadcrumb(const std::string& text) const
{
    if (reporting_.appendCrashAssociatedObject)
        reporting_.appendCrashAssociatedObject(VelloraBreadcrumbLine(text), kVelloraPreCrashEventsKey);
    else
        VelloraLogBreadcrumb(text);
}

void VelloraViewController::trackScreen(const std::string& name) const
{
    if (reporting_.trackScreen)
        reporting_.trackScreen(name);
    else
        QBTrackScreen(name);
}

void VelloraViewController::setCrashValue(const std::string& value, const std::string& key) const
{
    if (reporting_.setCrashAssociatedObject)
        reporting_.setCrashAssociatedObject(value, key);
    else
        AnalyticsManager::sharedInstance().setCrashAssociatedObject(value, key);
}

void VelloraViewController::later(std::function<void()> work)
{
    // Only a weak reference is captured. Once alive_ is destroyed the lock fails, and during
    // destruction the flag reads false; in both cases the work is skipped.
    QBMainThread::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        const auto live = alive.lock();
        if (live && *live)
            work();
    });
}

// ---- Life cycle ----

void VelloraViewController::viewDidLoad()
{
    QBBaseViewController::viewDidLoad();
    // Evicted textures of a run that was killed in the background.
    QBTexture::cleanupCachedTextures();
    auto& chrome = editorChrome();
    for (const char* control : {VelloraEditorControl::kUndoRedoContainer, VelloraEditorControl::kUndoButton,
             VelloraEditorControl::kRedoButton, VelloraEditorControl::kCompareButton})
        chrome.setControlHidden(control, true);
    // A tool the application does not have is not offered at all.
    for (unsigned feature = 0; feature < kVelloraFeatureCount; ++feature) {
        const auto name = VelloraEditorControl::featureButton(feature);
        chrome.setControlHidden(name, !factory_.hasTool(feature));
        chrome.setControlEnabled(name, false);
    }
    chrome.setControlEnabled(VelloraEditorControl::kExportButton, false);
    demoPhotoIndex_ = kDemoPhotoCount;
    qbView()->setNavigationMode(QBNavigationMode::Full);
    // From here on, going to the background stores the session.
    sessionStore_->registerForBackgroundTasks();
}

void VelloraViewController::viewWillAppear(bool animated)
{
    setShowOriginal(false);
    auto session = state();
    // Welcome is chosen only on the first appearance with nothing loaded; a later state is left as
    // it is.
    if (!session->loaded && screenState_ == VelloraScreenState::None)
        setScreenState(VelloraScreenState::Welcome);
    editorChrome().setCanvasView(qbView());
    QBBaseViewController::viewWillAppear(animated);
    editorChrome().setControlHidden(VelloraEditorControl::kCompareButton, !session->changed);
    // The smooth textures are rebuilt from the working texture once, and the flag is cleared
    // inside the same guarded block.
    if (session->smoothTextureNeedsUpdate) {
        runSafely([this] {
            auto current = state();
            current->updateSmoothTexturesFromTexture(current->workingTexture);
            current->smoothTextureNeedsUpdate = false;
        });
    }
}

void VelloraViewController::viewDidAppear(bool animated)
{
    QBBaseViewController::viewDidAppear(animated);
    // Recovery is tried only when no photograph is loaded; a failed or empty recovery falls back
    // to the Welcome screen.
    if (!state()->loaded) {
        runSafely([this] {
            recoverActiveSessionWithCompletion([this](bool loaded) {
                if (!loaded) {
                    setScreenState(VelloraScreenState::Welcome);
                    return;
                }
                setScreenState(VelloraScreenState::Editing);
                runSafely([this] { setupQBView(); });
                updateUndoButtons();
            });
        });
    }
    // The undo buttons are refreshed on every appearance, loaded or not.
    updateUndoButtons();
}

// ---- Screen states ----

void VelloraViewController::setScreenState(VelloraScreenState next)
{
    // Setting the current state again does nothing, so a show routine does not run twice.
    if (next == screenState_)
        return;
    std::function<void()> show;
    switch (next) {
    case VelloraScreenState::Welcome: show = [this] { showWelcomeScreen(); }; break;
    case VelloraScreenState::DemoPhotos: show = [this] { showDemoPhotos(); }; break;
    case VelloraScreenState::Editing: show = [this] { showImageEditingEnvironment(); }; break;
    case VelloraScreenState::OutOfMemory: show = [this] { showOutOfMemoryScreen(); }; break;
    case VelloraScreenState::None: show = [] {}; break;
    }
    const VelloraScreenState previous = screenState_;
    // The new state is recorded before the old views fade. Example: going from Welcome to Editing
    // and back to Welcome during the fade leaves screenState_ at Welcome. The Editing show then
    // still runs, but showClosedScreen later sees its own state.
    screenState_ = next;
    // Leaving None has no views to hide, so the new screen shows at once.
    if (previous == VelloraScreenState::None)
        show();
    else
        hideViewsOfState(previous, std::move(show));
}

void VelloraViewController::hideViewsOfState(VelloraScreenState previous, std::function<void()> then)
{
    auto& chrome = editorChrome();
    const double duration = VelloraEditorChrome::kScreenFadeDuration;
    switch (previous) {
    case VelloraScreenState::Welcome:
        chrome.fadeControlThen(VelloraEditorControl::kWelcomeView, 0, duration, std::move(then));
        break;
    case VelloraScreenState::DemoPhotos:
        chrome.fadeControl(VelloraEditorControl::kDemoPhotoPickButton, 0, duration);
        // The demo photos are cleared only once their view has faded out, and only then does the
        // next screen show.
        chrome.fadeControlThen(VelloraEditorControl::kDemoPhotosView, 0, duration, [this, then = std::move(then)] {
            editorChrome().clearDemoPhotos();
            then();
        });
        break;
    case VelloraScreenState::Editing:
        chrome.fadeControlThen(VelloraEditorControl::kCanvas, 0, duration, std::move(then));
        break;
    case VelloraScreenState::OutOfMemory:
        chrome.fadeControlThen(VelloraEditorControl::kOutOfMemoryView, 0, duration, std::move(then));
        break;
    case VelloraScreenState::None:
        then();
        break;
    }
}

void VelloraViewController::setToolButtonsEnabled(bool enabled)
{
    auto& chrome = editorChrome();
    const double duration = VelloraEditorChrome::kScreenFadeDuration;
    // Enabling always enables and fades in every registered tool button and the export button,
    // whatever the flag held.
    if (enabled) {
        toolButtonsEnabled_ = true;
        for (const auto feature : factory_.availableFeatures()) {
            const auto name = VelloraEditorControl::featureButton(feature);
            chrome.setControlEnabled(name, true);
            chrome.fadeControl(name, 1, duration);
        }
        chrome.setControlEnabled(VelloraEditorControl::kExportButton, true);
        chrome.fadeControl(VelloraEditorControl::kExportButton, 1, duration);
        return;
    }
    // Disabling is done once; a second call while already disabled does nothing.
    if (!toolButtonsEnabled_)
        return;
    toolButtonsEnabled_ = false;
    // Nothing to export without a photograph either.
    chrome.setControlEnabled(VelloraEditorControl::kExportButton, false);
    for (const auto feature : factory_.availableFeatures()) {
        const auto name = VelloraEditorControl::featureButton(feature);
        // Each button is disabled only after its fade, and only if nothing enabled the buttons
        // again meanwhile.
        chrome.fadeControlThen(name, VelloraEditorChrome::kDisabledToolButtonAlpha, duration, [this, name] {
            if (!toolButtonsEnabled_)
                editorChrome().setControlEnabled(name, false);
        });
    }
}

void VelloraViewController::showWelcomeScreen()
{
    showClosedScreen(VelloraScreenState::Welcome, VelloraEditorControl::kWelcomeView);
}

void VelloraViewController::showOutOfMemoryScreen()
{
    showClosedScreen(VelloraScreenState::OutOfMemory, VelloraEditorControl::kOutOfMemoryView);
}

// A screen without a photograph: closes the one loaded and fades its views in
// unless the state has moved on meanwhile.
void VelloraViewController::showClosedScreen(VelloraScreenState shown, const char* view)
{
    if (state()->loaded)
        closeImage();
    setToolButtonsEnabled(false);
    // When the state has moved on while the previous views faded, the image is still closed, but
    // this screen's view is not faded in.
    if (screenState_ != shown)
        return;
    editorChrome().setControlHidden(view, false);
    editorChrome().fadeControl(view, 1, VelloraEditorChrome::kScreenFadeDuration);
}

void VelloraViewController::showDemoPhotos()
{
    if (state()->loaded)
        closeImage();
    auto& chrome = editorChrome();
    chrome.fillDemoPhotos(demoPhotos());
    for (const char* control : {VelloraEditorControl::kDemoPhotosView, VelloraEditorControl::kDemoPhotoPickButton}) {
        chrome.setControlHidden(control, false);
        chrome.fadeControl(control, 1, VelloraEditorChrome::kScreenFadeDuration);
    }
    setToolButtonsEnabled(false);
}

void VelloraViewController::showImageEditingEnvironment()
{
    // The buttons are enabled before the check; if nothing is loaded, the Welcome screen disables
    // them again.
    setToolButtonsEnabled(true);
    runSafely([this] {
        if (!state()->loaded) {
            setScreenState(VelloraScreenState::Welcome);
            return;
        }
        setupQBView();
        editorChrome().setControlHidden(VelloraEditorControl::kCanvas, false);
        editorChrome().fadeControl(VelloraEditorControl::kCanvas, 1, VelloraEditorChrome::kScreenFadeDuration);
        // The help views are set up only after the canvas has been set up and faded in.
        setupDemoPhotoHelpViews();
    });
}
