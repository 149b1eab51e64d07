/*
 * Runs Reshape: it builds the GridWarpMesh over the working texture once the view is ready, turns
 * a one-finger pan into push warps and a pinch into scale warps, and asks the view to redraw only
 * the grid rectangle each warp changed. The selected tool button decides which of the pan and
 * pinch recognisers sits on the canvas arbiter. Each stroke or pinch starts with beginStep, which
 * stores the grid for undo before its first warp; undo pops that history and clears the changed
 * flag once it is empty. Brush sigma comes from the preset or size slider, divided by the square
 * of how many picture pixels each shown pixel covers.
 */
#include "apps/Vellora/tools/reshape/ReshapeViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/texture/QBTexture.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/reshape/ReshapePinchGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

bool onTablet()
{
    return QBDevice::currentDevice().isPadIdiom();
}

}  // namespace

ReshapeViewController::ReshapeViewController(QBViewHost& host) : QBFeatureViewController(host) {}

ReshapeViewController::~ReshapeViewController() = default;

std::string ReshapeViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureReshape).title;
}

std::string ReshapeViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureReshape).helpPage;
}

// Life cycle

void ReshapeViewController::viewDidLoad()
{
    // Undo is a tool button of its own: Reshape's history is the grid's, one
    // step per stroke or pinch.
    toolButtons = {kPushButton, kFinePushButton, kResizeButton, QBToolControl::kUndo};
    mutexToolButtons = {kPushButton, kFinePushButton, kResizeButton};
    // The button lists are assigned before this call, so the base finds them in place when it
    // loads.
    QBFeatureViewController::viewDidLoad();

    pan_ = std::make_shared<QBPanGestureRecognizer>();
    // One touch only: a second finger belongs to the canvas's navigation, and handlePanGesture
    // ends the push when it arrives.
    pan_->setMaximumNumberOfTouches(1);
    pan_->setHysteresis(kPushHysteresis);
    // Scrolling a touchpad is no push.
    pan_->setAcceptsScrollInput(false);
    pan_->addAction([this](QBGestureRecognizer&) { handlePanGesture(); });
    pinch_ = std::make_shared<ReshapePinchGestureRecognizer>();
    pinch_->addAction([this](QBGestureRecognizer&) { handlePinchGesture(); });
    // Two fingers navigate while the push is on: the canvas's pan and pinch
    // may begin while the push recogniser follows its first finger (the push
    // stops when a second finger lands).
    pan_->allowSimultaneousRecognition(qbView()->navigator().panRecognizer());
    pan_->allowSimultaneousRecognition(qbView()->navigator().pinchRecognizer());
    // Both are registered here; which one the canvas arbiter actually holds is chosen later by
    // updateNavigationAndGesturesForSelectedButton.
    addFeatureGestureRecognizer(pan_);
    addFeatureGestureRecognizer(pinch_);
    selectToolButton(kPushButton);
}

void ReshapeViewController::viewWillAppear(bool animated)
{
    QBFeatureViewController::viewWillAppear(animated);
    // If the view or working texture is not ready yet, qbViewDrawContentInRect retries
    // ensureGridMesh on each draw.
    ensureGridMesh();
    brushPreset_ = onTablet() ? kSliderPreset : kPhonePreset;
    // Undo is enabled only when a mesh exists and its history is not empty.
    chrome().setControlEnabled(QBToolControl::kUndo, gridMesh_ && gridMesh_->canUndo());
    // Each appearance starts in operate mode with push selected, which also puts the pan back on
    // the canvas.
    setMode(QBFeatureModeOperate);
    selectToolButton(kPushButton);
    updateNavigationAndGesturesForSelectedButton(kPushButton);
}

void ReshapeViewController::viewDidAppear(bool animated)
{
    auto state = QBGlobalState::currentState();
    // Queried before the base's viewDidAppear runs, so the zoom tip below depends on whether help
    // had been shown before this appearance.
    const bool helpShownBefore = state && state->queryEvent(helpShownKey());
    QBFeatureViewController::viewDidAppear(animated);
    if (onTablet()) {
        // A stored value is the user's choice; without one the slider starts
        // in the middle.
        if (const auto size = chrome().sliderValue(kSizeSlider))
            brushSizeChanged(*size);
        else
            setSliderToStartPosition(kSizeSlider, kInitialSizeSliderValue);
    }
    // state cannot be null here: helpShownBefore is false without it, and the && stops before
    // reportEvent.
    if (helpShownBefore && state->reportEvent(kZoomSuggested))
        chrome().showTip(QBToolTip::ReshapeZoomForSmallerRegions, QBToolControl::kBottomView);
}

