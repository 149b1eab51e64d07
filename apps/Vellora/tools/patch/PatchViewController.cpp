/*
 * Runs the Patch tool. A tap or the Patch button places a target circle, and a source circle is
 * animated to a nearby spot whose colour is closest to the average colour on the target's rim.
 * Pans, pinches and rotations then move, resize or turn the circles until Apply bakes the mesh
 * into the renderer's texture. source_ and target_, in content points, are the shared state, and
 * every change passes through updateModelViews, which clamps them, feeds the mesh and marks the
 * display. Applied meshes live on undoStack_ and redoStack_: undo replays the remaining stack from
 * the original picture, and redo applies one mesh again.
 */
#include "apps/Vellora/tools/patch/PatchViewController.h"

#include "common/QBKit/input/QBCanvasNavigator.h"
#include "common/QBKit/input/QBLongPressGestureRecognizer.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/input/QBPinchGestureRecognizer.h"
#include "common/QBKit/input/QBRotationGestureRecognizer.h"
#include "common/QBKit/input/QBTapGestureRecognizer.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBAnimation.h"
#include "common/QBKit/view/QBViewHost.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/patch/CircularMesh.h"
#include "apps/Vellora/tools/patch/PatchOverlayDrawer.h"
#include "apps/Vellora/tools/patch/PatchPicture.h"
#include "apps/Vellora/tools/patch/PatchRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A clamped cubic ease that is flat at both ends; for example, t 0.25 gives 0.15625.
double smoothStep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double interpolate(double t, double start, double end)
{
    return start + (end - start) * smoothStep(t);
}

// An angle step folded into (-pi, pi].
double wrapped(double angle)
{
    // Loops step by whole turns; for example, 3π/2 becomes -π/2.
    while (angle > std::numbers::pi)
        angle -= 2 * std::numbers::pi;
    while (angle <= -std::numbers::pi)
        angle += 2 * std::numbers::pi;
    return angle;
}

}  // namespace

PatchViewController::PatchViewController(QBViewHost& host) : QBUndoableFeatureViewController(host)
{
    // The chrome builds the buttons from this list when it is made.
    toolButtons = {kPatchButton, kFlipButton, kApplyButton};
}

PatchViewController::~PatchViewController() = default;

std::string PatchViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeaturePatch).title;
}

std::string PatchViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeaturePatch).helpPage;
}

// Life cycle

void PatchViewController::viewDidLoad()
{
    QBUndoableFeatureViewController::viewDidLoad();
    tap_ = std::make_shared<QBTapGestureRecognizer>();
    // A single tap waits until the navigator's double tap fails, so a double-tap zoom does not
    // also place a patch.
    tap_->requireToFail(qbView()->navigator().doubleTapRecognizer());
    tap_->addAction([this](QBGestureRecognizer& recognizer) {
        if (recognizer.state() == QBGestureStateRecognized)
            tapAt({recognizer.location().x, recognizer.location().y});
    });
    pan_ = std::make_shared<QBPanGestureRecognizer>();
    // One finger only; two fingers belong to pinch and rotation.
    pan_->setMaximumNumberOfTouches(1);
    pan_->addAction([this](QBGestureRecognizer&) { onPan(*pan_); });
    pinch_ = std::make_shared<QBPinchGestureRecognizer>();
    pinch_->addAction([this](QBGestureRecognizer&) { onPinch(*pinch_); });
    rotation_ = std::make_shared<QBRotationGestureRecognizer>();
    rotation_->addAction([this](QBGestureRecognizer&) { onRotation(*rotation_); });
    // Down at once and never failing on movement: it says a finger is on the picture.
    longPress_ = std::make_shared<QBLongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(0);
    longPress_->setAllowableMovement(std::numeric_limits<double>::max());
    longPress_->setCancelsTouchesInView(false);
    longPress_->addAction([this](QBGestureRecognizer& recognizer) {
        // Records where the finger first went down, so a pan can start from there; any state other
        // than Began or Changed clears it.
        if (recognizer.state() == QBGestureState::Began)
            fingerDownAt_ = QBPoint {recognizer.location().x, recognizer.location().y};
        else if (recognizer.state() != QBGestureState::Changed)
            fingerDownAt_.reset();
        fingerDown(recognizer.state() == QBGestureState::Began || recognizer.state() == QBGestureState::Changed);
    });
    for (QBGestureRecognizer* other : std::initializer_list<QBGestureRecognizer*> {tap_.get(), pan_.get(), pinch_.get(), rotation_.get()})
        longPress_->allowSimultaneousRecognition(*other);
    // Nor does it keep the canvas from navigating while no patch is placed.
    QBCanvasNavigator& navigator = qbView()->navigator();
    for (QBGestureRecognizer* other : std::initializer_list<QBGestureRecognizer*> {&navigator.panRecognizer(),
             &navigator.pinchRecognizer(), &navigator.doubleTapRecognizer()})
        longPress_->allowSimultaneousRecognition(*other);
    // Pinch and rotation run together, so two fingers can resize and turn at once.
    pinch_->allowSimultaneousRecognition(*rotation_);
    addFeatureGestureRecognizer(tap_);
    addFeatureGestureRecognizer(pan_);
    addFeatureGestureRecognizer(pinch_);
    addFeatureGestureRecognizer(rotation_);
    addFeatureGestureRecognizer(longPress_);
    setupChrome();
}

