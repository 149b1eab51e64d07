#pragma once
// Patch: a tap on a blemish puts a target circle there and sends the source
// circle to a nearby place of matching colour; the copy of the source,
// blended into the target's surroundings by CircularMesh's membrane, shows
// at once. Drags move either circle (a drag on an outline resizes both and
// turns the copy), a pinch resizes both, a two-finger turn rotates the copy,
// Mirror flips it. "Apply" bakes the patch into the tool's own picture so the
// next one can be placed; the tool's undo and redo take patches back and put
// them again. Accepting keeps every patch, and one still being placed.
//
// Rendering is PatchRenderer's and CircularMesh's; this class is the
// controller around them.
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"
#include "apps/Vellora/tools/patch/CircleProperties.h"

#include <memory>
#include <optional>
#include <vector>

class CircularMesh;
class PatchPicture;
class PatchOverlayDrawer;
class PatchRenderer;
class QBAnimation;
class QBLongPressGestureRecognizer;
class QBPanGestureRecognizer;
class QBPinchGestureRecognizer;
class QBRotationGestureRecognizer;
class QBTapGestureRecognizer;

enum PatchObject : int { PatchObjectNone = 0, PatchObjectSource = 1, PatchObjectTarget = 2 };

class PatchViewController : public QBUndoableFeatureViewController {
public:
    static constexpr const char* kPatchButton = "tool.patch";
    static constexpr const char* kFlipButton = "tool.flip";
    static constexpr const char* kApplyButton = "tool.apply";
    static constexpr const char* kRotationSuggested = "Patch.rotationSuggested";
    static constexpr double kNewCircleRadius = 20;      // screen points
    static constexpr double kSourceSearchDistance = 55; // screen points from the target
    static constexpr int kSourceCandidates = 25;
    static constexpr double kPlacementDuration = 0.4;   // seconds
    // A drag that starts this close to an outline (screen points) resizes and turns.
    static constexpr double kRimGrabDistance = 10;
    static constexpr double kMoveModeOutlineOpacity = 0.5;

    explicit PatchViewController(QBViewHost& host);
    ~PatchViewController() override;

    std::string name() const override;
    std::string helpFilename() const override;
    bool requiresToUpdateSmoothTextureOnChange() const override { return false; }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;
    std::shared_ptr<QBTexture> contentTextureForOverride() override;
    bool canUndo() const override { return !undoStack_.empty(); }
    bool canRedo() const override { return !redoStack_.empty(); }

    // Chrome actions.
    void toolButtonPressed(const std::string& name) override;
    void modeTouchUpInside() override;
    void forwardTouchUpInside() override;
    void patchPressed();
    void flipPressed();
    void applyPressed();

    // What the gestures do (view points, radians), also for the tests.
    bool tapAt(QBPoint viewPoint);
    void panBy(QBPoint viewTranslation, QBPoint viewLocation);
    void resizeAndTurnToReach(QBPoint viewPoint);
    void pinchBy(double scale, QBPoint viewLocation);
    void rotateBy(double radians, QBPoint viewLocation);
    void fingerDown(bool down);
    void endGestures();

    // State, for the chrome and the tests.
    const std::shared_ptr<CircularMesh>& circularMesh() const { return circularMesh_; }
    const CircleProperties& sourceProperties() const { return source_; }
    const CircleProperties& targetProperties() const { return target_; }
    bool placementAnimating() const;
    void finishPlacementAnimation();
    const std::vector<std::shared_ptr<CircularMesh>>& undoStack() const { return undoStack_; }
    const std::vector<std::shared_ptr<CircularMesh>>& redoStack() const { return redoStack_; }
    PatchRenderer* renderer() const { return renderer_.get(); }
    PatchOverlayDrawer* overlayDrawer() const { return overlayDrawer_.get(); }

    // Where the source goes for a target: of kSourceCandidates places around
    // it, inside the picture, the one whose colour (in the smoothed copy of
    // the picture) is nearest the target's boundary colour; the target itself
    // when none fits.
    CircleProperties sourcePropertiesFromTargetProperties(const CircleProperties& target);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didEnterForeground(bool error) override;

    // QBViewDrawDelegate
    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;
    void qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds) override;
    bool drawsOverlays() const override { return true; }

protected:
    QBNavigationMode navigationModeForMode(QBFeatureMode mode) const override;
    void qbFeatureViewControllerMovePressed() override;
    void qbFeatureViewControllerDuringOngoingOperation(bool ongoing) override;
    void qbUndoableFeatureViewControllerBeforeUndo() override;
    void qbUndoableFeatureViewControllerBeforeRedo() override;

private:
    void chromeAttached() override;
    void setupChrome();
    void ensureRenderer();
    void setCircularMesh(std::shared_ptr<CircularMesh> mesh);
    void createMeshWithTargetAt(QBPoint contentPoint);
    void animateSourceCircle();
    void updateModelViews();
    void updateDisplay();
    void redrawContent(const QBRect& contentRect);
    void featureOperated();
    void commitState();
    void animateOverlayOpacity(double opacity);
    void showPatchOverlays();
    void hidePatchOverlays();
    void setActiveObject(PatchObject& slot, PatchObject object);
    void updateOngoingOperation();
    PatchObject selectObjectByFocus(QBPoint viewLocation) const;
    QBPoint contentPoint(QBPoint viewPoint) const;
    double zoom() const;
    // The smoothed copy of the picture as CPU texels (read once), or null.
    const PatchPicture* coarsePicture();
    void onPan(QBPanGestureRecognizer& pan);
    void onPinch(QBPinchGestureRecognizer& pinch);
    void onRotation(QBRotationGestureRecognizer& rotation);

    std::unique_ptr<PatchRenderer> renderer_;
    std::unique_ptr<PatchOverlayDrawer> overlayDrawer_;
    std::shared_ptr<CircularMesh> circularMesh_;
    std::shared_ptr<CircularMesh> savedCircularMesh_;
    CircleProperties source_;
    CircleProperties target_;
    CircleProperties beginSource_;
    CircleProperties endSource_;
    std::unique_ptr<QBAnimation> animation_;
    std::vector<std::shared_ptr<CircularMesh>> undoStack_;
    std::vector<std::shared_ptr<CircularMesh>> redoStack_;
    QBRect lastDrawnRect_ = QBRect::null();
    std::unique_ptr<PatchPicture> coarsePicture_;
    bool coarsePictureRead_ = false;

    std::shared_ptr<QBTapGestureRecognizer> tap_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    std::shared_ptr<QBPinchGestureRecognizer> pinch_;
    std::shared_ptr<QBRotationGestureRecognizer> rotation_;
    std::shared_ptr<QBLongPressGestureRecognizer> longPress_;
    PatchObject pannedObject_ = PatchObjectNone;
    PatchObject pinchedObject_ = PatchObjectNone;
    PatchObject rotatedObject_ = PatchObjectNone;
    bool duringLongPress_ = false;
    std::optional<QBPoint> fingerDownAt_;  // where the finger on the picture went down
    bool panResizes_ = false;
    double rimGrabAngle_ = 0;     // the pointer's angle about the grabbed circle
    double rimGrabDistance_ = 0;  // and its distance from the centre, view points
    double lastPinchScale_ = 1;
    double lastRotation_ = 0;
};
