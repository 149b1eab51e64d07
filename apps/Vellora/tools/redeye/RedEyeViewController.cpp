/*
 * Drives the Red Eye tool. A tap or an eye button places a circle; a drag moves it or, when
 * started on its rim, resizes it; a pinch scales it; and Apply bakes it into the renderer's
 * texture. Applied circles live on undoStack_ and redoStack_: undo takes the last one out through
 * RedEyeRenderer::remove, and redo applies it again. showCircle_ is the shared state most methods
 * check, because it decides navigation, whether gestures act, what the preview draws and what
 * comparing shows. The renderer is made lazily once a working texture and content size exist, and
 * a new overlay drawer is made each time the view appears.
 */
#include "apps/Vellora/tools/redeye/RedEyeViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/input/QBPinchGestureRecognizer.h"
#include "common/QBKit/input/QBTapGestureRecognizer.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBViewHost.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/redeye/RedEyeOverlayDrawer.h"
#include "apps/Vellora/tools/redeye/RedEyePalette.h"
#include "apps/Vellora/tools/redeye/RedEyeRenderer.h"

#include <cmath>
#include <cstring>

namespace {

// Seconds for the Apply button to fade in or out.
constexpr double kControlFadeDuration = 0.2;
// The outline while the canvas moves instead of the circle.
constexpr double kMoveModeOutlineOpacity = 0.5;

}  // namespace

RedEyeViewController::RedEyeViewController(QBViewHost& host) : QBUndoableFeatureViewController(host)
{
    // The chrome builds the buttons from this list when it is made.
    toolButtons = {kRedEyeButton, kWhiteEyeButton, kColorButton, kApplyButton};
    // The starting colour comes from the palette's default tag.
    currentColor_ = RedEyePalette::colors().colorForTag(ColorInfo::defaultColorTag);
}

RedEyeViewController::~RedEyeViewController() = default;

std::string RedEyeViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureRedEye).title;
}

std::string RedEyeViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureRedEye).helpPage;
}

// Life cycle

void RedEyeViewController::viewDidLoad()
{
    QBUndoableFeatureViewController::viewDidLoad();
    tap_ = std::make_shared<QBTapGestureRecognizer>();
    // A single tap waits for the navigator's double tap to fail, so a double tap still zooms
    // instead of placing a circle.
    tap_->requireToFail(qbView()->navigator().doubleTapRecognizer());
    tap_->addAction([this](QBGestureRecognizer& recognizer) {
        if (recognizer.state() == QBGestureStateRecognized)
            tapAt({recognizer.location().x, recognizer.location().y});
    });
    pan_ = std::make_shared<QBPanGestureRecognizer>();
    // Limited to one finger, so two-finger gestures are left to the pinch.
    pan_->setMaximumNumberOfTouches(1);
    pan_->addAction([this](QBGestureRecognizer&) { onPan(*pan_); });
    pinch_ = std::make_shared<QBPinchGestureRecognizer>();
    pinch_->addAction([this](QBGestureRecognizer&) { onPinch(*pinch_); });
    addFeatureGestureRecognizer(tap_);
    addFeatureGestureRecognizer(pan_);
    addFeatureGestureRecognizer(pinch_);
    setupChrome();
}

void RedEyeViewController::chromeAttached()
{
    QBUndoableFeatureViewController::chromeAttached();
    // The chrome is set up again from the stored state (palette shown, selected tag, circle shown,
    // colour), so a newly attached chrome matches it.
    setupChrome();
}

void RedEyeViewController::setupChrome()
{
    const ColorInfo& palette = RedEyePalette::colors();
    std::vector<QBImageButtonInfo> buttons;
    for (unsigned tag = 0; tag < palette.count(); ++tag) {
        QBImageButtonInfo button;
        button.icon = palette.iconForTag(tag);
        button.accessibleName = RedEyePalette::spokenName(tag);
        button.horizontalSpacing = 4;
        button.firstButtonHorizontalSpacing = 2;
        buttons.push_back(std::move(button));
    }
    chrome().setImageButtonStrip(kPaletteStrip, buttons);
    chrome().setControlHidden(kPaletteStrip, !paletteShown_);
    chrome().selectImageButton(kPaletteStrip, static_cast<int>(currentTag_));
    // A duration of 0 sets the Apply button at once instead of fading it.
    chrome().fadeControl(kApplyButton, showCircle_ ? 1 : 0, 0);
    chrome().setControlColor(kColorButton, currentColor_);
}