void PatchViewController::chromeAttached()
{
    QBUndoableFeatureViewController::chromeAttached();
    setupChrome();
}

void PatchViewController::setupChrome()
{
    // Apply shows only while a patch is placed; a duration of 0 sets it without fading.
    chrome().fadeControl(kApplyButton, circularMesh_ ? 1 : 0, 0);
    chrome().setControlEnabled(kFlipButton, circularMesh_ != nullptr);
}

void PatchViewController::viewWillAppear(bool animated)
{
    QBUndoableFeatureViewController::viewWillAppear(animated);
    ensureRenderer();
    // The drawer is made again on every appearance. Its redraw callback runs from fade ticks, so
    // it checks for a view first.
    overlayDrawer_ = std::make_unique<PatchOverlayDrawer>(viewHost().frameClock(), [this] {
        if (qbView())
            qbView()->setNeedsDisplay();
    });
    setMode(QBFeatureModeOperate);
    setupChrome();
}

void PatchViewController::viewDidAppear(bool animated)
{
    // Asked before the base runs: on the very first visit the base opens the
    // help and records it, and the tip waits for the next visit.
    auto state = VelloraState::currentState();
    const bool helpShownBefore = state && state->queryEvent(helpShownKey());
    QBUndoableFeatureViewController::viewDidAppear(animated);
    // The tip shows only when the help was seen on an earlier visit and reportEvent returns true.
    if (helpShownBefore && state->reportEvent(kRotationSuggested))
        chrome().showTip(QBToolTip::PatchTryRotation, QBToolControl::kBottomView);
}

void PatchViewController::viewDidDisappear(bool animated)
{
    QBUndoableFeatureViewController::viewDidDisappear(animated);
    // The placement animation and the fades are dropped with the view, so their ticks stop.
    animation_.reset();
    if (overlayDrawer_)
        overlayDrawer_->stopAnimations();
}

void PatchViewController::ensureRenderer()
{
    // The renderer is made once, on first need, and only with a working texture and a view whose
    // content has width; callers check renderer_ afterwards.
    if (renderer_)
        return;
    auto state = VelloraState::currentState();
    if (!state->workingTexture || !qbView() || qbView()->contentSize().width <= 0)
        return;
    renderer_ = std::make_unique<PatchRenderer>(state->workingTexture, qbView()->contentSize());
}

void PatchViewController::didEnterForeground(bool error)
{
    QBUndoableFeatureViewController::didEnterForeground(error);
    ensureRenderer();
    if (renderer_)
        redrawContent(qbView()->contentBounds());
}

std::vector<std::shared_ptr<QBTexture>> PatchViewController::cachedTextures()
{
    auto textures = QBUndoableFeatureViewController::cachedTextures();
    // currentTexture carries the applied patches, so it joins the cached textures.
    if (renderer_)
        textures.push_back(renderer_->currentTexture());
    return textures;
}

