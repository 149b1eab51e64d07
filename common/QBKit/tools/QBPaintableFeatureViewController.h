#pragma once
// A tool used by brushing: one finger paints a mask (the painter's texture)
// and the tool's effect shows only where the mask says so. Turns one-finger
// touches on the canvas into painter strokes, asks the canvas to re-render
// exactly what each stroke segment touched, maps the brush control's SIZE
// and STRENGTH sliders to painter values, and shows the painting tips.
//
// Two fingers pan and pinch in operate mode; once a stroke has travelled 30
// points a second finger no longer navigates. Painting starts only after
// the finger has moved 10 points on screen (a touch that becomes a
// navigation gesture leaves no stroke); a tap paints one dot.
//
// Strips painted since the canvas last rendered are all kept
// (pendingTriangleStrips): two segments that arrive before one frame are both
// rendered, never only the last one.
#include "common/QBKit/painting/QBPainterStroke.h"
#include "common/QBKit/tools/QBFeatureViewController.h"

#include "common/QBKit/input/QBTouchDelegate.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QBPainter;

// The brush control's values for one slider position.
struct QBBrushControlSettings {
    QBPainterIntensity painterIntensity {0, 0, 0, 0};
    QBPainterIntensity eraserIntensity {0, 0, 0, 0};
    double maxPainterValue = 1;
    double brushSize = 0;
};

class QBPaintableFeatureViewController : public QBFeatureViewController, public QBTouchDelegate {
public:
    // Slider names of the brush control (also their titles before localisation).
    static constexpr const char* kSizeSlider = "SIZE";
    static constexpr const char* kStrengthSlider = "STRENGTH";
    // Tip events (session one-shot events).
    static constexpr const char* kNavigationSuggested = "PaintableFeature.navigationSuggested";
    static constexpr const char* kZoomingSuggested = "PaintableFeature.zoomingSuggested";
    static constexpr const char* kPaintingSpeedSuggested = "PaintableFeature.paintingSpeedSuggested";
    static constexpr const char* kEraserSuggested = "PaintableFeature.eraserSuggested";
    // On-screen distances (points).
    static constexpr double kFirstPaintDistance = 10;
    static constexpr double kNextPaintDistance = 1;
    static constexpr double kStopNavigationDistance = 30;

    explicit QBPaintableFeatureViewController(QBViewHost& host);
    ~QBPaintableFeatureViewController() override;

    // Overridable starting values.
    virtual std::shared_ptr<QBTexture> initialPainterSourceTexture();
    virtual double initialPainterSize();   // device finger size, doubled on a tablet
    virtual double initialEraserSize();
    virtual QBPainterIntensity initialPainterIntensity() { return {1, 1, 1, 1}; }
    virtual QBPainterIntensity initialEraserIntensity() { return {1, 1, 1, 1}; }
    virtual double initialSigma() { return 100; }
    virtual double initialMinPainterValue() { return 0; }
    virtual double initialMaxPainterValue() { return 1; }
    virtual bool useHighBytePrecision() { return false; }
    virtual double painterIntensityMaximumRatio() { return 0.2; }
    virtual double painterSliderToValueExponent() { return 1; }
    virtual double eraserMaxAlphaExponent() { return 3.5; }
    bool exposeBrushControl() const override { return true; }
    virtual bool showPaintableFeatureBalloons() { return true; }

    // The painter and its mask (null while the tool is not about to be shown).
    QBPainter* alphaPainter() const { return alphaPainter_.get(); }
    std::shared_ptr<QBTexture> alphaTexture() const;
    GLuint alphaTextureGLName() const;
    const std::shared_ptr<QBTexture>& commonPaintersTexture() const { return commonPaintersTexture_; }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    // Painter values: each setter stores the value and passes it to the painter
    // (tools with more than one painter route them: QBMultiBrushFeatureViewController).
    const std::shared_ptr<QBTexture>& painterSourceTexture() const { return painterSourceTexture_; }
    virtual void setPainterSourceTexture(std::shared_ptr<QBTexture> texture);
    double painterSize() const { return painterSize_; }
    virtual void setPainterSize(double size);  // view points; 0 stands for the finger size
    double eraserSize() const { return eraserSize_; }
    virtual void setEraserSize(double size);
    const QBPainterIntensity& painterIntensity() const { return painterIntensity_; }
    virtual void setPainterIntensity(const QBPainterIntensity& intensity);  // each component clamped to [0, 1]
    const QBPainterIntensity& eraserIntensity() const { return eraserIntensity_; }
    virtual void setEraserIntensity(const QBPainterIntensity& intensity);
    double sigma() const { return sigma_; }
    virtual void setSigma(double sigma);  // negative values are ignored
    double minPainterValue() const { return minPainterValue_; }
    virtual void setMinPainterValue(double value);
    double maxPainterValue() const { return maxPainterValue_; }
    virtual void setMaxPainterValue(double value);
    bool useEdgeAvoidingEraser() const { return useEdgeAvoidingEraser_; }
    void setUseEdgeAvoidingEraser(bool use);
    virtual int paintMode() const { return paintMode_; }
    virtual void setPaintMode(int mode);  // QBPainterModePaint or QBPainterModeErase