void RedEyeViewController::viewWillAppear(bool animated)
{
    QBUndoableFeatureViewController::viewWillAppear(animated);
    ensureRenderer();
    // Each appearance starts again with the red-eye kind and the default colour; the new overlay
    // drawer starts transparent.
    manipulationType_ = RedEyeManipulationRedEye;
    setupBrushForTag(ColorInfo::defaultColorTag);
    overlayDrawer_ = std::make_unique<RedEyeOverlayDrawer>(viewHost().frameClock(), [this] {
        // The view may be gone by the time a fade step asks for a frame, so it is checked on every
        // call.
        if (qbView())
            qbView()->setNeedsDisplay();
    });
    setMode(QBFeatureModeOperate);
}

void RedEyeViewController::viewDidDisappear(bool animated)
{
    QBUndoableFeatureViewController::viewDidDisappear(animated);
    // Stopping the fade keeps the animation from calling redraw after the view has gone.
    if (overlayDrawer_)
        overlayDrawer_->stopAnimations();
}

void RedEyeViewController::ensureRenderer()
{
    if (renderer_)
        return;
    auto state = QBGlobalState::currentState();
    // With no working texture, no view or no positive content width there is nothing to render
    // yet; appearing and coming back to the foreground try again.
    if (!state->workingTexture || !qbView() || qbView()->contentSize().width <= 0)
        return;
    renderer_ = std::make_unique<RedEyeRenderer>(state->workingTexture, qbView()->contentSize());
}

void RedEyeViewController::didEnterForeground(bool error)
{
    QBUndoableFeatureViewController::didEnterForeground(error);
    ensureRenderer();
    // After returning to the foreground the whole content is redrawn from the renderer.
    if (renderer_)
        redrawContent(qbView()->contentBounds());
}

std::vector<std::shared_ptr<QBTexture>> RedEyeViewController::cachedTextures()
{
    auto textures = QBUndoableFeatureViewController::cachedTextures();
    if (renderer_)
        textures.push_back(renderer_->currentTexture());
    return textures;
}

std::shared_ptr<QBTexture> RedEyeViewController::contentTextureForOverride()
{
    if (!showOriginal())
        return nullptr;
    // Comparing while a circle is placed shows the eyes fixed so far without
    // it; otherwise the picture as the tool found it.
    if (showCircle_ && mode() == QBFeatureModeOperate && renderer_)
        return renderer_->currentTexture();
    return QBGlobalState::currentState()->workingTexture;
}

// Drawing

void RedEyeViewController::qbViewDrawContentInRect(QBView& view, const QBRect& rect)
{
    if (renderer_)
        renderer_->drawContentInRect(rect);
}

void RedEyeViewController::qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds)
{
    QBUndoableFeatureViewController::qbViewDrawOverlayInRect(view, bounds);
    // At opacity 0 the outline is skipped, so a faded-out circle costs no drawing.
    if (circle_ && overlayDrawer_ && overlayDrawer_->opacity() > 0)
        overlayDrawer_->qbViewDrawOverlayCenter(view, circle_->center, circle_->radius());
}

void RedEyeViewController::redrawContent(const QBRect& contentRect)
{
    if (qbView() && !contentRect.isEmpty())
        qbView()->setNeedsDisplayContentInRect(contentRect);
}

void RedEyeViewController::updateDisplay()
{
    if (!renderer_)
        return;
    // A hidden circle is not previewed but keeps its place, so turning it on again brings it back
    // unchanged.
    renderer_->setPreview(showCircle_ && circle_ ? &*circle_ : nullptr, currentColor_);
    if (!circle_)
        return;
    const QBRect square = circle_->boundingSquare();
    // The union of the old and new squares is redrawn, so a moved circle also clears where it was;
    // the first draw has no old square and redraws only the new one.
    const QBRect rect = lastDrawnRect_.isEmpty() ? square : square.unionWith(lastDrawnRect_);
    redrawContent(rect);
    lastDrawnRect_ = square;
    qbView()->setNeedsDisplay();
}

void RedEyeViewController::featureOperated()
{
    if (circle_)
        featureOperatedInRect(qbView()->overlayTransform().apply(circle_->boundingSquare()));
}

// Geometry

double RedEyeViewController::zoom() const
{
    const double a = qbView()->overlayTransform().a;
    // The overlay transform's x scale is the zoom; a value that is not positive gives 1, so the
    // divisions by zoom stay finite.
    return a > 0 ? a : 1;
}

QBPoint RedEyeViewController::contentPoint(QBPoint viewPoint) const
{
    const QBAffineTransform& t = qbView()->overlayTransform();
    // Undoes only the transform's scale and translation; a zero scale is treated as 1.
    const double a = t.a != 0 ? t.a : 1, d = t.d != 0 ? t.d : 1;
    return {(viewPoint.x - t.tx) / a, (viewPoint.y - t.ty) / d};
}

