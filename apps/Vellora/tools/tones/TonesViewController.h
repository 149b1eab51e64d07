#pragma once
// Tones: paints colour onto skin in layers, keeping its texture and
// shading. The user takes a colour from the palette of 28, sets one with
// the hue and saturation-brightness picker, or picks one from the photograph
// (a long press anywhere, or dragging and tapping with the picker button),
// and brushes it where the tone should change. Every colour is a layer:
// changing the colour, or switching between brush and eraser, bakes what was
// painted (in the canvas's picture and in the coarse tone), and the next
// strokes paint over it; the eraser goes back to the picture the tool opened
// with.
//
// The tone change lives on the session's coarse smoothed copy (see
// TonesToneShift.fsh); TonesRenderer keeps that copy with every finished
// layer. This class is the controller around it.
#include "common/QBKit/tools/QBMultiBrushFeatureViewController.h"

#include "common/QBKit/base/QBColor.h"

#include <memory>

class QBLongPressGestureRecognizer;
class QBPanGestureRecognizer;
class QBTapGestureRecognizer;
class TonesRenderer;

class TonesViewController : public QBMultiBrushFeatureViewController {
public:
    // Control names: the colour button opens the pop-over (the palette strip
    // and the picker); the secondary brush button picks colours from the photograph.
    static constexpr const char* kColorButton = "tool.color";
    static constexpr const char* kPickerButton = kSecondaryBrushButton;
    static constexpr const char* kPaletteStrip = "tones.palette";
    static constexpr const char* kColorPicker = "tones.colorPicker";
    static constexpr QBPainterIntensity kBrushIntensity {0.125f, 0, 0, 0};
    static constexpr QBPainterIntensity kEraserIntensity {0.25f, 0, 0, 0};
    static constexpr double kBrushSigma = 0.25;
    // One-shot event: the long-press tip was shown.
    static constexpr const char* kLongPressSuggested = "Tones.longPressSuggested";

    explicit TonesViewController(QBViewHost& host);
    ~TonesViewController() override;

    // Hooks.
    std::string name() const override;
    std::string helpFilename() const override;
    std::string fragmentShaderSource() override;
    std::vector<std::string> shaderTextureUniforms() override;
    std::vector<std::string> shaderOtherUniforms() override;
    std::map<std::string, std::shared_ptr<QBTexture>> shaderTextures() override;
    std::shared_ptr<QBTexture> initialPainterSourceTexture() override;
    QBPainterIntensity initialPainterIntensity() override { return kBrushIntensity; }
    QBPainterIntensity initialEraserIntensity() override { return kEraserIntensity; }
    double initialSigma() override { return kBrushSigma; }
    double initialPainterSize() override;
    double initialEraserSize() override { return initialPainterSize(); }
    double painterIntensityMaximumRatio() override { return 0.4; }
    double eraserMaxAlphaExponent() override { return 2; }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    // Chrome actions.
    void toolButtonPressed(const std::string& name) override;
    void imageButtonPressed(const std::string& strip, int tag) override;
    void colorPickerChanged(const std::string& picker, QBColor color) override;
    void forwardTouchUpInside() override;
    void backwardTouchUpInside() override;
    void modeTouchUpInside() override;
    void useBrush();
    void usePicker();
    void useEraser();
    void colorButtonPressed();
    // The brush control's button: after showing or hiding the control, back
    // to picking (when the picker button is selected) or to the brush.
    void brushControlPressed() override;
    void setFeatureModePaint();
    void setFeatureModeErase();
    // While the help covers the tool, the colour button shows its palette icon.
    void helpWillAppear(double duration) override;
    void helpDidDisappear(double duration) override;

    // What the gestures do (content points), also for the tests.
    void longPressAt(QBPoint contentPoint);
    void pickAt(QBPoint contentPoint, bool final);
    // Takes the colour of the picture with every finished layer at a point;
    // NO (nothing changed) outside the picture or on a transparent pixel.
    bool setColorFromLocation(QBPoint contentPoint);
    void setupBrushForTag(unsigned tag);

    // State, for the chrome and the tests.
    QBColor currentColor() const { return currentColor_; }
    // The palette colour in use; -1 for a colour picked or set in the picker.
    int currentColorTag() const { return currentTag_; }
    bool popoverShown() const { return popoverShown_; }
    bool pickingColors() const { return picking_; }
    bool tookSnapshotForPicker() const { return tookSnapshotForPicker_; }
    TonesRenderer* renderer() const { return renderer_.get(); }
    QBLongPressGestureRecognizer* longPressRecognizer() const { return longPress_.get(); }

    // Touches: ignored while picking colours; with the pop-over open a touch
    // paints nothing and its end closes the pop-over and takes the brush.
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void qbBrushAndEraseFeatureViewControllerWillDrawEffect(QBTextureShader& shader) override;
    void qbMultiBrushFeatureViewControllerWillResetLayer() override;

private:
    enum class Recognizers { None, LongPress, Picking };

    void chromeAttached() override;
    void setupChrome();
    void setRecognizers(Recognizers recognizers);
    void applyRecognizers();
    void setPopoverShown(bool shown);
    void setCurrentColor(QBColor color);
    void updateColorPickerWithCurrentColorAfterSnapshot();
    QBPoint texelForContentPoint(QBPoint contentPoint);
    bool insideContent(QBPoint contentPoint) const;

    std::unique_ptr<TonesRenderer> renderer_;
    std::shared_ptr<QBLongPressGestureRecognizer> longPress_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    std::shared_ptr<QBTapGestureRecognizer> tap_;
    Recognizers recognizers_ = Recognizers::LongPress;
    QBColor currentColor_;
    int currentTag_ = 0;
    bool popoverShown_ = false;
    bool picking_ = false;
    bool tookSnapshotForPicker_ = false;
    // The brush control was open when the pop-over opened (it shares the place).
    bool shouldReopenBrushControlView_ = false;
};