std::shared_ptr<QBTexture> PatchViewController::contentTextureForOverride()
{
    if (!showOriginal())
        return nullptr;
    // Comparing while a patch is placed shows the patches applied so far
    // without it; otherwise the picture as the tool found it.
    if (circularMesh_ && mode() == QBFeatureModeOperate && renderer_)
        return renderer_->currentTexture();
    return VelloraState::currentState()->workingTexture;
}

// Drawing

void PatchViewController::qbViewDrawContentInRect(QBView&, const QBRect& rect)
{
    if (renderer_)
        renderer_->drawContentInRect(rect, circularMesh_.get());
}

void PatchViewController::qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds)
{
    QBUndoableFeatureViewController::qbViewDrawOverlayInRect(view, bounds);
    if (overlayDrawer_)
        overlayDrawer_->qbViewDrawOverlayForSource(view, source_, target_);
}

void PatchViewController::redrawContent(const QBRect& contentRect)
{
    if (qbView() && !contentRect.isEmpty())
        qbView()->setNeedsDisplayContentInRect(contentRect);
}

void PatchViewController::updateDisplay()
{
    if (!qbView())
        return;
    // The target's bounding box is rounded out to whole content points. For example, centre
    // (10.5,20) with radius 5 gives x 5, width 11, y 15 and height 10.
    const double x0 = std::floor(target_.center.x - target_.radius), y0 = std::floor(target_.center.y - target_.radius);
    const QBRect square {x0, y0, std::ceil(target_.center.x + target_.radius) - x0,
        std::ceil(target_.center.y + target_.radius) - y0};
    // The union with the square drawn last time also redraws the area the target has just left.
    redrawContent(lastDrawnRect_.isEmpty() ? square : square.unionWith(lastDrawnRect_));
    lastDrawnRect_ = square;
    qbView()->setNeedsDisplay();
}

void PatchViewController::featureOperated()
{
    if (!circularMesh_ || !qbView())
        return;
    const QBAffineTransform& transform = qbView()->overlayTransform();
    // Both circles' bounding squares are reported in view points.
    featureOperatedInRects({transform.apply(source_.boundingSquare()), transform.apply(target_.boundingSquare())});
}

// Geometry

double PatchViewController::zoom() const
{
    // The transform's x scale serves as the zoom; a non-positive one falls back to 1 so that
    // divisions stay finite.
    const double a = qbView()->overlayTransform().a;
    return a > 0 ? a : 1;
}

QBPoint PatchViewController::contentPoint(QBPoint viewPoint) const
{
    const QBAffineTransform& t = qbView()->overlayTransform();
    // Inverts only the scale and the offset (a, d, tx, ty); a zero scale is treated as 1.
    const double a = t.a != 0 ? t.a : 1, d = t.d != 0 ? t.d : 1;
    return {(viewPoint.x - t.tx) / a, (viewPoint.y - t.ty) / d};
}

QBNavigationMode PatchViewController::navigationModeForMode(QBFeatureMode mode) const
{
    // The canvas navigates until a patch is placed; then a drag moves a circle.
    if (mode == QBFeatureModeOperate && circularMesh_)
        return QBNavigationMode::None;
    return QBNavigationMode::Full;
}

PatchObject PatchViewController::selectObjectByFocus(QBPoint viewLocation) const
{
    const QBAffineTransform& transform = qbView()->overlayTransform();
    const QBPoint source = transform.apply(source_.center), target = transform.apply(target_.center);
    const auto toSource = static_cast<float>(std::hypot(viewLocation.x - source.x, viewLocation.y - source.y));
    const auto toTarget = static_cast<float>(std::hypot(viewLocation.x - target.x, viewLocation.y - target.y));
    // Picks the circle whose centre is nearer on screen; a tie goes to the source.
    return toTarget < toSource ? PatchObjectTarget : PatchObjectSource;
}

// The patch

void PatchViewController::setCircularMesh(std::shared_ptr<CircularMesh> mesh)
{
    circularMesh_ = std::move(mesh);
    chrome().setControlEnabled(kFlipButton, circularMesh_ != nullptr);
    // Navigation is re-evaluated, so placing a patch stops canvas navigation and removing it
    // restores it.
    if (qbView() && mode() == QBFeatureModeOperate)
        qbView()->setNavigationMode(navigationModeForMode(mode()));
}

