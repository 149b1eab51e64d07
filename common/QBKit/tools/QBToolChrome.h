#pragma once
// The tool's chrome as the controllers see it: buttons, sliders, the brush
// control, help and tip balloons around the canvas. The controllers never
// draw chrome and never hold a widget; they ask this interface by control
// name, and the chrome calls the controllers' public actions back
// (forwardTouchUpInside(), compareIn(), undoTouchUpInside(), ...). That keeps
// tool rendering apart from the toolkit, and lets every controller run
// headless with a recording chrome in the tests.
//
// Writing a chrome (the GTK one, or a test double):
// - Give every widget the stable name below as its widget name, so that UI
//   tests can find and press it. Tool buttons are named by the tool itself
//   (for example "tool.brush", "tool.eraser"); the controller lists them in
//   toolButtons / mutexToolButtons.
// - Wire the widgets to the controller's actions:
//     forwardButton   clicked                    -> forwardTouchUpInside()
//     backwardButton  clicked                    -> backwardTouchUpInside()
//     modeButton      clicked                    -> modeTouchUpInside()
//     compareButton   pressed or pointer enters  -> compareIn()
//                     released or pointer leaves -> compareOut()
//     undoButton      clicked                    -> undoTouchUpInside()   (undoable tools)
//     redoButton      clicked                    -> redoTouchUpInside()   (undoable tools)
//     a tool button   clicked                    -> toolButtonPressed(name)
//     an image button of a strip clicked         -> imageButtonPressed(strip, tag)
//     a colour picker moved by the user          -> colorPickerChanged(picker, colour)
//     brushControlButton clicked                 -> brushControlPressed()
//     the size / opacity sliders moved           -> brushSizeChanged(v) / brushOpacityChanged(v)
//     help shown / hidden                        -> helpWillAppear(d) / helpDidDisappear(d)
//
// And the controller tells it where a finger operates the tool
// (featureOperatedInPoint -> ongoingOperationAt) and when that ends
// (setDuringOngoingOperation(false) -> ongoingOperationEnded).
// - Every call below has a do-nothing default, so a chrome without a control
//   simply ignores what concerns it. All calls come on the main thread.
// - Durations are seconds; 0 means "at once".
#include "common/QBKit/base/QBColor.h"
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/tools/QBImageButtonInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBPlatformImage;

// Stable control names (also the widget names of the GTK chrome).
namespace QBToolControl {
inline constexpr const char* kCanvas = "qbView";                      // the GL canvas itself
inline constexpr const char* kForward = "forwardButton";              // accept
inline constexpr const char* kBackward = "backwardButton";            // cancel
inline constexpr const char* kCompare = "compareButton";              // hold to see the picture before the tool
inline constexpr const char* kMode = "modeButton";                    // move (navigate) vs operate
inline constexpr const char* kDefaultTool = "defaultToolButton";      // the tool button selected in operate mode
inline constexpr const char* kHelp = "helpButton";
inline constexpr const char* kUndo = "undoButton";
inline constexpr const char* kRedo = "redoButton";
inline constexpr const char* kUndoRedoContainer = "undoRedoContainer";
inline constexpr const char* kBrushControlButton = "brushControlButton";
inline constexpr const char* kBrushControl = "brushControlView";      // the container of named sliders
inline constexpr const char* kBrushPreview = "brushView";             // preview of the brush while a slider moves
inline constexpr const char* kTopView = "topView";
inline constexpr const char* kBottomView = "bottomView";
inline constexpr const char* kTitle = "titleLabel";
inline constexpr const char* kBalloons = "modalBalloonsView";         // tip balloons
}  // namespace QBToolControl

// The tips a painting tool gives, once each. The kit decides when a tip is
// due; the application's chrome words it (in the user's language) and sizes
// its balloon.
enum class QBToolTip {
    TwoFingerNavigation,  // two fingers move the picture, one finger brushes
    ZoomForControl,       // zooming in gives finer control
    SlowStrokes,          // a slower stroke gives a stronger effect
    EraserWhereTooStrong, // the eraser takes back too much effect
    ReshapeZoomForSmallerRegions, // zooming in reshapes smaller regions
    ReshapePinchToResize,         // a pinch resizes symmetrically; one finger navigates
    CropProcessing,               // the crop is being cut (shown while the tool ignores input)
    TonesLongPressToPick,         // a long press takes the colour under the finger
    PatchTryRotation,             // rotating the circles can find a better match
};