QBNavigationMode RedEyeViewController::navigationModeForMode(QBFeatureMode mode) const
{
    // The canvas navigates until a circle is on it; then a drag moves the circle.
    if (mode == QBFeatureModeOperate && showCircle_)
        return QBNavigationMode::None;
    return QBNavigationMode::Full;
}

// Circles

void RedEyeViewController::createCircleAt(QBPoint contentPoint)
{
    Circle circle(kMinRadius, kMaxRadius);
    circle.center = contentPoint;
    // The new circle has the same size on screen at any zoom: at zoom 2 its content radius is half
    // of kNewCircleRadius, before setRadius clamps it.
    circle.setRadius(kNewCircleRadius / zoom());
    circle.manipulationType = manipulationType_;
    circle_ = circle;
    setShowCircle(true);
    setApplyShown(true);
    selectToolButton(currentEyeButton());
    if (overlayDrawer_)
        overlayDrawer_->qbViewAnimateOpacityTo(1);
    setChanged(true);
    updateDisplay();
}

bool RedEyeViewController::tapAt(QBPoint viewPoint)
{
    // A tap places a circle only when none is shown, in operate mode, away from the undo and redo
    // buttons, and inside the content bounds.
    if (showCircle_ || mode() != QBFeatureModeOperate || isPointNearUndoRedoButtons(viewPoint))
        return false;
    const QBPoint point = contentPoint(viewPoint);
    const QBRect bounds = qbView()->contentBounds();
    if (!(point.x >= 0 && point.y >= 0 && point.x <= bounds.width && point.y <= bounds.height))
        return false;
    setPaletteShown(false);
    createCircleAt(point);
    return true;
}

void RedEyeViewController::moveCircleBy(QBPoint viewTranslation)
{
    if (!showCircle_ || !circle_)
        return;
    const QBSize size = qbView()->contentSize();
    // The translation is in view points, so it is divided by the zoom. Only the centre is kept
    // inside the content, so the circle can reach past the edge.
    circle_->center.x = std::clamp(circle_->center.x + viewTranslation.x / zoom(), 0.0, size.width);
    circle_->center.y = std::clamp(circle_->center.y + viewTranslation.y / zoom(), 0.0, size.height);
    featureOperated();
    updateDisplay();
}

void RedEyeViewController::resizeCircleToReach(QBPoint viewPoint)
{
    if (!showCircle_ || !circle_)
        return;
    const QBPoint point = contentPoint(viewPoint);
    // The radius becomes the distance from the centre to the finger, clamped by setRadius.
    circle_->setRadius(std::hypot(point.x - circle_->center.x, point.y - circle_->center.y));
    setChanged(true);
    featureOperated();
    updateDisplay();
}

void RedEyeViewController::scaleCircleBy(double scale)
{
    // !(scale > 0) rejects zero, negative and NaN scales.
    if (!showCircle_ || !circle_ || !(scale > 0))
        return;
    setChanged(true);
    circle_->setRadius(circle_->radius() * scale);
    featureOperated();
    updateDisplay();
}

void RedEyeViewController::onPan(QBPanGestureRecognizer& pan)
{
    if (!showCircle_ || !circle_)
        return;
    switch (pan.state()) {
    case QBGestureState::Began: {
        setDuringOngoingOperation(true);
        lastPanTranslation_ = {};
        // Where the finger went down: the translation so far is how far it has come.
        const QBPoint at {pan.location().x - pan.translation().x, pan.location().y - pan.translation().y};
        // The hit test works in view points: the outline's centre and radius are taken from the
        // circle's square mapped through the overlay transform.
        const QBRect outline = qbView()->overlayTransform().apply(circle_->boundingSquare());
        const double fromCentre = std::hypot(at.x - (outline.x + outline.width / 2), at.y - (outline.y + outline.height / 2));
        // The drag resizes when it starts within kRimGrabDistance of the outline; e.g. an
        // on-screen radius of 40 and a touch 45 from the centre is 5 away from the rim.
        panResizes_ = std::abs(fromCentre - outline.width / 2) <= kRimGrabDistance;
        break;
    }
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
        setDuringOngoingOperation(false);
        // Ending or cancelling only closes the operation; the last change already moved or resized
        // the circle.
        return;
    default:
        break;
    }
    if (panResizes_) {
        resizeCircleToReach({pan.location().x, pan.location().y});
    } else {
        moveCircleBy({pan.translation().x, pan.translation().y});
        // The translation is cleared after each move, so every callback carries only the step
        // since the previous one.
        pan.setTranslation({0, 0});
    }
}

