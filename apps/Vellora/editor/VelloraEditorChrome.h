#pragma once
// The main editor's chrome as the editor sees it: the welcome, demo-photo,
// editing and out-of-memory views, the tool strip, the export, undo, redo and
// compare buttons, alerts, action sheets, the modal activity view, hint
// balloons and the presentation of a tool's own chrome. The editor never holds
// a widget; it asks this interface by control name, and the chrome calls the
// editor's public actions back (undoPressed(), compareIn(),
// transitionToFeature(), ...). That keeps the editor headless-testable with a
// recording chrome.
//
// Writing a chrome (the GTK one, or a test double):
// - Give every widget the stable name below as its widget name. A tool button
//   is named VelloraEditorControl::featureButton(feature) ("featureButton.2").
// - Wire the widgets to the editor's actions:
//     a tool button      clicked                    -> featureSelectionButtonTouchUpInside(feature)
//     undoButton         clicked                    -> undoPressed()
//     redoButton         clicked                    -> redoPressed()
//     compareButton      pressed or pointer enters  -> compareIn()
//                        released or pointer leaves -> compareOut()
//     demoPhotoPickButton clicked                   -> imagePreviewViewDidSelectImageAtIndex(shown index)
//     demoPhotoHelpView  closed                     -> demoPhotoHelpPressed()
//   Import and export menus, the file chooser and the camera call the
//   editor's import entry points (see VelloraViewController.h).
// - Every call has a do-nothing default (completions are called at once), so
//   a chrome without a control simply ignores what concerns it. All calls
//   come on the main thread; every completion must be called exactly once,
//   on the main thread.
// - Durations are seconds; 0 means "at once".
//
// The inherited QBToolChrome calls (setControlHidden, fadeControl,
// setControlEnabled, showTipBalloon, ...) address the same control names.
#include "common/QBKit/tools/QBToolChrome.h"
#include "apps/Vellora/editor/VelloraFeature.h"
#include "apps/Vellora/editor/VelloraToolDelegates.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QBExportPresenter;
class QBFeatureViewController;
class QBView;

namespace VelloraEditorControl {
inline constexpr const char* kCanvas = QBToolControl::kCanvas;      // the GL canvas
inline constexpr const char* kWelcomeView = "welcomeView";            // invitation to open a photograph
inline constexpr const char* kDemoPhotosView = "demoPhotosView";      // the demo-photo preview strip
inline constexpr const char* kDemoPhotoPickButton = "demoPhotoPickButton";
inline constexpr const char* kOutOfMemoryView = "outOfMemoryView";
inline constexpr const char* kFeatureStrip = "featureStrip";          // holds the eleven tool buttons
inline constexpr const char* kExportButton = "exportButton";
inline constexpr const char* kUndoButton = QBToolControl::kUndo;
inline constexpr const char* kRedoButton = QBToolControl::kRedo;
inline constexpr const char* kUndoRedoContainer = QBToolControl::kUndoRedoContainer;
inline constexpr const char* kCompareButton = QBToolControl::kCompare;
inline constexpr const char* kActivityView = "activityView";          // the modal "Loading..." view
inline constexpr const char* kDemoPhotoHelpView = "demoPhotoHelpView";
inline constexpr const char* kBalloons = QBToolControl::kBalloons;

// "featureButton.<number>".
std::string featureButton(unsigned feature);
}  // namespace VelloraEditorControl

// One demo photograph of the preview strip.
struct VelloraDemoPhoto {
    unsigned index = 0;
    std::string resourceName;             // "demo-photo-1.jpg"
    std::string buttonImageName;          // "demo-photo-1-button.jpg"
    std::filesystem::path path;           // the resource file (empty when missing)
    std::filesystem::path buttonImagePath;  // empty when there is no separate button picture
};

// An alert. buttons[0] is the cancel button when the alert has one (it may
// be the only button, "OK"); the answer is the index into `buttons`.
struct VelloraAlert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::function<void(int index)> answer;  // may be empty
};

