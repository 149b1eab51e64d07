#pragma once
// The GTK chrome of a tool: the bars, buttons, brush control, tip balloons
// and help page around the canvas, and the controller's QBToolChrome.
//
// It is a layer of overlay children added to the canvas's own GtkOverlay (the
// QBGtkCanvas widget), not a container around it: the canvas is never
// re-parented or resized when a tool comes and goes (a GtkGLArea that moves
// is unrealised and loses its framebuffer, and a resize re-fits the picture),
// and the empty middle stays the canvas's, so painting and navigation reach
// the GL area untouched. The bars are translucent over the photograph.
//
//   GtkOverlay (the canvas)
//   ├── GtkGLArea ... (the canvas's own children)
//   ├── GtkCenterBox "topView"          top edge
//   │   ├── "backwardButton" (cancel)
//   │   ├── GtkLabel "titleLabel"
//   │   └── "helpButton"  "forwardButton" (accept)
//   ├── GtkCenterBox "bottomView"       bottom edge
//   │   ├── "modeButton"
//   │   ├── tool buttons, named by the tool ("tool.brush", "tool.eraser", ...)
//   │   └── "brushControlButton"  "compareButton" (hold to compare)
//   ├── GtkBox "undoRedoContainer"      undoable tools: "undoButton" "redoButton"
//   ├── "brushControlView"              painting tools: sliders "SIZE", "STRENGTH"
//   ├── GtkDrawingArea "brushView"      the brush preview while a slider moves
//   ├── image-button strips             named by the tool, above the bottom bar;
//   │                                   buttons "<strip>.<tag>"
//   ├── colour pickers                  named by the tool, above the strips
//   │                                   (VelloraColorPicker)
//   └── "helpView"                      while help is shown
//   popover "modalBalloonsView"         a tip, child of its anchor control
//
// Keys: Escape closes the help page or a tip when one is open, and cancels
// the tool otherwise; Enter accepts it, unless a button has the keyboard
// focus (then it presses that button). Both are caught at the window before
// the window's own Enter handling.
//
// "defaultToolButton" names the tool's default tool button (the first of its
// mutex tool buttons unless the options say otherwise), "qbView" the canvas's
// GL area. The layout follows the canvas width: a phone layout below 600
// points (smaller bars, no brush control), a tablet layout above.
//
// Use (main thread):
//   auto chrome = std::make_unique<VelloraToolChromeView>(GTK_OVERLAY(canvas.widget()), *tool);
//   tool->setChrome(chrome.get());
//   tool->loadViewIfNeeded(); tool->viewWillAppear(true); tool->viewDidAppear(true);
//   ...  // the delegate is told to dismiss the tool:
//   tool->viewWillDisappear(true); tool->viewDidDisappear(true);
//   tool->setChrome(nullptr); chrome.reset(); tool.reset();
// The tool must list its tool buttons before the chrome is made. The chrome
// may be destroyed inside any callback it makes (the `done` of the icons,
// the delegate's dismissal that follows it).
#include "common/QBKit/tools/QBToolChrome.h"
#include "apps/Vellora/chrome/VelloraAnimation.h"
#include "apps/Vellora/tools/VelloraToolTable.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBFeatureViewController;
class QBUndoableFeatureViewController;
class VelloraBrushControl;
class VelloraColorPicker;
class VelloraHelpPage;
class VelloraImageButtonStrip;
class VelloraTipBalloon;

enum class VelloraToolChromeLayout { Tablet, Phone };

struct VelloraToolChromeOptions {
    std::string title;                               // empty: the tool's name
    std::vector<VelloraToolButtonInfo> toolButtons;  // looks replacing the tool table's, by name
    std::string defaultToolButton;                   // empty: the first mutex tool button
    std::filesystem::path helpDirectory;             // empty: help/ among the resources
    double fingerSize = 0;                           // points; 0: the device's finger size
    // Every slider value, after the controller has been told (the painting
    // tools map SIZE and STRENGTH onto their painter here).
    std::function<void(const std::string& slider, double value)> sliderChanged;
};

class VelloraToolChromeView : public QBToolChrome {
public:
    // Narrower than this (points) is a phone.
    static constexpr double kPhoneWidthLimit = 600;
    static constexpr double kIconsDuration = 0.25;
    static constexpr double kPreviewFadeDuration = 0.2;
    static constexpr double kHelpButtonDuration = 0.25;