void RedEyeViewController::onPinch(QBPinchGestureRecognizer& pinch)
{
    if (!showCircle_ || !circle_)
        return;
    switch (pinch.state()) {
    case QBGestureState::Began:
        setDuringOngoingOperation(true);
        lastPinchScale_ = 1;
        break;
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
        setDuringOngoingOperation(false);
        return;
    default:
        break;
    }
    const double scale = pinch.scale();
    // The pinch scale is cumulative, so the circle is scaled by its ratio to the previous value;
    // e.g. 1.2 then 1.5 scales by 1.2 and then by 1.25.
    if (lastPinchScale_ > 0)
        scaleCircleBy(scale / lastPinchScale_);
    lastPinchScale_ = scale;
}

// Buttons

const char* RedEyeViewController::currentEyeButton() const
{
    return manipulationType_ == RedEyeManipulationWhiteEye ? kWhiteEyeButton : kRedEyeButton;
}

void RedEyeViewController::setShowCircle(bool show)
{
    showCircle_ = show;
    // The canvas navigates only while no circle is shown.
    if (qbView())
        qbView()->setNavigationMode(navigationModeForMode(mode()));
}

void RedEyeViewController::setApplyShown(bool shown)
{
    chrome().fadeControl(kApplyButton, shown ? 1 : 0, kControlFadeDuration);
}

void RedEyeViewController::setPaletteShown(bool shown)
{
    paletteShown_ = shown;
    chrome().setControlHidden(kPaletteStrip, !shown);
    if (shown)
        chrome().selectImageButton(kPaletteStrip, static_cast<int>(currentTag_));
    chrome().setControlSelected(kColorButton, shown);
}

void RedEyeViewController::toolButtonPressed(const std::string& name)
{
    if (name == kRedEyeButton)
        redEyePressed();
    else if (name == kWhiteEyeButton)
        whiteEyePressed();
    else if (name == kApplyButton)
        applyPressed();
    else if (name == kColorButton)
        switchPopover();
}

void RedEyeViewController::setCircleManipulation(unsigned type)
{
    manipulationType_ = type;
    if (circle_)
        circle_->manipulationType = type;
}

void RedEyeViewController::redEyePressed()
{
    eyeKindPressed(RedEyeManipulationRedEye);
}

void RedEyeViewController::whiteEyePressed()
{
    eyeKindPressed(RedEyeManipulationWhiteEye);
}

void RedEyeViewController::eyeKindPressed(unsigned type)
{
    const bool white = type == RedEyeManipulationWhiteEye;
    const char* button = white ? kWhiteEyeButton : kRedEyeButton;
    const char* other = white ? kRedEyeButton : kWhiteEyeButton;
    // Only one eye-kind button stays selected at a time.
    if (selectedToolButtons().count(other))
        deselectToolButton(other);
    const bool switching = manipulationType_ != type;
    setCircleManipulation(type);
    // A switch of kind keeps the circle shown; pressing the selected kind hides it.
    if (switching && showCircle_) {
        selectToolButton(button);
        updateDisplay();
        return;
    }
    eyePressed(button);
}

void RedEyeViewController::eyePressed(const char* button)
{
    // Pressing the eye kind that is already selected while the circle shows hides the circle; any
    // other press shows one.
    if (selectedToolButtons().count(button) && showCircle_) {
        // Off: the circle goes, but comes back as it was when turned on again.
        if (overlayDrawer_)
            overlayDrawer_->qbViewAnimateOpacityTo(0);
        setShowCircle(false);
        eyeToggled_ = true;
        setMode(QBFeatureModeOperate);
        deselectToolButton(button);
        setApplyShown(false);
        // With nothing applied and the circle now hidden, the tool has no change left to keep.
        if (undoStack_.empty())
            setChanged(false);
    } else {
        if (overlayDrawer_)
            overlayDrawer_->qbViewAnimateOpacityTo(1);
        if (!showCircle_) {
            // eyeToggled_ marks a circle hidden with the eye button; that circle returns where it
            // was, and only otherwise is a new circle made at the centre of the visible area.
            if (eyeToggled_ && circle_) {
                setShowCircle(true);
            } else {
                const QBRect visible = qbView()->visibleContentRect();
                const QBRect content = qbView()->contentBounds();
                // An empty visible rectangle falls back to the whole content.
                const QBRect area = visible.isEmpty() ? content : visible;
                createCircleAt({area.x + area.width / 2, area.y + area.height / 2});
            }
        }
        eyeToggled_ = false;
        setMode(QBFeatureModeOperate);
        setShowCircle(true);
        selectToolButton(button);
        setApplyShown(true);
        setChanged(true);
    }
    updateDisplay();
}