    bool duringPaint() const { return duringPaint_; }
    // While set, touches are ignored.
    bool locked = false;
    // Strips (vertex positions, content units) painted since the canvas last
    // rendered content, in painting order.
    const std::vector<std::vector<QBPoint>>& pendingTriangleStrips() const { return pendingTriangleStrips_; }

    // Clears the mask and the painter's strokes and re-renders the whole content.
    void reset();

    // Brush control mapping (fingerSize: the device's finger size in points).
    static double painterSizeForSliderValue(double value, double fingerSize);
    static double sliderValueForPainterSize(double size, double fingerSize);
    QBBrushControlSettings brushControlSettingsForStrength(double value);
    double strengthSliderValueForIntensity(double intensity);
    double initialStrengthSliderValue();
    void applyBrushControlSettings(const QBBrushControlSettings& settings);
    // Chrome: the SIZE and STRENGTH sliders.
    void brushSizeChanged(double value) override;
    void brushOpacityChanged(double value) override;

    // Touches from the canvas.
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    // The help page covers the canvas: a stroke under way ends there.
    void helpWillAppear(double duration) override;

    // Life cycle.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didEnterBackground() override;
    void willEnterForeground(bool error) override;

    // Time source for the painting-time tip (seconds); tests replace it.
    std::function<double()> clock;

protected:
    QBNavigationMode navigationModeForMode(QBFeatureMode mode) const override;

    // A content point (units) from a view point.
    QBPoint contentPointForViewPoint(QBPoint point) const;
    // Takes the pending strips (the canvas renders them now).
    std::vector<std::vector<QBPoint>> takePendingTriangleStrips();
    // The union of the pending strips' bounds (null when none).
    QBRect pendingTriangleStripsBounds() const;
    // Called when the mask and the painter are ready, before the canvas is
    // set up: brush-and-erase tools build their effect program here.
    virtual void preparePaintingEffect() {}
    // Whether the eraser tip applies (tools with an eraser button).
    virtual bool suggestsEraser() const { return false; }
    // Shows the next painting tip not yet shown, after the tool's help was shown once.
    void showNextTip();
    // A painter on the mask with the tool's current values (null without a
    // mask), for tools that paint the one mask with more than one painter.
    std::unique_ptr<QBPainter> makePainter();
    // Puts `painter` in alphaPainter's place and gives back the one it held.
    std::unique_ptr<QBPainter> exchangeAlphaPainter(std::unique_ptr<QBPainter> painter);
    // Ends the stroke under way, if any (as lifting the finger would).
    void endStrokeInProgress() { endPainting(); }

    // Application hooks.
    virtual void qbPaintableFeatureViewControllerAfterViewWillAppear(bool animated) {}
    virtual void qbPaintableFeatureViewControllerAfterViewDidAppear(bool animated) {}
    virtual void qbPaintableFeatureViewControllerBeforeStrokeStart() {}
    virtual void qbPaintableFeatureViewControllerAfterStrokeFinished() {}

private:
    void createPainterTexture();
    void setupPainter();
    void paintSegmentTo(QBPoint contentPoint);
    void endPainting();
    double now() const;

    std::unique_ptr<QBPainter> alphaPainter_;
    std::shared_ptr<QBTexture> commonPaintersTexture_;
    std::shared_ptr<QBTexture> painterSourceTexture_;
    double painterSize_ = 0;
    double eraserSize_ = 0;
    QBPainterIntensity painterIntensity_ {1, 1, 1, 1};
    QBPainterIntensity eraserIntensity_ {1, 1, 1, 1};
    double sigma_ = 0;
    double minPainterValue_ = 0;
    double maxPainterValue_ = 1;
    bool useEdgeAvoidingEraser_ = false;
    int paintMode_ = QBPainterModePaint;
    bool duringPaint_ = false;
    // The canvas's size when the stroke began: a stroke ends when the canvas
    // changes size under the finger (the same place on screen is then
    // another place of the picture).
    QBSize strokeViewBounds_;
    bool paintedThisStroke_ = false;
    QBPoint lastTouch_;
    QBPoint initialTouch_;
    double minTouchDistance_ = kFirstPaintDistance;
    std::vector<std::vector<QBPoint>> pendingTriangleStrips_;
    double strokeStartTime_ = 0;
    double paintingTime_ = 0;
    bool eraserTipDue_ = false;
};