void PatchViewController::createMeshWithTargetAt(QBPoint contentPoint)
{
    ensureRenderer();
    if (!renderer_)
        return;
    auto mesh = std::make_shared<CircularMesh>(renderer_->textureSize(), renderer_->scale());
    mesh->setup();
    // The radius is kNewCircleRadius view points turned into content points, so a new circle looks
    // the same size at any zoom; at zoom 2 it is half that in content points.
    target_ = {contentPoint, kNewCircleRadius / zoom(), 0, false};
    // The source starts on top of the target and is animated out to the chosen spot.
    source_ = target_;
    setCircularMesh(std::move(mesh));
    // The target's boundary colours first: the source is placed by them.
    updateModelViews();
    beginSource_ = source_;
    endSource_ = sourcePropertiesFromTargetProperties(target_);
    animateSourceCircle();
    showPatchOverlays();
    selectToolButton(kPatchButton);
}

const PatchPicture* PatchViewController::coarsePicture()
{
    // Read once, on first use. A missing or empty smoothed texture leaves it null, and the flag
    // stops further attempts.
    if (!coarsePictureRead_) {
        coarsePictureRead_ = true;
        auto state = VelloraState::currentState();
        if (state->coarseSmoothWorkingTexture && state->coarseSmoothWorkingTexture->width() > 0)
            coarsePicture_ = std::make_unique<PatchPicture>(state->coarseSmoothWorkingTexture);
    }
    return coarsePicture_.get();
}

CircleProperties PatchViewController::sourcePropertiesFromTargetProperties(const CircleProperties& target)
{
    if (!renderer_ || !circularMesh_ || !qbView())
        return target;
    // Candidates are looked up in the smoothed copy (or the picture itself
    // when there is none); mx, my take content points to its texels.
    const PatchPicture* coarse = coarsePicture();
    const PatchPicture& picture = coarse ? *coarse : renderer_->picture();
    const QBSize texture = renderer_->textureSize();
    const double s = renderer_->scale();
    // mx and my are the texture's texels per content point times the picture's share of the
    // texture's size; for example, scale 2 and a picture a quarter of the texture's width give mx
    // 0.5.
    const double mx = s * picture.width() / texture.width, my = s * picture.height() / texture.height;
    const QBAffineTransform& t = qbView()->overlayTransform();
    const double determinant = t.a * t.d - t.b * t.c;
    // A singular view transform has no inverse, so the target is returned unchanged.
    if (determinant == 0)
        return target;
    // The inverse transform's linear part: screen points to content points.
    const double a = t.d / determinant, b = -t.b / determinant, c = -t.c / determinant, d = t.a / determinant;
    // The circle's radii in picture texels, used for the fit test below.
    const double rx = target.radius * mx, ry = target.radius * my;
    const cv::Vec4f wanted = circularMesh_->targetBoundaryAverageColor();
    double best = std::numeric_limits<double>::infinity();
    CircleProperties result = target;
    // Candidates are spaced evenly in angle around the target. Each is offset by
    // kSourceSearchDistance, scaled by the sums of the inverse's entries, then taken to picture
    // texels.
    for (int i = 0; i < kSourceCandidates; ++i) {
        const double theta = i * 2 * std::numbers::pi / kSourceCandidates;
        const double x = mx * (kSourceSearchDistance * (a + c) * std::cos(theta) + target.center.x);
        const double y = my * (kSourceSearchDistance * (b + d) * std::sin(theta) + target.center.y);
        // A candidate whose circle would leave the picture is skipped; if none fits, the target is
        // returned, so the source stays on it.
        if (x - rx < 0 || x + rx > picture.width() - 1 || y - ry < 0 || y + ry > picture.height() - 1)
            continue;
        const cv::Vec4f value = picture.value(static_cast<float>(x), static_cast<float>(y));
        // The distance is measured in RGB only, ignoring alpha. The smallest wins, and a tie keeps
        // the earlier angle.
        const double distance = std::hypot(value[0] - wanted[0], value[1] - wanted[1], value[2] - wanted[2]);
        if (distance < best) {
            best = distance;
            result.center = {x / mx, y / my};
            // The found spot takes the target's radius and rotation, not flipped.
            result.flipped = false;
        }
    }
    return result;
}