void RedEyeViewController::modeTouchUpInside()
{
    if (mode() == QBFeatureModeMove) {
        // Back from moving the canvas: the circle (or a new one) is ready again.
        setMode(QBFeatureModeOperate);
        if (showCircle_) {
            // The outline comes back to full opacity after being dimmed in move mode.
            if (overlayDrawer_)
                overlayDrawer_->qbViewAnimateOpacityTo(1);
            selectToolButton(currentEyeButton());
            setApplyShown(true);
            setShowCircle(true);
            updateDisplay();
        }
        return;
    }
    QBUndoableFeatureViewController::modeTouchUpInside();
}

void RedEyeViewController::qbFeatureViewControllerMovePressed()
{
    deselectToolButton(kRedEyeButton);
    deselectToolButton(kWhiteEyeButton);
    setApplyShown(false);
    // Move mode dims the outline and hides Apply, but showCircle_ stays set, so returning to
    // operate mode restores the circle.
    if (showCircle_ && overlayDrawer_)
        overlayDrawer_->qbViewAnimateOpacityTo(kMoveModeOutlineOpacity);
    updateDisplay();
}

void RedEyeViewController::setupBrushForTag(unsigned tag)
{
    // A tag outside the palette falls back to the default tag.
    currentTag_ = tag < RedEyePalette::colors().count() ? tag : ColorInfo::defaultColorTag;
    currentColor_ = RedEyePalette::colors().colorForTag(currentTag_);
    chrome().setControlColor(kColorButton, currentColor_);
    updateDisplay();
}

void RedEyeViewController::switchPopover()
{
    setPaletteShown(!paletteShown_);
}

void RedEyeViewController::imageButtonPressed(const std::string& strip, int tag)
{
    // Presses on other strips and negative tags are ignored.
    if (strip != kPaletteStrip || tag < 0)
        return;
    setupBrushForTag(static_cast<unsigned>(tag));
    chrome().selectImageButton(kPaletteStrip, static_cast<int>(currentTag_));
}

void RedEyeViewController::applyPressed()
{
    if (!showCircle_ || !circle_ || !renderer_)
        return;
    // Colour and kind are stored in the circle, so undo, redo and rebuild replay it exactly as
    // applied.
    circle_->colorOnApply = currentColor_;
    circle_->manipulationType = manipulationType_;
    renderer_->apply(*circle_);
    undoStack_.push_back(*circle_);
    // A new apply clears the redo history.
    redoStack_.clear();
    updateButtons();
    if (overlayDrawer_)
        overlayDrawer_->qbViewAnimateOpacityTo(0);
    setShowCircle(false);
    eyeToggled_ = false;
    setApplyShown(false);
    deselectToolButton(currentEyeButton());
    setMode(QBFeatureModeOperate);
    updateDisplay();
}

void RedEyeViewController::qbUndoableFeatureViewControllerBeforeUndo()
{
    if (undoStack_.empty() || !renderer_)
        return;
    // The circle is copied before pop_back so it outlives its slot in the stack.
    const Circle removed = undoStack_.back();
    undoStack_.pop_back();
    redoStack_.push_back(removed);
    // remove gets the stack after the pop, so it replays only the circles still applied.
    renderer_->remove(removed, undoStack_);
    if (undoStack_.empty() && !showCircle_)
        setChanged(false);
    // The square where the removed circle was is redrawn, then the preview is refreshed.
    redrawContent(removed.boundingSquare());
    updateDisplay();
}

void RedEyeViewController::qbUndoableFeatureViewControllerBeforeRedo()
{
    if (redoStack_.empty() || !renderer_)
        return;
    const Circle again = redoStack_.back();
    redoStack_.pop_back();
    // Redo bakes the circle again onto current_ and puts it back on the undo stack.
    renderer_->apply(again);
    undoStack_.push_back(again);
    setChanged(true);
    redrawContent(again.boundingSquare());
    updateDisplay();
}

void RedEyeViewController::forwardTouchUpInside()
{
    // Whatever a frame has not shown yet (a circle just placed) goes in too.
    if (changed() && renderer_ && qbView() && qbView()->textureDrawer()) {
        QBTextureDrawer& drawer = *qbView()->textureDrawer();
        drawer.beginDraw();
        // The preview over the whole content, with any shown circle recoloured, is drawn into the
        // view's texture drawer before the base class continues.
        renderer_->drawContentInRect(qbView()->contentBounds());
        drawer.endDraw();
    }
    QBUndoableFeatureViewController::forwardTouchUpInside();
}