// An action sheet anchored at a control. buttons[0] is the confirming button
// (drawn destructive when `destructive`), the last one the cancel button.
struct VelloraActionSheet {
    std::string title;
    std::vector<std::string> buttons;
    bool destructive = false;
    std::string anchor;                     // control name, empty: the middle of the editor
    std::function<void(int index)> answer;  // may be empty
};

class VelloraEditorChrome : public QBToolChrome, public VelloraActivityDelegate {
public:
    // The standard animation lengths of the editor.
    static constexpr double kScreenFadeDuration = 0.35;
    static constexpr double kButtonFadeDuration = 0.25;
    static constexpr double kDisabledToolButtonAlpha = 0.45;
    static constexpr double kToolbarIconsTransitionTime = 0.25;
    static constexpr double kFadeTransitionTime = 0.25;
    static constexpr double kDemoPhotoHelpFadeDuration = 0.5;

    // fadeControl with a completion once the fade has ended.
    virtual void fadeControlThen(const std::string& name, double alpha, double duration, std::function<void()> done)
    {
        fadeControl(name, alpha, duration);
        if (done)
            done();
    }

    // Which canvas view the host shows from now on: the editor's own, or the
    // presented tool's (they share the host; only one is drawn and gets input).
    virtual void setCanvasView(QBView* view) {}

    // The demo-photo preview strip.
    virtual void fillDemoPhotos(const std::vector<VelloraDemoPhoto>& photos) {}
    virtual void clearDemoPhotos() {}

    // Alerts and action sheets (one at a time; a new one replaces the old).
    virtual void presentAlert(const VelloraAlert& alert) {}
    virtual void presentActionSheet(const VelloraActionSheet& sheet) {}
    // Takes a shown action sheet away without an answer (tablet rotation).
    virtual void dismissActionSheet() {}

    // The modal activity view with a message ("Loading..."): `started` once it
    // covers the editor, `stopped` once it is gone.
    void startActivity(const std::string& message, std::function<void()> started) override
    {
        if (started)
            started();
    }
    void stopActivity(std::function<void()> stopped) override
    {
        if (stopped)
            stopped();
    }

    // A one-shot hint balloon (text may hold a line break) pointing at a control.
    virtual void showBalloon(const std::string& text, QBSize size, const std::string& anchor) {}

    // A tool's chrome around the shared canvas. presentToolChrome comes
    // before the tool loads: give the tool its chrome with tool.setChrome()
    // before returning (the tool then loads and calls viewWillAppear, which
    // already talks to that chrome; its name and tool-button lists are set
    // from then on), fade it in and call `done` once it is on screen (the
    // editor then calls the tool's viewDidAppear). dismissToolChrome fades it
    // out and calls `done`; the editor takes the chrome from the tool after.
    virtual void presentToolChrome(QBFeatureViewController& tool, double duration, std::function<void()> done)
    {
        if (done)
            done();
    }
    virtual void dismissToolChrome(QBFeatureViewController& tool, double duration, std::function<void()> done)
    {
        if (done)
            done();
    }

    // The editor's tool strip slides out of view before a tool and back in after.
    virtual void animateToolButtonsOut(double duration, std::function<void()> done)
    {
        if (done)
            done();
    }
    virtual void animateToolButtonsIn(double duration, std::function<void()> done)
    {
        if (done)
            done();
    }

    // The import / share side drawers.
    virtual void closeSideDrawer(bool animated) {}
    // closeSideDrawer, then `done` once the drawer is closed.
    virtual void closeSideDrawerThen(bool animated, std::function<void()> done)
    {
        closeSideDrawer(animated);
        if (done)
            done();
    }
    // Whether the window shows its phone layout (narrow screens).
    virtual bool usesPhoneLayout() const { return false; }

    // The desktop services an export needs (alerts, the mail composer, the
    // "open with" menu, the save-as chooser); null: exports can show nothing,
    // and mail and "open with" are not offered.
    virtual QBExportPresenter* exportPresenter() { return nullptr; }

    // The tips overlay of a demo photo (index 0..3) over the canvas.
    virtual void showDemoPhotoHelp(unsigned index, double duration) {}
    virtual void hideDemoPhotoHelp(double duration, std::function<void()> done)
    {
        if (done)
            done();
    }
};