// A question put to the user with two answers (an alert, or an action sheet
// from `anchor` where the layout has one): the tool waits for the answer.
struct QBToolQuestion {
    std::string message;
    std::string cancelTitle;       // answers false
    std::string destructiveTitle;  // answers true, drawn as destructive
    std::string anchor;            // a control name; empty: the canvas
};

class QBToolChrome {
public:
    virtual ~QBToolChrome() = default;

    // Visibility without animation (a hidden control takes no input).
    virtual void setControlHidden(const std::string& name, bool hidden) {}
    // Animates the control's opacity to `alpha` (0 or 1) over `duration`;
    // a control faded to 0 takes no input.
    virtual void fadeControl(const std::string& name, double alpha, double duration) {}
    virtual void setControlSelected(const std::string& name, bool selected) {}
    virtual void setControlEnabled(const std::string& name, bool enabled) {}
    // Where the control is, in points of the canvas view; nothing when the
    // layout has no such control.
    virtual std::optional<QBRect> controlFrame(const std::string& name) const { return std::nullopt; }

    // While set, the whole tool (chrome and canvas) ignores input: accept and
    // cancel set it until the tool is dismissed.
    virtual void setIgnoresUserInput(bool ignores) {}
    // The tool's icons slide in when it has appeared, and out when it is
    // accepted or cancelled. `done` must be called exactly once, on the main
    // thread, when the icons are out (at once if there is nothing to animate).
    virtual void animateToolIconsIn() {}
    virtual void animateToolIconsOut(std::function<void()> done) { done(); }

    // The brush control's named sliders (values as the tool stores them).
    virtual std::vector<std::string> sliderNames() const { return {}; }
    virtual std::optional<double> sliderValue(const std::string& name) const { return std::nullopt; }
    virtual void setSliderValue(const std::string& name, double value) {}

    // Shows the help page `helpFilename` (a resource name such as "SmoothHelp").
    virtual void showHelp(const std::string& helpFilename, double duration) {}
    // The balloon of `tip`, pointing at control `anchor`.
    virtual void showTip(QBToolTip tip, const std::string& anchor) {}
    // The platform picture behind the canvas (null: the theme's own).
    virtual void setBackgroundImage(std::shared_ptr<QBPlatformImage> image) {}

    // An image-button strip named `name` (a palette, a catalogue of looks),
    // floating above the bottom bar, hidden until setControlHidden(name,
    // false); a second call replaces its buttons. A button's tag is its index.
    virtual void setImageButtonStrip(const std::string& name, const std::vector<QBImageButtonInfo>& buttons) {}
    // Selects button `tag` of the strip alone and scrolls it to the middle; a
    // tag outside the strip (-1) leaves no button selected.
    virtual void selectImageButton(const std::string& strip, int tag) {}
    // The button `name` shows a swatch of `color` instead of its icon (a
    // colour button); nothing gives it its icon back.
    virtual void setControlColor(const std::string& name, std::optional<QBColor> color) {}

    // A colour picker named `name` (a hue slider over a saturation-brightness
    // box) floating above the bottom bar; made on first use. The user's
    // changes come back through colorPickerChanged(name, colour).
    virtual void setColorPickerShown(const std::string& name, bool shown) {}
    // Puts the picker at `color` (moving its marks over a short animation
    // when asked); a colour it cannot show as hue, saturation and brightness
    // leaves it unchanged.
    virtual void setColorPickerColor(const std::string& name, QBColor color, bool animated) {}
    virtual std::optional<QBColor> colorPickerColor(const std::string& name) const { return std::nullopt; }

    // A finger operates the tool at `rect` (view points; a point is a
    // rectangle of no size): the bars and cards within 50 points of it fade
    // out, so they do not sit under the finger.
    virtual void ongoingOperationAt(const QBRect& rect) {}
    // The operation ended: what faded for it comes back.
    virtual void ongoingOperationEnded() {}

    // The title of button `name` (a tool button whose title follows the
    // tool's state).
    virtual void setControlTitle(const std::string& name, const std::string& title) {}
    // A short text centred over the canvas (a strength such as "Sepia: 100"):
    // shown over `fade` seconds, and hidden again over `fade` after `hold`
    // seconds (0: it stays until hideCanvasText). A new text replaces it.
    virtual void showCanvasText(const std::string& text, double fade, double hold) {}
    virtual void hideCanvasText(double fade) {}
    // Asks `question`; `answer` is called once, on the main thread, with the
    // choice (true: the destructive answer). One question at a time; a
    // question dismissed by dismissQuestion() is never answered.
    virtual void askQuestion(const QBToolQuestion& question, std::function<void(bool destructive)> answer) {}
    virtual void dismissQuestion() {}
};