bool PatchViewController::placementAnimating() const
{
    return animation_ && animation_->isActive();
}

void PatchViewController::animateSourceCircle()
{
    animation_ = std::make_unique<QBAnimation>(viewHost().frameClock(), [this](double, double total) {
        // Eased by smoothStep over kPlacementDuration; `flipped` is not animated.
        const double t = std::min(total / kPlacementDuration, 1.0);
        source_.center = {interpolate(t, beginSource_.center.x, endSource_.center.x),
            interpolate(t, beginSource_.center.y, endSource_.center.y)};
        source_.radius = interpolate(t, beginSource_.radius, endSource_.radius);
        source_.rotation = interpolate(t, beginSource_.rotation, endSource_.rotation);
        updateModelViews();
        return t < 1;
    });
}

void PatchViewController::finishPlacementAnimation()
{
    // Jumps to the end state, so the source that is applied or parked is the final one.
    if (!placementAnimating())
        return;
    animation_.reset();
    source_.center = endSource_.center;
    source_.radius = endSource_.radius;
    source_.rotation = endSource_.rotation;
    updateModelViews();
}

void PatchViewController::updateModelViews()
{
    if (!renderer_)
        return;
    const QBSize texture = renderer_->textureSize();
    // Both circles are clamped on every change, before the mesh sees them.
    target_ = target_.clampedTo(texture, renderer_->scale());
    source_ = source_.clampedTo(texture, renderer_->scale());
    if (circularMesh_)
        circularMesh_->updateModelviewMatrices(source_.modelview(), target_.modelview(), renderer_->picture());
    updateDisplay();
}

// Gestures

bool PatchViewController::tapAt(QBPoint viewPoint)
{
    // Taps only place a patch. They are ignored during the placement animation, with a patch
    // already placed, outside operate mode, or near the undo and redo buttons.
    if (placementAnimating() || circularMesh_ || mode() != QBFeatureModeOperate || isPointNearUndoRedoButtons(viewPoint))
        return false;
    const QBPoint point = contentPoint(viewPoint);
    const QBRect bounds = qbView()->contentBounds();
    // Only points inside the content, edges included, are accepted.
    if (!(point.x >= 0 && point.y >= 0 && point.x <= bounds.width && point.y <= bounds.height))
        return false;
    createMeshWithTargetAt(point);
    // createMeshWithTargetAt returns early without a renderer, leaving no mesh.
    if (!circularMesh_)
        return false;
    animateOverlayOpacity(1);
    setChanged(true);
    selectToolButton(kPatchButton);
    return true;
}

void PatchViewController::setActiveObject(PatchObject& slot, PatchObject object)
{
    slot = object;
    // Grabbing either circle hides the target outline at once instead of fading it.
    if (object != PatchObjectNone && overlayDrawer_) {
        overlayDrawer_->stopTargetAnimation();
        overlayDrawer_->setTargetOpacity(0);
    }
    updateOngoingOperation();
}

void PatchViewController::updateOngoingOperation()
{
    setDuringOngoingOperation(pannedObject_ != PatchObjectNone || pinchedObject_ != PatchObjectNone
        || rotatedObject_ != PatchObjectNone || duringLongPress_);
}

void PatchViewController::qbFeatureViewControllerDuringOngoingOperation(bool ongoing)
{
    // The target's outline steps aside while a finger works, so the seam can be judged.
    if (!overlayDrawer_)
        return;
    // After the gesture the outline fades back: fully in operate mode, to kMoveModeOutlineOpacity
    // otherwise; without a mesh it stays hidden.
    if (ongoing)
        overlayDrawer_->qbViewAnimateTargetOpacityTo(0);
    else if (circularMesh_)
        overlayDrawer_->qbViewAnimateTargetOpacityTo(mode() == QBFeatureModeOperate ? 1 : kMoveModeOutlineOpacity);
}

void PatchViewController::fingerDown(bool down)
{
    // A finger going down with no patch placed is ignored, but a lift always passes, so
    // duringLongPress_ clears.
    if (!circularMesh_ && down)
        return;
    duringLongPress_ = down;
    if (down)
        featureOperated();
    updateOngoingOperation();
}

