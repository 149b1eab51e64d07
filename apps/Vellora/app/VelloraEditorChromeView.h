#pragma once
// The main editor's chrome in GTK: the editor asks by control name, this
// finds the window's widget of that name and fades, hides, enables or selects
// it; it also shows the editor's alerts and action sheets (AdwMessageDialog),
// the modal activity view, hint balloons, the demo-photo strip, a tool's own
// chrome (VelloraToolChromeView) over the shared canvas, and owns the desktop
// services exports use (VelloraExportPresenter). The side drawers are the
// header bar's import and share menus.
//
// Pages (the welcome, demo-photo and out-of-memory views, the canvas) are
// overlay layers: a fade moves their opacity, and a page faded out leaves the
// layout and takes no input. Buttons faded out stay in place but take no input.
#include "apps/Vellora/app/VelloraExportPresenter.h"
#include "apps/Vellora/chrome/VelloraAnimation.h"
#include "apps/Vellora/editor/VelloraEditorChrome.h"

#include <adwaita.h>

#include <map>
#include <memory>
#include <string>

class QBGtkCanvas;
class VelloraDemoPhotoHelpContainerView;
class VelloraTipBalloon;
class VelloraToolChromeView;
class VelloraViewController;

class VelloraEditorChromeView : public VelloraEditorChrome {
public:
    enum class Kind { Page, Button };

    // `window` and `canvas` (null without graphics) must outlive this object.
    VelloraEditorChromeView(GtkWindow* window, QBGtkCanvas* canvas);
    ~VelloraEditorChromeView() override;
    VelloraEditorChromeView(const VelloraEditorChromeView&) = delete;
    VelloraEditorChromeView& operator=(const VelloraEditorChromeView&) = delete;

    // Where button presses go; set once the editor exists.
    void setEditor(VelloraViewController* editor) { editor_ = editor; }
    // The window's widgets, by control name (the widget gets the name too).
    void addControl(const std::string& name, GtkWidget* widget, Kind kind);
    GtkWidget* controlWidget(const std::string& name) const;
    // The layer the activity view and the demo strip live in.
    void setActivityView(GtkWidget* view, GtkWidget* label, GtkWidget* spinner);
    void setDemoStrip(GtkWidget* strip) { demoStrip_ = strip; }
    void setFeatureStrip(GtkRevealer* revealer) { featureStrip_ = revealer; }
    // The overlay the canvas is the child of: the demo photos' tips go there.
    void setCanvasLayer(GtkOverlay* layer) { canvasLayer_ = layer; }
    // Where export notices appear.
    void setToastOverlay(AdwToastOverlay* overlay) { exportPresenter_->setToastOverlay(overlay); }
    // The window tells which of its layouts it shows.
    void setPhoneLayout(bool phone) { phoneLayout_ = phone; }
    // The demo photo the strip has selected (0..3).
    unsigned selectedDemoPhoto() const { return selectedDemoPhoto_; }

    VelloraToolChromeView* toolChrome() const { return toolChrome_.get(); }
    // The open alert or action sheet, null when none (tests answer it).
    AdwMessageDialog* openDialog() const { return dialog_; }
    VelloraTipBalloon* balloon() const { return balloon_.get(); }
    // The demo photo's tips overlay, null when none shows.
    VelloraDemoPhotoHelpContainerView* demoPhotoHelp() const { return demoPhotoHelp_.get(); }
    bool activityShown() const;

    // QBToolChrome / VelloraEditorChrome
    void setControlHidden(const std::string& name, bool hidden) override;
    void fadeControl(const std::string& name, double alpha, double duration) override;
    void fadeControlThen(const std::string& name, double alpha, double duration, std::function<void()> done) override;
    void setControlSelected(const std::string& name, bool selected) override;
    void setControlEnabled(const std::string& name, bool enabled) override;
    std::optional<QBRect> controlFrame(const std::string& name) const override;
    void setCanvasView(QBView* view) override;
    void fillDemoPhotos(const std::vector<VelloraDemoPhoto>& photos) override;
    void clearDemoPhotos() override;
    void presentAlert(const VelloraAlert& alert) override;
    void presentActionSheet(const VelloraActionSheet& sheet) override;
    void dismissActionSheet() override;
    void startActivity(const std::string& message, std::function<void()> started) override;
    void stopActivity(std::function<void()> stopped) override;
    void showBalloon(const std::string& text, QBSize size, const std::string& anchor) override;
    void showTip(QBToolTip tip, const std::string& anchor) override;
    void presentToolChrome(QBFeatureViewController& tool, double duration, std::function<void()> done) override;
    void dismissToolChrome(QBFeatureViewController& tool, double duration, std::function<void()> done) override;
    void animateToolButtonsOut(double duration, std::function<void()> done) override;
    void animateToolButtonsIn(double duration, std::function<void()> done) override;
    void closeSideDrawer(bool animated) override;
    // The menus close at once; `done` runs on the main loop's next turn.
    void closeSideDrawerThen(bool animated, std::function<void()> done) override;
    bool usesPhoneLayout() const override { return phoneLayout_; }
    VelloraExportPresenter* exportPresenter() override { return exportPresenter_.get(); }
    void showDemoPhotoHelp(unsigned index, double duration) override;
    void hideDemoPhotoHelp(double duration, std::function<void()> done) override;

private:
    struct Control {
        GtkWidget* widget = nullptr;
        Kind kind = Kind::Button;
        bool enabled = true;
        bool hidden = false;
        double alpha = 1;
        VelloraAnimation fade;
    };
    Control* control(const std::string& name) const;
    void apply(Control& control);
    // Stops following the open dialog; closeDialog also takes it away unanswered.
    void forgetDialog();
    void closeDialog();
    void presentDialog(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
        int cancelIndex, int destructiveIndex, std::function<void(int)> answer);
    // The balloon is a child of its anchor and must go before the anchor is
    // finalized: it goes when the anchor leaves the screen for good (unrealized).
    void dropBalloon();
    // Runs `done` after `seconds` on the main loop (at once for 0).
    void after(double seconds, std::function<void()> done);

    GtkWindow* window_;
    QBGtkCanvas* canvas_;
    VelloraViewController* editor_ = nullptr;
    std::map<std::string, std::unique_ptr<Control>> controls_;
    GtkWidget* activityView_ = nullptr;
    GtkWidget* activityLabel_ = nullptr;
    GtkWidget* activitySpinner_ = nullptr;
    VelloraAnimation activityFade_;
    GtkWidget* demoStrip_ = nullptr;
    GtkRevealer* featureStrip_ = nullptr;
    GtkOverlay* canvasLayer_ = nullptr;
    std::unique_ptr<VelloraDemoPhotoHelpContainerView> demoPhotoHelp_;
    unsigned selectedDemoPhoto_ = 0;
    bool phoneLayout_ = false;
    AdwMessageDialog* dialog_ = nullptr;  // weak: cleared when the dialog goes
    std::unique_ptr<VelloraTipBalloon> balloon_;
    GtkWidget* balloonAnchor_ = nullptr;
    gulong balloonAnchorHandler_ = 0;
    std::unique_ptr<VelloraToolChromeView> toolChrome_;
    std::unique_ptr<VelloraExportPresenter> exportPresenter_;  // uses this chrome: goes first
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
