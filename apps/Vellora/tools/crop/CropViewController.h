#pragma once
// Canvas (Crop): crops the photograph, turns it by quarter turns and mirrors
// it. While the tool is open the rectangle, the turns and the mirror are
// only recorded and previewed: a quarter turn is applied to the working
// picture at once (the canvas shows the turned picture and the rectangle
// lives in its coordinates), the mirror and the rectangle are drawn by the
// crop program. Accepting cuts every picture of the session to the new
// geometry: the first crop of an unedited photograph from its decoded
// original at full resolution, any later one from the textures, and hands
// the cut original and working pictures to the editor's histories.
//
// Handles: a drag near a corner moves that corner, near an edge that edge
// (with a fixed ratio only corners move, along the diagonal), inside the
// rectangle the whole rectangle; a pinch scales it about its centre.
#include "common/QBKit/tools/QBFeatureViewController.h"
#include "apps/Vellora/editor/VelloraToolDelegates.h"
#include "apps/Vellora/tools/crop/CropGeometry.h"

#include <memory>
#include <string>
#include <vector>

class CropOverlayDrawer;
class CropRenderer;
class QBAnimation;
class CropPanGestureRecognizer;
class QBPinchGestureRecognizer;

class CropViewController : public QBFeatureViewController, public VelloraCropClient {
public:
    static constexpr const char* kCropButton = "tool.crop";
    static constexpr const char* kFixedRatioButton = "tool.ratio";
    static constexpr const char* kRotateButton = "tool.rotate";
    static constexpr const char* kFlipButton = "tool.flip";
    static constexpr const char* kRatioStrip = "crop.ratios";
    static constexpr int kNoRatioTag = 6;
    // Room around the picture, so that a handle on its edge can be grabbed.
    static constexpr double kCanvasPadding = 16;  // points
    // While cropping, the picture fits between the tool's bars.
    void keepPictureClearOfBars();
    static constexpr double kMaxFrameBarOffset = 4;  // points

    // The fixed ratios of the strip, by tag: "width:height".
    static const std::vector<std::string>& ratioDescriptions();

    explicit CropViewController(QBViewHost& host);
    ~CropViewController() override;

    std::string name() const override;
    std::string helpFilename() const override;
    // The accept makes the smoothed copies of the new pictures itself.
    bool requiresToUpdateSmoothTextureOnChange() const override { return false; }

    // State.
    const QBRect& cropRectangle() const { return cropRectangle_; }
    void setCropRectangle(const QBRect& rect);  // kept inside the content
    double fixedRatio() const { return fixedRatio_; }
    void setFixedRatio(double ratio);  // max(ratio, 0)
    CropCorner currentCorner() const { return currentCorner_; }
    const ImageOrientationProperties& imageOrientationProperties() const { return orientation_; }
    bool isCropping() const { return isCropping_; }
    bool cropStarted() const { return cropStarted_; }
    // Accept was pressed and its work has not run yet.
    bool acceptPending() const { return acceptPending_; }
    int selectedFixedRatioButtonTag() const { return selectedRatioTag_; }
    bool flipOrientation() const { return flipOrientation_; }
    bool ratioPopoverShown() const { return ratioPopoverShown_; }
    double initialZoomScale() const { return initialZoomScale_; }
    // The working picture is turned back for the stored session while away.
    bool turnedBackForBackground() const { return turnedBackForBackground_; }

    // Derived geometry.
    QBSize minimalCropRectangleSize() const;
    // The kept part over the shown picture without the mirror; (0, 0, 1, 1)
    // while not cropping.
    QBRect normalizedCropRectangle() const;
    // The same on the stored picture (before the quarter turns).
    QBRect normalizedCropRectangleOriginalOrientation() const;
    void resetCropRectangle();
    void resetCropRectangleToRatio(double ratio);

    // Chrome actions.
    void toolButtonPressed(const std::string& name) override;
    void imageButtonPressed(const std::string& strip, int tag) override;
    void cropPressed();
    void fixedRatioPressed();
    void ratioPressed(int tag);
    void rotatePressed();
    void flipPressed();
    void forwardTouchUpInside() override;
    void backwardTouchUpInside() override;

    // What the gestures do (view points), also for the tests.
    void beginDragAt(QBPoint viewPoint);
    void dragBy(QBPoint viewTranslation);
    void endDrag();
    void pinchBy(double scale);

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didEnterBackground() override;
    void willEnterForeground(bool error) override;

    // QBViewDrawDelegate
    bool qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>& texture, bool flipped) override;
    void qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds) override;
    bool drawsOverlays() const override { return true; }

protected:
    void chromeAttached() override;

private:
    void setupChrome();
    void setCropping(bool cropping, const char* button);
    void deselectRatio();
    void setRatioPopoverShown(bool shown);
    void flashButton(const char* button);
    // Turns the working picture by `turns` quarter turns clockwise and shows it.
    void turnWorkingTexture(unsigned turns);
    void setupCanvasForNewContent();
    void redraw();
    void performCrop();
    void cropFromOriginal(const QBRect& normalizedBeforeRotation);
    void cropFromTextures(const QBRect& normalized);
    QBPoint contentPoint(QBPoint viewPoint) const;
    double zoom() const;
    QBSize contentSize() const;
    void onPan(CropPanGestureRecognizer& pan);
    void onPinch(QBPinchGestureRecognizer& pinch);

    QBRect cropRectangle_ {0, 0, 0, 0};
    double fixedRatio_ = 0;
    CropCorner currentCorner_ = CropCornerNone;
    ImageOrientationProperties orientation_;
    bool isCropping_ = false;
    bool cropStarted_ = false;
    bool acceptPending_ = false;
    int selectedRatioTag_ = kNoRatioTag;
    bool flipOrientation_ = false;
    bool ratioPopoverShown_ = false;
    bool turnedBackForBackground_ = false;
    double initialZoomScale_ = 1;
    double lastPinchScale_ = 1;
    std::unique_ptr<CropRenderer> renderer_;
    std::unique_ptr<CropOverlayDrawer> overlayDrawer_;
    std::unique_ptr<QBAnimation> activityFrames_;
    std::shared_ptr<CropPanGestureRecognizer> pan_;
    std::shared_ptr<QBPinchGestureRecognizer> pinch_;
};