    // `canvas` and `controller` must outlive the chrome.
    VelloraToolChromeView(GtkOverlay* canvas, QBFeatureViewController& controller,
        VelloraToolChromeOptions options = {});
    // Takes every widget it added away and leaves the canvas as it found it.
    ~VelloraToolChromeView() override;
    VelloraToolChromeView(const VelloraToolChromeView&) = delete;
    VelloraToolChromeView& operator=(const VelloraToolChromeView&) = delete;

    // The widget of a control name (aliases resolved); null when there is none.
    GtkWidget* controlWidget(const std::string& name) const;
    VelloraToolChromeLayout layout() const { return layout_; }
    // The shown tip balloon (null when none is open) and the help page (null when closed).
    VelloraTipBalloon* balloon() const;
    GtkWidget* helpPage() const;
    // 0 = icons out, 1 = icons in.
    double iconsProgress() const { return iconsProgress_; }

    // QBToolChrome
    void setControlHidden(const std::string& name, bool hidden) override;
    void fadeControl(const std::string& name, double alpha, double duration) override;
    void setControlSelected(const std::string& name, bool selected) override;
    void setControlEnabled(const std::string& name, bool enabled) override;
    std::optional<QBRect> controlFrame(const std::string& name) const override;
    void setIgnoresUserInput(bool ignores) override;
    void animateToolIconsIn() override;
    void animateToolIconsOut(std::function<void()> done) override;
    std::vector<std::string> sliderNames() const override;
    std::optional<double> sliderValue(const std::string& name) const override;
    void setSliderValue(const std::string& name, double value) override;
    void showHelp(const std::string& helpFilename, double duration) override;
    void showTip(QBToolTip tip, const std::string& anchor) override;
    void setImageButtonStrip(const std::string& name, const std::vector<QBImageButtonInfo>& buttons) override;
    void selectImageButton(const std::string& strip, int tag) override;
    void setControlColor(const std::string& name, std::optional<QBColor> color) override;
    void setColorPickerShown(const std::string& name, bool shown) override;
    void setColorPickerColor(const std::string& name, QBColor color, bool animated) override;
    std::optional<QBColor> colorPickerColor(const std::string& name) const override;
    void ongoingOperationAt(const QBRect& rect) override;
    void ongoingOperationEnded() override;
    void setControlTitle(const std::string& name, const std::string& title) override;
    void showCanvasText(const std::string& text, double fade, double hold) override;
    void hideCanvasText(double fade) override;
    void askQuestion(const QBToolQuestion& question, std::function<void(bool destructive)> answer) override;
    void dismissQuestion() override;
    // How far from a finger the bars and cards fade out, and how fast.
    static constexpr double kOperationMargin = 50;           // points
    static constexpr double kOperationFadeDuration = 0.15;  // seconds
    // The picker named `name`; null until the tool first shows or sets it.
    VelloraColorPicker* colorPicker(const std::string& name) const;
    // The strip named `name`; null when the tool made none.
    VelloraImageButtonStrip* imageButtonStrip(const std::string& name) const;
    // A balloon of `size` points with `text`, pointing at control `anchor`;
    // asked for before the tool's icons are in, it is shown once they are
    // (and dropped if the tool leaves or its help opens first).
    void showTipBalloon(const std::string& text, QBSize size, const std::string& anchor);

private:
    // How a control disappears: floating pieces leave the layout, controls in
    // a bar keep their place and only turn transparent and untouchable.
    enum class Placement { InBar, Floating };
    struct Control {
        std::string name;
        GtkWidget* widget = nullptr;
        Placement placement = Placement::InBar;
        bool movesWithIcons = false;  // slides and fades with the tool's icons
        bool hidden = false;
        double alpha = 1;    // where the last fade goes
        double opacity = 1;  // where it is now
        VelloraAnimation fade;
        double operationOpacity = 1;  // faded out while a finger operates near it
    };

    // A bar or card that fades out while a finger operates near it.
    struct OperationFade {
        Control* control = nullptr;
        bool hidden = false;
        double opacity = 1;
        VelloraAnimation animation;
    };

