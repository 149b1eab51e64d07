#pragma once
// Reshape: the user pushes parts of the photograph around with one finger
// (to slim a cheek, lift a jaw line) and, in the resize mode, enlarges or
// shrinks a region symmetrically with a two-finger pinch. The working picture
// is drawn on a warp grid (GridWarpMesh); every gesture event moves the grid
// points near the finger and the canvas re-renders what changed. Accepting
// keeps the rendering, as with every tool.
//
// Buttons: Push (the default; on a tablet its falloff follows the SIZE
// slider), Fine (a narrow falloff, at most 0.1 grid units per event), Resize
// (pinch; one finger navigates) and Undo (one stroke or pinch back, up to
// GridWarpMesh::kUndoDepth; the last undo always returns to the untouched
// picture).
//
// Falloffs are in grid units squared and shrink with the square of the zoom,
// so a brush keeps its size on the screen.
#include "common/QBKit/tools/QBFeatureViewController.h"
#include "apps/Vellora/tools/reshape/GridWarpMesh.h"

#include <memory>

class QBPanGestureRecognizer;
class ReshapePinchGestureRecognizer;

class ReshapeViewController : public QBFeatureViewController {
public:
    static constexpr const char* kPushButton = "tool.push";
    static constexpr const char* kFinePushButton = "tool.finePush";
    static constexpr const char* kResizeButton = "tool.resize";
    static constexpr const char* kSizeSlider = "SIZE";
    static constexpr double kInitialSizeSliderValue = 0.5;
    static constexpr const char* kZoomSuggested = "Reshape.zoomSuggested";
    static constexpr const char* kResizeSuggested = "Reshape.resizeSuggested";
    static constexpr std::uint64_t kTabletRows = 140;
    static constexpr std::uint64_t kPhoneRows = 100;
    // Brush presets: a phone's push and resize, the fine push, a tablet's
    // push and resize (falloff from the SIZE slider).
    static constexpr unsigned kPhonePreset = 0;
    static constexpr unsigned kFinePreset = 1;
    static constexpr unsigned kSliderPreset = 3;
    // Points a finger moves before a push begins: small, so that short
    // pushes on a zoomed picture count.
    static constexpr double kPushHysteresis = 2;

    explicit ReshapeViewController(QBViewHost& host);
    ~ReshapeViewController() override;

    // Both from the tool table.
    std::string name() const override;
    std::string helpFilename() const override;
    bool exposeBrushControl() const override { return true; }
    // A push's strength follows the finger; the card sizes the brush only.
    bool brushControlHasStrength() const override { return false; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Chrome actions: the tool buttons (Undo among them) and the SIZE slider.
    void toolButtonPressed(const std::string& name) override;
    void brushSizeChanged(double value) override;
    void defaultBrushTouchUpInside();
    void firstAlternativeBrushTouchUpInside();
    void resizeBrushTouchUpInside();
    void undoPressed();

    // The current brush: its preset's values at the current zoom (and, for
    // the slider preset, the SIZE slider).
    unsigned brushPreset() const { return brushPreset_; }
    BrushParams brushParams() const;
    double sizeSliderValue() const { return sizeSliderValue_; }
    // Picture pixels over shown pixels: 1 when the whole picture just fits,
    // growing as the user zooms in.
    double getInvariant() const;
    // Content points to grid space.
    QBPoint viewToOpenglLocal(QBPoint contentPoint) const;
    // View points (the canvas's) to content points.
    QBPoint contentPointForViewPoint(QBPoint viewPoint) const;
    // How much wider than the brush a pinch with fingers at p and q (content
    // points) resizes: wider pinches act on wider regions.
    double calculateSigmaFactorForResizeWithPoint(QBPoint p, QBPoint q) const;
    static double sliderValueToBrushSigma(double value);
    // The brush preview's size for a slider value.
    static double sizeSliderValueToBrushSize(double value);

    GridWarpMesh* gridMesh() const { return gridMesh_.get(); }
    bool duringReshape() const { return duringReshape_; }
    void setDuringReshape(bool during);
    QBPoint currentCenter() const { return currentCenter_; }
    double sigmaFactorForResize() const { return sigmaFactorForResize_; }
    // The recogniser attached to the canvas now (the pan, or the pinch in
    // the resize mode).
    bool pinchAttached() const;
    QBPanGestureRecognizer& panRecognizer() const { return *pan_; }
    ReshapePinchGestureRecognizer& pinchRecognizer() const { return *pinch_; }

    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;

protected:
    // Pushing, two fingers navigate; in the resize mode one finger
    // navigates and two resize.
    QBNavigationMode navigationModeForMode(QBFeatureMode mode) const override;

private:
    void ensureGridMesh();
    void chooseButton(const std::string& button, unsigned preset);
    void updateNavigationAndGesturesForSelectedButton(const std::string& button);
    void setupGesturesWithPan();
    void setupGesturesWithPinch();
    void handlePanGesture();
    void handlePinchGesture();
    void beginStep();
    // Asks the canvas to render the grid-space rectangle a step changed.
    void redrawGridRect(const QBRect& gridRect);
    double maximumContentDimension() const;
    bool resizeSelected() const;

    std::unique_ptr<GridWarpMesh> gridMesh_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    std::shared_ptr<ReshapePinchGestureRecognizer> pinch_;
    unsigned brushPreset_ = kPhonePreset;
    double sizeSliderValue_ = kInitialSizeSliderValue;
    QBPoint currentCenter_;
    double sigmaFactorForResize_ = 1;
    double lastPinchScale_ = 1;
    bool duringReshape_ = false;
};