void ReshapeViewController::viewDidDisappear(bool animated)
{
    // Ends any stroke or pinch in progress, so neither flag is left set while the tool is away.
    setDuringReshape(false);
    QBFeatureViewController::viewDidDisappear(animated);
}

void ReshapeViewController::ensureGridMesh()
{
    auto state = QBGlobalState::currentState();
    // Builds the mesh once; every later call returns here.
    if (gridMesh_ || !qbViewReady() || !state || !state->workingTexture)
        return;
    const QBSize content = qbView()->contentSize();
    const auto largest = static_cast<float>(maximumContentDimension());
    // Written as !(x > 0) so that zero and NaN both stop here, before they reach the modelview.
    if (!(largest > 0))
        return;
    // Grid units to content points, content points to clip space.
    const QBMatrix4 modelview = QBMatrix4::scale(largest, largest, 1);
    const QBMatrix4 projection =
        QBMatrix4::ortho(0, static_cast<float>(content.width), 0, static_cast<float>(content.height), -1, 1);
    gridMesh_ = std::make_unique<GridWarpMesh>(state->workingTexture, modelview, projection,
        QBDevice::currentDevice().isPhoneIdiom() ? kPhoneRows : kTabletRows);
}

// Buttons

void ReshapeViewController::toolButtonPressed(const std::string& name)
{
    // Reshape's own buttons are handled here; any other name goes to the base.
    if (name == QBToolControl::kUndo)
        undoPressed();
    else if (name == kPushButton)
        defaultBrushTouchUpInside();
    else if (name == kFinePushButton)
        firstAlternativeBrushTouchUpInside();
    else if (name == kResizeButton)
        resizeBrushTouchUpInside();
    else
        QBFeatureViewController::toolButtonPressed(name);
}

void ReshapeViewController::defaultBrushTouchUpInside()
{
    chooseButton(kPushButton, onTablet() ? kSliderPreset : kPhonePreset);
}

void ReshapeViewController::firstAlternativeBrushTouchUpInside()
{
    chooseButton(kFinePushButton, kFinePreset);
}

void ReshapeViewController::resizeBrushTouchUpInside()
{
    // The tip shows only when reportEvent allows it; with no global state it is skipped.
    auto state = QBGlobalState::currentState();
    if (state && state->reportEvent(kResizeSuggested))
        chrome().showTip(QBToolTip::ReshapePinchToResize, kResizeButton);
    chooseButton(kResizeButton, onTablet() ? kSliderPreset : kPhonePreset);
}

void ReshapeViewController::chooseButton(const std::string& button, unsigned preset)
{
    // brushParams reads this preset on every warp, so it must be set before reselecting.
    brushPreset_ = preset;
    setMode(QBFeatureModeOperate);
    selectToolButton(button);
    updateNavigationAndGesturesForSelectedButton(button);
}

void ReshapeViewController::brushSizeChanged(double value)
{
    QBFeatureViewController::brushSizeChanged(value);
    // Clamped to [0, 1], the range sliderValueToBrushSigma maps from 0.0005 up to 0.1.
    sizeSliderValue_ = std::clamp(value, 0.0, 1.0);
    sliderChosen(kSizeSlider);
}