void PatchViewController::endGestures()
{
    pannedObject_ = pinchedObject_ = rotatedObject_ = PatchObjectNone;
    panResizes_ = false;
    duringLongPress_ = false;
    updateOngoingOperation();
}

void PatchViewController::panBy(QBPoint viewTranslation, QBPoint viewLocation)
{
    if (!circularMesh_ || placementAnimating())
        return;
    if (pannedObject_ == PatchObjectNone)
        setActiveObject(pannedObject_, selectObjectByFocus(viewLocation));
    // The translation moves only the picked circle.
    CircleProperties& circle = pannedObject_ == PatchObjectTarget ? target_ : source_;
    // The translation is taken to content points; 20 view points at zoom 2 move the centre 10.
    circle.center.x += viewTranslation.x / zoom();
    circle.center.y += viewTranslation.y / zoom();
    featureOperated();
    updateModelViews();
}

void PatchViewController::resizeAndTurnToReach(QBPoint viewPoint)
{
    if (!circularMesh_ || placementAnimating() || pannedObject_ == PatchObjectNone)
        return;
    const CircleProperties& circle = pannedObject_ == PatchObjectTarget ? target_ : source_;
    const QBPoint centre = qbView()->overlayTransform().apply(circle.center);
    const double distance = std::hypot(viewPoint.x - centre.x, viewPoint.y - centre.y);
    const double angle = std::atan2(viewPoint.y - centre.y, viewPoint.x - centre.x);
    // Scales by the ratio of the pointer's distance from the centre to its previous distance;
    // going from 50 to 60 view points grows both radii by 1.2.
    if (rimGrabDistance_ > 0 && distance > 0) {
        // The outline follows the pointer: both radii scale alike, and the copy turns with it.
        const double scale = distance / rimGrabDistance_;
        source_.radius *= scale;
        target_.radius *= scale;
        // The angle step is wrapped, so crossing atan2's ±π seam turns by the small step and not
        // by almost a full turn.
        target_.rotation -= wrapped(angle - rimGrabAngle_);
    }
    // Stored as the baseline for the next move.
    rimGrabDistance_ = distance;
    rimGrabAngle_ = angle;
    featureOperated();
    updateModelViews();
}

void PatchViewController::pinchBy(double scale, QBPoint viewLocation)
{
    // Non-positive or NaN scales are dropped.
    if (!circularMesh_ || !(scale > 0))
        return;
    // During the placement animation, pinches and rotations only show the Apply button; the
    // circles are left to the animation.
    if (placementAnimating()) {
        showPatchOverlays();
        return;
    }
    if (pinchedObject_ == PatchObjectNone)
        setActiveObject(pinchedObject_, selectObjectByFocus(viewLocation));
    // Both circles scale alike, whichever one was picked.
    source_.radius *= scale;
    target_.radius *= scale;
    featureOperated();
    updateModelViews();
}

void PatchViewController::rotateBy(double radians, QBPoint viewLocation)
{
    if (!circularMesh_ || !std::isfinite(radians))
        return;
    if (placementAnimating()) {
        showPatchOverlays();
        return;
    }
    if (rotatedObject_ == PatchObjectNone)
        setActiveObject(rotatedObject_, selectObjectByFocus(viewLocation));
    // Turning changes only the target's rotation; the rotation mark shows source minus target.
    target_.rotation -= radians;
    featureOperated();
    updateModelViews();
}