    void buildTopBar();
    void buildBottomBar();
    void buildUndoRedo();
    void buildBrushControl();
    GtkWidget* makeRoundButton(const char* name, const char* icon, const char* tooltip);
    GtkWidget* makeToolButton(const std::string& name, const std::string& icon, const std::string& label,
        bool clickable = true);
    Control& addControl(const std::string& name, GtkWidget* widget, Placement placement, bool movesWithIcons = false);
    void addFloating(GtkWidget* widget, GtkAlign halign, GtkAlign valign);
    Control* control(const std::string& name) const;
    std::string resolve(const std::string& name) const;
    VelloraToolButtonInfo buttonInfo(const std::string& name) const;

    void apply(Control& control);
    void applyAll();
    bool hiddenByLayout(const std::string& name) const;
    void applyLayout(VelloraToolChromeLayout layout);
    void setIconsProgress(double progress);
    void finishIconsOut();
    void sliderDragging(bool dragging);
    void showPendingTip();
    void buttonClicked(const std::string& name);
    void comparePressed(bool pressed);
    void connect(gpointer instance, const char* signal, GCallback callback);
    VelloraColorPicker& ensureColorPicker(const std::string& name);
    void placeColorPickers();
    void installKeys();
    void fadeForOperation(OperationFade& fade, bool hide);
    void fadeCanvasText(double alpha, double duration);
    void escapePressed();
    void enterPressed();

    static void onClicked(GtkButton* button, gpointer self);
    static void onComparePressed(GtkGestureClick* gesture, int presses, double x, double y, gpointer self);
    static void onCompareReleased(GtkGestureClick* gesture, int presses, double x, double y, gpointer self);
    static void onCompareStopped(GtkGestureClick* gesture, gpointer self);
    static void onCompareCancelled(GtkGesture* gesture, GdkEventSequence* sequence, gpointer self);
    static gboolean onChildPosition(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer self);
    static gboolean onLayoutIdle(gpointer self);

    GtkOverlay* overlay_;
    QBFeatureViewController& controller_;
    QBUndoableFeatureViewController* undoable_;
    VelloraToolChromeOptions options_;
    std::map<std::string, std::unique_ptr<Control>> controls_;
    std::map<std::string, std::string> aliases_;
    std::vector<GtkWidget*> floating_;      // overlay children this chrome added
    std::vector<GObject*> connected_;       // instances with handlers on this object
    GtkWidget* topBar_ = nullptr;
    GtkWidget* bottomBar_ = nullptr;
    std::unique_ptr<VelloraBrushControl> brushControl_;
    std::unique_ptr<VelloraHelpPage> helpPage_;
    std::unique_ptr<VelloraTipBalloon> balloon_;
    struct PendingTip {
        std::string text;
        QBSize size;
        std::string anchor;
    };
    std::optional<PendingTip> pendingTip_;  // asked for while the icons come in
    std::map<std::string, std::unique_ptr<VelloraImageButtonStrip>> strips_;
    std::map<std::string, std::unique_ptr<VelloraColorPicker>> pickers_;
    std::vector<std::unique_ptr<OperationFade>> operationFades_;
    GtkEventController* keys_ = nullptr;
    GtkWidget* keysOwner_ = nullptr;

    VelloraToolChromeLayout layout_ = VelloraToolChromeLayout::Tablet;
    guint layoutSource_ = 0;
    gulong positionHandler_ = 0;
    double iconsProgress_ = 0;
    bool iconsGoingOut_ = false;
    std::vector<std::function<void()>> iconsOutDone_;
    VelloraAnimation iconsAnimation_;
    bool comparing_ = false;
    bool ignoresInput_ = false;
    bool canvasCouldTarget_ = true;
    bool canvasChildCouldTarget_ = true;
    double canvasChildOpacity_ = 1;
    // The text over the canvas ("canvasText"), made on first use, and the
    // timer that takes it away again.
    GtkWidget* canvasText_ = nullptr;
    guint canvasTextSource_ = 0;
    double canvasTextFade_ = 0;
    VelloraAnimation canvasTextAnimation_;
    // The open question (an AdwMessageDialog; cleared when it goes) and its answer.
    GtkWidget* question_ = nullptr;
    std::function<void(bool)> questionAnswer_;
};