void ReshapeViewController::undoPressed()
{
    if (!gridMesh_ || !gridMesh_->canUndo())
        return;
    gridMesh_->undo();
    // An emptied history leaves the undeformed grid (see GridWarpMesh::undo), so the picture no
    // longer counts as changed.
    if (!gridMesh_->canUndo())
        setChanged(false);
    chrome().setControlEnabled(QBToolControl::kUndo, gridMesh_->canUndo());
    // Undo may move points anywhere, so the whole content is redrawn rather than a rectangle.
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

// Gestures

bool ReshapeViewController::resizeSelected() const
{
    return selectedToolButtons().count(kResizeButton) != 0;
}

QBNavigationMode ReshapeViewController::navigationModeForMode(QBFeatureMode mode) const
{
    // With resize the two-finger pinch belongs to the tool, so navigation gets OneFinger; push
    // leaves two fingers to navigation.
    if (mode == QBFeatureModeOperate)
        return resizeSelected() ? QBNavigationMode::OneFinger : QBNavigationMode::TwoFingers;
    return QBFeatureViewController::navigationModeForMode(mode);
}

void ReshapeViewController::updateNavigationAndGesturesForSelectedButton(const std::string& button)
{
    // Before viewDidLoad pan_ is null; outside operate mode the recognisers are left as they are.
    if (mode() != QBFeatureModeOperate || !pan_)
        return;
    if (button == kResizeButton && resizeSelected())
        setupGesturesWithPinch();
    else
        setupGesturesWithPan();
    // Set after the recognisers are swapped, from the selection the swap was based on.
    qbView()->setNavigationMode(navigationModeForMode(mode()));
}

// Exactly one of the two recognisers is on the canvas; both stay the tool's
// feature recognisers, so the mode switches them on and off together.
void ReshapeViewController::setupGesturesWithPan()
{
    // Ends a running gesture before the swap, so duringReshape_ is not carried into the other
    // recogniser's events.
    setDuringReshape(false);
    auto& arbiter = qbView()->navigator().arbiter();
    arbiter.removeRecognizer(*pinch_);
    arbiter.addRecognizer(pan_);
}

void ReshapeViewController::setupGesturesWithPinch()
{
    setDuringReshape(false);
    auto& arbiter = qbView()->navigator().arbiter();
    arbiter.removeRecognizer(*pan_);
    arbiter.addRecognizer(pinch_);
}

bool ReshapeViewController::pinchAttached() const
{
    const auto& recognizers = qbView()->navigator().arbiter().recognizers();
    // Compares shared pointers, so only this very pinch_ object counts.
    return std::find(recognizers.begin(), recognizers.end(), pinch_) != recognizers.end();
}

void ReshapeViewController::setDuringReshape(bool during)
{
    // Keeps the controller's flag and the base's ongoing-operation state in step.
    duringReshape_ = during;
    setDuringOngoingOperation(during);
}

void ReshapeViewController::beginStep()
{
    setDuringReshape(true);
    // Stored once per stroke or pinch, not per event, so one undo takes back the whole gesture.
    gridMesh_->addToUndo();
    chrome().setControlEnabled(QBToolControl::kUndo, true);
}

void ReshapeViewController::handlePanGesture()
{
    const QBInputPoint location = pan_->location();
    const QBPoint viewPoint {location.x, location.y};
    switch (pan_->state()) {
    case QBGestureState::Began: {
        const QBPoint content = contentPointForViewPoint(viewPoint);
        const QBRect bounds = qbView()->contentBounds();
        // A stroke that starts outside the picture does nothing.
        if (!gridMesh_ || content.x < bounds.x || content.y < bounds.y || content.x > bounds.maxX()
            || content.y > bounds.maxY())
            return;
        beginStep();
        // Grid units: content point divided by the content's longer side.
        currentCenter_ = viewToOpenglLocal(content);
        featureOperatedInPoint(viewPoint);
        // Zeroed so each Changed event carries only the motion since the previous event.
        pan_->setTranslation({0, 0});
        return;
    }
    case QBGestureState::Changed: {
        // Ignores strokes that began outside the picture or were already ended by a second finger,
        // until the next Began.
        if (!duringReshape_ || !gridMesh_)
            return;
        // A second finger means navigation: the push ends here.
        if (pan_->numberOfTouches() > 1) {
            setDuringReshape(false);
            return;
        }
        setChanged(true);
        featureOperatedInPoint(viewPoint);
        // The falloff centre follows the finger, unlike the pinch's fixed centre.
        currentCenter_ = viewToOpenglLocal(contentPointForViewPoint(viewPoint));
        // The finger's motion since the last event, view points to content
        // points to grid units.
        const QBAffineTransform& toView = qbView()->overlayTransform();
        const QBInputPoint moved = pan_->translation();
        const double largest = maximumContentDimension();
        WarpParams params;
        params.brushParams = brushParams();
        params.center = currentCenter_;
        // View points to content points by the overlay's x and y scale (0 taken as 1), then to
        // grid units; a 10-point drag at scale 2 on 2000-point content is 10 / 2 / 2000 = 0.0025.
        params.translation = {static_cast<float>(moved.x / (toView.a != 0 ? toView.a : 1) / largest),
            static_cast<float>(moved.y / (toView.d != 0 ? toView.d : 1) / largest)};
        // The warp returns the changed grid rectangle, null when nothing moved.
        redrawGridRect(gridMesh_->warp(WarpKind::OneDirection, params));
        pan_->setTranslation({0, 0});
        return;
    }
    default:
        // Ended, Cancelled and any other state end the push.
        setDuringReshape(false);
        return;
    }
}

void ReshapeViewController::handlePinchGesture()
{
    const QBGestureState state = pinch_->state();
    const auto fingers = pinch_->fingerLocations();
    // Touchpad pinches come without fingers; a touch pinch that lost one
    // of its two ends the resize.
    const std::size_t touches = pinch_->numberOfTouches();
    // Zero touches is a touchpad or wheel pinch and carries on; one or three touches end the
    // resize.
    if (state == QBGestureState::Ended || state == QBGestureState::Cancelled || (touches != 0 && touches != 2)) {
        setDuringReshape(false);
        return;
    }
    if (!gridMesh_)
        return;
    for (const QBInputPoint& finger : fingers)
        featureOperatedInPoint({finger.x, finger.y});
    const QBInputPoint focus = pinch_->location();
    if (state == QBGestureState::Began) {
        // The resize region follows the fingers' spread; without two fingers the factor stays 1.
        sigmaFactorForResize_ = fingers.size() == 2
            ? calculateSigmaFactorForResizeWithPoint(contentPointForViewPoint({fingers[0].x, fingers[0].y}),
                  contentPointForViewPoint({fingers[1].x, fingers[1].y}))
            : 1.0;
        beginStep();
        // The centre is fixed at the pinch's focus for the whole gesture.
        currentCenter_ = viewToOpenglLocal(contentPointForViewPoint({focus.x, focus.y}));
        lastPinchScale_ = pinch_->scale();
        return;
    }
    if (state != QBGestureState::Changed || !duringReshape_)
        return;
    setChanged(true);
    // The scale since the last event.
    const double scale = lastPinchScale_ > 0 ? pinch_->scale() / lastPinchScale_ : 1;
    lastPinchScale_ = pinch_->scale();
    WarpParams params;
    params.brushParams = brushParams();
    // The floor keeps sigma positive when the fingers start together and the factor is 0.
    params.brushParams.sigma = std::max(params.brushParams.sigma * sigmaFactorForResize_, 0.001);
    params.center = currentCenter_;
    // Symmetric steps: 1.25 gives +0.25, and 0.8 gives 1 - 1.25 = -0.25, so spreading and pinching
    // by the same ratio move points equally far in opposite directions.
    params.amount = scale > 1 ? scale - 1 : 1 - 1 / scale;
    redrawGridRect(gridMesh_->warp(WarpKind::Scale, params));
}

void ReshapeViewController::redrawGridRect(const QBRect& gridRect)
{
    // A null rectangle means the guard or cut-off left every point in place.
    if (gridRect.isNull() || !qbViewReady())
        return;
    qbView()->setNeedsDisplayContentInRect(gridMesh_->contentRectForGridRect(gridRect, qbView()->contentScaleFactor()));
}

// Geometry

double ReshapeViewController::maximumContentDimension() const
{
    const QBSize content = qbView()->contentSize();
    return std::max(content.width, content.height);
}

QBPoint ReshapeViewController::contentPointForViewPoint(QBPoint point) const
{
    const QBAffineTransform& t = qbView()->overlayTransform();
    // Inverts only the overlay's scale (a, d) and translation (tx, ty); a zero scale is taken as
    // 1.
    const double a = t.a != 0 ? t.a : 1, d = t.d != 0 ? t.d : 1;
    return {(point.x - t.tx) / a, (point.y - t.ty) / d};
}

QBPoint ReshapeViewController::viewToOpenglLocal(QBPoint contentPoint) const
{
    const double largest = maximumContentDimension();
    // Zero or NaN size gives the origin rather than dividing by it.
    if (!(largest > 0))
        return {};
    return {contentPoint.x / largest, contentPoint.y / largest};
}

double ReshapeViewController::getInvariant() const
{
    auto state = QBGlobalState::currentState();
    const QBRect visible = qbView()->visibleContentRect();
    // Returns 1, leaving sigma as the preset gives it, when there is no texture or nothing is
    // visible.
    if (!state || !state->workingTexture || visible.isEmpty())
        return 1;
    const double picture = std::max(state->workingTexture->width(), state->workingTexture->height());
    // A 4000-pixel picture with 1000 points shown at scale 2 gives 4000 / 2000 = 2, so brushParams
    // divides sigma by 4.
    const double shown = std::max(visible.width, visible.height) * qbView()->contentScaleFactor();
    return shown > 0 ? picture / shown : 1;
}

double ReshapeViewController::sliderValueToBrushSigma(double value)
{
    const float v = static_cast<float>(value);
    // Quadratic: 0 gives 0.0005, 0.5 gives 0.0995 * 0.25 + 0.0005 = 0.025375, 1 gives 0.1; the
    // square is taken in float.
    return 0.0995 * static_cast<double>(v * v) + 0.0005;
}

double ReshapeViewController::sizeSliderValueToBrushSize(double value)
{
    // sigma to the power 0.4, times 1000: slider 1 gives 0.1^0.4, about 398.
    return 1000.0 * static_cast<double>(std::pow(static_cast<float>(sliderValueToBrushSigma(value)), 0.4f));
}

BrushParams ReshapeViewController::brushParams() const
{
    const double invariant = getInvariant();
    const double zoom = invariant * invariant;
    switch (brushPreset_) {
    case kFinePreset:
        // Fields in BrushParams order (fraction, cap, sigma); the fine cap of 0.1 grid units per
        // step is a tenth of the grid's longer side, while the other presets' 100 exceeds the
        // whole grid.
        return {0.3, 0.1, 0.01 / zoom};
    case kSliderPreset:
        // The fraction of finger motion runs from 0.1 at slider 0 to 0.8 at slider 1.
        return {0.7 * sizeSliderValue_ + 0.1, 100, sliderValueToBrushSigma(sizeSliderValue_) / zoom};
    default:
        // The phone preset and any other value.
        return {0.6, 100, 0.05 / zoom};
    }
}

double ReshapeViewController::calculateSigmaFactorForResizeWithPoint(QBPoint p, QBPoint q) const
{
    const QBRect bounds = qbView()->contentBounds();
    const double scale = qbView()->contentScaleFactor();
    const float distance = std::hypot(static_cast<float>(p.x - q.x), static_cast<float>(p.y - q.y));
    const double shorter = std::min(bounds.width * scale, bounds.height * scale);
    // Finger spread over the shorter side of contentBounds times the content scale, clamped to [0,
    // 1]; 0 when that side is empty.
    const double reach = shorter > 0 ? std::clamp(distance / shorter, 0.0, 1.0) : 0;
    const QBSize viewBounds = qbView()->bounds();
    const QBSize content = qbView()->contentSize();
    const double fit = std::min(viewBounds.height / content.height, viewBounds.width / content.width);
    // fit is the zoom at which the content fits the view; at zoomScale equal to fit and reach 0.5
    // the factor is 0.75.
    return fit > 0 ? reach * 1.5 * qbView()->zoomScale() / fit : reach;
}

// Drawing

void ReshapeViewController::qbViewDrawContentInRect(QBView& view, const QBRect& rect)
{
    // The base draws first; the warped picture is drawn over it.
    QBFeatureViewController::qbViewDrawContentInRect(view, rect);
    // Builds the mesh here if it could not be built when the view appeared.
    ensureGridMesh();
    if (gridMesh_)
        gridMesh_->qbViewDrawInRect(view, rect);
}