void PatchViewController::onPan(QBPanGestureRecognizer& pan)
{
    const QBPoint location {pan.location().x, pan.location().y};
    switch (pan.state()) {
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
        panResizes_ = false;
        setActiveObject(pannedObject_, PatchObjectNone);
        return;
    case QBGestureState::Began: {
        panResizes_ = false;
        if (!circularMesh_ || placementAnimating())
            break;
        // The pan starts only after the finger has moved a little; the circle
        // follows it from where it went down, so it does not lag behind.
        const QBPoint down = fingerDownAt_.value_or(
            QBPoint {location.x - pan.translation().x, location.y - pan.translation().y});
        // The translation is reset to the offset from the finger-down point, so the first move
        // includes the motion made before recognition.
        pan.setTranslation({location.x - down.x, location.y - down.y});
        const QBAffineTransform& transform = qbView()->overlayTransform();
        // The nearest outline within its band wins. The target is checked first, and `<=` lets the
        // source replace it on a tie.
        double nearest = kRimGrabDistance;
        for (const PatchObject object : {PatchObjectTarget, PatchObjectSource}) {
            const CircleProperties onScreen = PatchOverlayDrawer::circleProperties(
                object == PatchObjectTarget ? target_ : source_, transform);
            const double fromCentre = std::hypot(down.x - onScreen.center.x, down.y - onScreen.center.y);
            // Inside, the band narrows on small circles so their middle still moves them.
            const double band = fromCentre < onScreen.radius ? std::min(kRimGrabDistance, 0.35 * onScreen.radius)
                                                             : kRimGrabDistance;
            // For example, a down point inside a circle of radius 20 uses a band of
            // min(kRimGrabDistance, 7).
            const double off = std::abs(fromCentre - onScreen.radius);
            if (off <= band && off <= nearest) {
                nearest = off;
                panResizes_ = true;
                setActiveObject(pannedObject_, object);
                rimGrabDistance_ = fromCentre;
                rimGrabAngle_ = std::atan2(down.y - onScreen.center.y, down.x - onScreen.center.x);
            }
        }
        break;
    }
    default:
        break;
    }
    if (panResizes_) {
        resizeAndTurnToReach(location);
    } else {
        panBy({pan.translation().x, pan.translation().y}, location);
    }
    // Resetting the translation after each event makes panBy receive per-event deltas.
    pan.setTranslation({0, 0});
}

void PatchViewController::onPinch(QBPinchGestureRecognizer& pinch)
{
    switch (pinch.state()) {
    case QBGestureState::Began:
        // pinch.scale() is cumulative, so dividing by the previous value gives per-event factors;
        // 1.1 then 1.21 gives 1.1 twice.
        lastPinchScale_ = 1;
        break;
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
        setActiveObject(pinchedObject_, PatchObjectNone);
        return;
    default:
        break;
    }
    const double scale = pinch.scale();
    // Guards the division.
    if (lastPinchScale_ > 0)
        pinchBy(scale / lastPinchScale_, {pinch.location().x, pinch.location().y});
    lastPinchScale_ = scale;
}

void PatchViewController::onRotation(QBRotationGestureRecognizer& rotation)
{
    switch (rotation.state()) {
    case QBGestureState::Began:
        lastRotation_ = 0;
        break;
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
        setActiveObject(rotatedObject_, PatchObjectNone);
        return;
    default:
        break;
    }
    // Likewise, the rotation step is the difference from the previous cumulative rotation.
    rotateBy(rotation.rotation() - lastRotation_, {rotation.location().x, rotation.location().y});
    lastRotation_ = rotation.rotation();
}

// Buttons

void PatchViewController::toolButtonPressed(const std::string& name)
{
    if (name == kPatchButton)
        patchPressed();
    else if (name == kFlipButton)
        flipPressed();
    else if (name == kApplyButton)
        applyPressed();
}

void PatchViewController::animateOverlayOpacity(double opacity)
{
    if (!overlayDrawer_)
        return;
    overlayDrawer_->qbViewAnimateSourceOpacityTo(opacity);
    overlayDrawer_->qbViewAnimateTargetOpacityTo(opacity);
}

void PatchViewController::showPatchOverlays()
{
    chrome().fadeControl(kApplyButton, 1, overlayButtonsFadeDuration());
}

void PatchViewController::hidePatchOverlays()
{
    chrome().fadeControl(kApplyButton, 0, overlayButtonsFadeDuration());
}

