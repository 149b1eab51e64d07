#pragma once
// Red Eye: a tap puts a circle on a pupil, a drag moves it (from its rim: a
// drag resizes it), a pinch resizes it, and the picture inside is recoloured
// live (red eyes, or white eyes from a flash, to the chosen eye colour). "Fix
// Eye" bakes the circle into the tool's own picture, so the next eye can be
// done; the tool's undo and redo take circles back and put them again.
// Accepting keeps the picture with every circle (and one still being placed).
//
// Rendering is RedEyeRenderer's; this class is the controller around it.
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"
#include "apps/Vellora/tools/redeye/Circle.h"

#include <memory>
#include <optional>
#include <vector>

class QBPanGestureRecognizer;
class QBPinchGestureRecognizer;
class QBTapGestureRecognizer;
class RedEyeOverlayDrawer;
class RedEyeRenderer;

class RedEyeViewController : public QBUndoableFeatureViewController {
public:
    static constexpr const char* kRedEyeButton = "tool.redEye";
    static constexpr const char* kWhiteEyeButton = "tool.whiteEye";
    static constexpr const char* kColorButton = "tool.color";
    static constexpr const char* kApplyButton = "tool.apply";
    static constexpr const char* kPaletteStrip = "redEye.palette";
    static constexpr double kMinRadius = 5;    // content points
    static constexpr double kMaxRadius = 400;  // content points
    static constexpr double kNewCircleRadius = 25;  // screen points
    // A drag that starts this close to the outline (screen points) resizes.
    static constexpr double kRimGrabDistance = 10;

    explicit RedEyeViewController(QBViewHost& host);
    ~RedEyeViewController() override;

    std::string name() const override;
    std::string helpFilename() const override;
    bool requiresToUpdateSmoothTextureOnChange() const override { return false; }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;
    std::shared_ptr<QBTexture> contentTextureForOverride() override;
    bool canUndo() const override { return !undoStack_.empty(); }
    bool canRedo() const override { return !redoStack_.empty(); }

    // Chrome actions.
    void toolButtonPressed(const std::string& name) override;
    void imageButtonPressed(const std::string& strip, int tag) override;
    void modeTouchUpInside() override;
    void forwardTouchUpInside() override;
    void redEyePressed();
    void whiteEyePressed();
    void applyPressed();
    void switchPopover();

    // What the gestures do (view points), also for the tests.
    bool tapAt(QBPoint viewPoint);
    void moveCircleBy(QBPoint viewTranslation);
    void resizeCircleToReach(QBPoint viewPoint);
    void scaleCircleBy(double scale);
    void setupBrushForTag(unsigned tag);

    // State, for the chrome and the tests.
    const std::optional<Circle>& circle() const { return circle_; }
    bool showCircle() const { return showCircle_; }
    unsigned manipulationType() const { return manipulationType_; }
    QBColor currentColor() const { return currentColor_; }
    unsigned currentColorTag() const { return currentTag_; }
    bool paletteShown() const { return paletteShown_; }
    const std::vector<Circle>& undoStack() const { return undoStack_; }
    const std::vector<Circle>& redoStack() const { return redoStack_; }
    RedEyeRenderer* renderer() const { return renderer_.get(); }
    RedEyeOverlayDrawer* overlayDrawer() const { return overlayDrawer_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didEnterForeground(bool error) override;

    // QBViewDrawDelegate
    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;
    void qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds) override;
    bool drawsOverlays() const override { return true; }

protected:
    QBNavigationMode navigationModeForMode(QBFeatureMode mode) const override;
    void qbFeatureViewControllerMovePressed() override;
    void qbUndoableFeatureViewControllerBeforeUndo() override;
    void qbUndoableFeatureViewControllerBeforeRedo() override;

private:
    void chromeAttached() override;
    // The palette strip, the Fix Eye button and the colour swatch as they stand.
    void setupChrome();
    void ensureRenderer();
    void createCircleAt(QBPoint contentPoint);
    void eyeKindPressed(unsigned type);
    void eyePressed(const char* button);
    void setShowCircle(bool show);
    void setCircleManipulation(unsigned type);
    void updateDisplay();
    void redrawContent(const QBRect& contentRect);
    void featureOperated();
    void setApplyShown(bool shown);
    void setPaletteShown(bool shown);
    QBPoint contentPoint(QBPoint viewPoint) const;
    double zoom() const;
    const char* currentEyeButton() const;
    void onPan(QBPanGestureRecognizer& pan);
    void onPinch(QBPinchGestureRecognizer& pinch);

    std::unique_ptr<RedEyeRenderer> renderer_;
    std::unique_ptr<RedEyeOverlayDrawer> overlayDrawer_;
    std::shared_ptr<QBTapGestureRecognizer> tap_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    std::shared_ptr<QBPinchGestureRecognizer> pinch_;
    std::optional<Circle> circle_;
    bool showCircle_ = false;
    bool eyeToggled_ = false;
    bool panResizes_ = false;
    QBPoint lastPanTranslation_;
    double lastPinchScale_ = 1;
    unsigned manipulationType_ = RedEyeManipulationRedEye;
    QBColor currentColor_;
    unsigned currentTag_ = 0;
    bool paletteShown_ = false;
    std::vector<Circle> undoStack_;
    std::vector<Circle> redoStack_;
    QBRect lastDrawnRect_ = QBRect::null();
};