void PatchViewController::patchPressed()
{
    // The Patch button toggles. source_ and target_ are kept while the mesh is parked in
    // savedCircularMesh_, so turning it on again restores the same placement.
    if (selectedToolButtons().count(kPatchButton)) {
        // Off: the patch is parked, and comes back as it was when turned on again.
        finishPlacementAnimation();
        deselectToolButton(kPatchButton);
        hidePatchOverlays();
        animateOverlayOpacity(0);
        if (circularMesh_)
            savedCircularMesh_ = circularMesh_;
        setCircularMesh(nullptr);
        // With nothing applied, parking leaves no change to save.
        if (undoStack_.empty())
            setChanged(false);
        updateDisplay();
        return;
    }
    setMode(QBFeatureModeOperate);
    selectToolButton(kPatchButton);
    showPatchOverlays();
    if (savedCircularMesh_)
        setCircularMesh(std::move(savedCircularMesh_));
    savedCircularMesh_ = nullptr;
    animateOverlayOpacity(1);
    if (!circularMesh_) {
        const QBRect visible = qbView()->visibleContentRect();
        const QBRect area = visible.isEmpty() ? qbView()->contentBounds() : visible;
        // With no parked mesh, a new one goes at the centre of the visible content.
        createMeshWithTargetAt({area.x + area.width / 2, area.y + area.height / 2});
    }
    setChanged(true);
    updateDisplay();
}

void PatchViewController::modeTouchUpInside()
{
    if (mode() == QBFeatureModeMove) {
        // Back from moving the canvas: the patch being placed is ready again.
        setMode(QBFeatureModeOperate);
        if (circularMesh_) {
            selectToolButton(kPatchButton);
            showPatchOverlays();
            animateOverlayOpacity(1);
        }
        if (qbView())
            qbView()->setNavigationMode(navigationModeForMode(mode()));
        updateDisplay();
        return;
    }
    QBUndoableFeatureViewController::modeTouchUpInside();
}

void PatchViewController::qbFeatureViewControllerMovePressed()
{
    deselectToolButton(kPatchButton);
    hidePatchOverlays();
    if (circularMesh_)
        animateOverlayOpacity(kMoveModeOutlineOpacity);
    updateDisplay();
}

void PatchViewController::flipPressed()
{
    // Without a patch, Flip presses Patch first; if that still leaves none, nothing flips.
    if (!circularMesh_)
        patchPressed();
    if (!circularMesh_)
        return;
    source_.flipped = !source_.flipped;
    updateModelViews();
}

void PatchViewController::commitState()
{
    if (circularMesh_) {
        undoStack_.push_back(circularMesh_);
        // A new applied patch ends the redo history.
        redoStack_.clear();
    }
    updateButtons();
}

void PatchViewController::applyPressed()
{
    if (!circularMesh_ || !renderer_)
        return;
    // Finishing the placement first makes the baked mesh match the final source.
    finishPlacementAnimation();
    renderer_->apply(*circularMesh_);
    commitState();
    animateOverlayOpacity(0);
    setCircularMesh(nullptr);
    hidePatchOverlays();
    deselectToolButton(kPatchButton);
    updateDisplay();
}

void PatchViewController::qbUndoableFeatureViewControllerBeforeUndo()
{
    if (undoStack_.empty() || !renderer_)
        return;
    // Undo moves the last mesh to redo and rebuilds current_ from the meshes that remain.
    redoStack_.push_back(undoStack_.back());
    undoStack_.pop_back();
    renderer_->replay(undoStack_);
    // With no applied patch and none placed, there is nothing left to save.
    if (undoStack_.empty() && !circularMesh_)
        setChanged(false);
    updateButtons();
    redrawContent(qbView()->contentBounds());
}

void PatchViewController::qbUndoableFeatureViewControllerBeforeRedo()
{
    if (redoStack_.empty() || !renderer_)
        return;
    auto again = redoStack_.back();
    redoStack_.pop_back();
    // Redo bakes straight over current_, since the mesh was the last one in the order.
    renderer_->apply(*again);
    undoStack_.push_back(std::move(again));
    setChanged(true);
    updateButtons();
    redrawContent(qbView()->contentBounds());
}

void PatchViewController::forwardTouchUpInside()
{
    // Whatever a frame has not shown yet (a patch just placed) goes in too.
    if (changed() && renderer_ && qbView() && qbView()->textureDrawer()) {
        finishPlacementAnimation();
        QBTextureDrawer& drawer = *qbView()->textureDrawer();
        // Drawn into the view's texture drawer, so the mesh being placed is included.
        drawer.beginDraw();
        renderer_->drawContentInRect(qbView()->contentBounds(), circularMesh_.get());
        drawer.endDraw();
    }
    QBUndoableFeatureViewController::forwardTouchUpInside();
}
