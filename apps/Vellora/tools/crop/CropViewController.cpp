/*
 * Runs the crop tool. It keeps a crop rectangle, in content points of the picture as shown, and an
 * orientation (quarter turns plus a mirror), and sends pan and pinch gestures through CropGeometry
 * to change the rectangle. Rotate turns the working texture on the GPU and rebuilds the canvas
 * content and the renderer. Flip only mirrors the rectangle and the orientation, because the
 * renderer mirrors while it draws. Accept shows an activity tip for a few frames, then cuts either
 * the decoded original photograph or every session texture, and dismisses; cancel turns the
 * working texture back. The flags acceptPending_, cropStarted_ and turnedBackForBackground_ make
 * sure that backgrounding, buttons, accept and cancel turn the texture the right number of times.
 */
#include "apps/Vellora/tools/crop/CropViewController.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/input/QBPinchGestureRecognizer.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/view/QBAnimation.h"
#include "common/QBKit/view/QBViewHost.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/strings/VelloraStrings.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/crop/CropOverlayDrawer.h"
#include "apps/Vellora/tools/crop/CropPanGestureRecognizer.h"
#include "apps/Vellora/tools/crop/CropPictures.h"
#include "apps/Vellora/tools/crop/CropRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Frames shown with the activity before the accept's work blocks the main
// loop, so that "Processing..." is on the screen while it runs.
constexpr int kActivityFrames = 2;

// `description` is both the caption and the source of the ratio, parsed as "width:height" in
// ratioPressed. `spoken` is the accessible name.
struct RatioButton {
    const char* description;
    const char* icon;
    const char* selectedIcon;
    const char* spoken;
};

// A button's tag is its index in this array; ratioPressed and selectedRatioTag_ rely on that
// order. Example: "2.35:1" gives the numbers 2.35 and 1.
const RatioButton kRatios[] = {
    {"1:1", "ratio-1-1.png", "ratio-1-1-blue.png", N_("Square")},
    {"4:3", "ratio-4-3.png", "ratio-4-3-blue.png", N_("4 by 3")},
    {"3:2", "ratio-3-2.png", "ratio-3-2-blue.png", N_("3 by 2")},
    {"16:10", "ratio-16-10.png", "ratio-16-10-blue.png", N_("16 by 10")},
    {"16:9", "ratio-16-9.png", "ratio-16-9-blue.png", N_("16 by 9")},
    {"2.35:1", "ratio-235-1.png", "ratio-235-1-blue.png", N_("Wide screen, 2.35 by 1")},
};

bool inBackground()
{
    const QBAppDelegate* delegate = QBAppDelegate::appDelegate();
    // Without an app delegate this counts as being in the foreground.
    return delegate && delegate->inBackground();
}

}  // namespace

const std::vector<std::string>& CropViewController::ratioDescriptions()
{
    // Built once, in the order of kRatios, so each index matches a button's tag.
    static const std::vector<std::string> descriptions = [] {
        std::vector<std::string> all;
        for (const RatioButton& ratio : kRatios)
            all.emplace_back(ratio.description);
        return all;
    }();
    return descriptions;
}

CropViewController::CropViewController(QBViewHost& host) : QBFeatureViewController(host)
{
    toolButtons = {kCropButton, kFixedRatioButton, kRotateButton, kFlipButton};
}

CropViewController::~CropViewController() = default;

std::string CropViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureCrop).title;
}

std::string CropViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureCrop).helpPage;
}

// Life cycle

void CropViewController::viewDidLoad()
{
    QBFeatureViewController::viewDidLoad();
    qbView()->setPadding(kCanvasPadding);
    // The pan takes one or two fingers and no scroll input. It may run together with the pinch, so
    // two fingers can drag a handle and scale the rectangle at once.
    pan_ = std::make_shared<CropPanGestureRecognizer>();
    pan_->setMinimumNumberOfTouches(1);
    pan_->setMaximumNumberOfTouches(2);
    pan_->setAcceptsScrollInput(false);
    // Both actions capture `this` and use the member recognizer, so they must not outlive the
    // controller.
    pan_->addAction([this](QBGestureRecognizer&) { onPan(*pan_); });
    pinch_ = std::make_shared<QBPinchGestureRecognizer>();
    pinch_->addAction([this](QBGestureRecognizer&) { onPinch(*pinch_); });
    pan_->allowSimultaneousRecognition(*pinch_);
    addFeatureGestureRecognizer(pan_);
    addFeatureGestureRecognizer(pinch_);
    isCropping_ = false;
    // The tool opens in move mode: the canvas pans and zooms until cropping is switched on.
    setMode(QBFeatureModeMove);
    qbView()->setDoubleTapOnFullNavigation(false);
    qbView()->setAlwaysBouceToMinZoomScale(true);
    setupChrome();
}

void CropViewController::chromeAttached()
{
    QBFeatureViewController::chromeAttached();
    setupChrome();
}

// Called again when chrome is attached, so a new chrome shows the current strip visibility and
// ratio selection.
void CropViewController::setupChrome()
{
    std::vector<QBImageButtonInfo> buttons;
    for (const RatioButton& ratio : kRatios) {
        QBImageButtonInfo button;
        button.icon = ratio.icon;
        button.selectedIcon = ratio.selectedIcon;
        button.caption = ratio.description;
        button.accessibleName = ratio.spoken;
        button.horizontalSpacing = 6;
        button.firstButtonHorizontalSpacing = 6;
        buttons.push_back(std::move(button));
    }
    chrome().setImageButtonStrip(kRatioStrip, buttons);
    chrome().setControlHidden(kRatioStrip, !ratioPopoverShown_);
    // kNoRatioTag is shown as −1, meaning no button is selected.
    chrome().selectImageButton(kRatioStrip, selectedRatioTag_ == kNoRatioTag ? -1 : selectedRatioTag_);
    // The compare button shows nothing here: the preview is the picture itself.
    chrome().setControlHidden(QBToolControl::kCompare, true);
}

void CropViewController::viewWillAppear(bool animated)
{
    // The canvas starts unzoomed on the whole picture.
    if (auto state = QBGlobalState::currentState())
        state->viewState.reset();
    QBFeatureViewController::viewWillAppear(animated);
    if (auto state = QBGlobalState::currentState(); state && state->commonContentTexture)
        renderer_ = std::make_unique<CropRenderer>(state->commonContentTexture);
    // The corner marks are as thick as the canvas margin, up to a cap, so they fit in the margin
    // outside the picture.
    overlayDrawer_ = std::make_unique<CropOverlayDrawer>(std::min(qbView()->padding(), kMaxFrameBarOffset));
    setRatioPopoverShown(false);
    resetCropRectangle();
    // Read after the canvas has been reset to the whole picture, so the minimal size means the
    // same screen points as at opening. A zero zoom becomes 1.
    initialZoomScale_ = qbView()->zoomScale() > 0 ? qbView()->zoomScale() : 1;
}

void CropViewController::viewWillDisappear(bool animated)
{
    QBFeatureViewController::viewWillDisappear(animated);
    // Cancelling the activity animation stops performCrop from running after the tool has gone.
    activityFrames_.reset();
    renderer_.reset();
    // The next screen starts on the whole (new) picture too.
    if (auto state = QBGlobalState::currentState())
        state->viewState.reset();
}

void CropViewController::didEnterBackground()
{
    // The stored session must hold the picture the way it is stored, unturned,
    // unless an accept is already on its way: it cuts the turned picture, so
    // the two never meet.
    if (orientation_.rotateState != 0 && !acceptPending_ && !cropStarted_ && !turnedBackForBackground_) {
        // 4 − rotateState more turns complete the circle back to the stored orientation (state 1
        // needs 3). rotateState itself is kept so that the return can turn the texture again.
        turnWorkingTexture(4 - orientation_.rotateState);
        turnedBackForBackground_ = true;
    }
    QBFeatureViewController::didEnterBackground();
}

void CropViewController::willEnterForeground(bool error)
{
    if (turnedBackForBackground_ && !error) {
        runSafely([this] {
            // Checked again because performCrop or backwardTouchUpInside may already have cleared
            // the flag and dealt with the turn before this runs.
            if (!turnedBackForBackground_)
                return;
            turnedBackForBackground_ = false;
            turnWorkingTexture(orientation_.rotateState);
        });
    }
    QBFeatureViewController::willEnterForeground(error);
}

// Geometry

QBSize CropViewController::contentSize() const
{
    return qbView()->contentSize();
}

double CropViewController::zoom() const
{
    // The overlay transform's x scale is taken as the zoom; anything not above zero counts as 1,
    // so the divisions by zoom stay finite.
    const double a = qbView()->overlayTransform().a;
    return a > 0 ? a : 1;
}

QBPoint CropViewController::contentPoint(QBPoint viewPoint) const
{
    const QBAffineTransform& t = qbView()->overlayTransform();
    const double a = t.a != 0 ? t.a : 1, d = t.d != 0 ? t.d : 1;
    // Only the scale and translation of the overlay transform are inverted. Example: a = 2 and tx
    // = 10 map view x 50 to content x 20.
    return {(viewPoint.x - t.tx) / a, (viewPoint.y - t.ty) / d};
}

void CropViewController::setCropRectangle(const QBRect& rect)
{
    // Clipping here keeps rectangles set through this method inside the picture.
    cropRectangle_ = CropGeometry::clipToContent(rect, contentSize());
}

void CropViewController::setFixedRatio(double ratio)
{
    // Negative ratios become 0, which everywhere means a free rectangle.
    fixedRatio_ = std::max(ratio, 0.0);
}

QBSize CropViewController::minimalCropRectangleSize() const
{
    return CropGeometry::minimalCropRectangleSize(initialZoomScale_, fixedRatio_);
}

QBRect CropViewController::normalizedCropRectangle() const
{
    // When not cropping, the whole picture is kept, so an accept of only rotate or flip cuts
    // nothing and the renderer dims nothing.
    if (!isCropping_)
        return {0, 0, 1, 1};
    return CropGeometry::normalizedCropRectangle(cropRectangle_, contentSize(), orientation_.flippedAroundYAxis);
}

QBRect CropViewController::normalizedCropRectangleOriginalOrientation() const
{
    return CropGeometry::normalizedRectBeforeRotation(normalizedCropRectangle(), orientation_.rotateState);
}

void CropViewController::resetCropRectangle()
{
    // The ratio and the grabbed handle are cleared before the rectangle is rebuilt without a
    // ratio.
    setFixedRatio(0);
    currentCorner_ = CropCornerNone;
    resetCropRectangleToRatio(0);
}

void CropViewController::resetCropRectangleToRatio(double ratio)
{
    setCropRectangle(CropGeometry::resetCropRectangleToRatio(contentSize(), ratio));
}

void CropViewController::redraw()
{
    // Until the canvas is ready there is nothing to mark for display.
    if (qbViewReady())
        qbView()->setNeedsDisplay();
}

// Buttons

void CropViewController::toolButtonPressed(const std::string& name)
{
    // Once an accept is pending, the tool buttons do nothing.
    if (acceptPending_)
        return;
    if (name == kCropButton)
        cropPressed();
    else if (name == kFixedRatioButton)
        fixedRatioPressed();
    else if (name == kRotateButton)
        rotatePressed();
    else if (name == kFlipButton)
        flipPressed();
}

void CropViewController::keepPictureClearOfBars()
{
    // The bars are see-through and lie over the canvas: a frame handle under
    // one could not be grabbed. While cropping, the picture fits between them.
    if (!qbViewReady())
        return;
    const QBSize bounds = qbView()->bounds();
    double covered = 0;
    if (const auto top = chrome().controlFrame(QBToolControl::kTopView))
        covered = std::max(covered, top->maxY());
    if (const auto bottom = chrome().controlFrame(QBToolControl::kBottomView))
        covered = std::max(covered, bounds.height - bottom->y);
    // The margin clears the deepest bar plus half the plain margin m, and is never below m: bars
    // covering 60 points give 60 + m/2.
    const double padding = std::max(kCanvasPadding, covered + kCanvasPadding / 2);
    // A canvas too short for it keeps the plain margin.
    if (padding > qbView()->padding() && padding < bounds.height / 3)
        qbView()->setPadding(padding);
}

void CropViewController::setCropping(bool cropping, const char* button)
{
    if (cropping)
        keepPictureClearOfBars();
    isCropping_ = cropping;
    // Both crop buttons are cleared so that at most the pressed one ends up selected.
    deselectToolButton(kCropButton);
    deselectToolButton(kFixedRatioButton);
    if (cropping)
        selectToolButton(button);
    // Cropping takes the finger from the canvas; otherwise the canvas moves.
    setMode(cropping ? QBFeatureModeOperate : QBFeatureModeMove);
    redraw();
}

void CropViewController::deselectRatio()
{
    setFixedRatio(0);
    selectedRatioTag_ = kNoRatioTag;
    flipOrientation_ = false;
    chrome().selectImageButton(kRatioStrip, -1);
}

void CropViewController::setRatioPopoverShown(bool shown)
{
    ratioPopoverShown_ = shown;
    chrome().setControlHidden(kRatioStrip, !shown);
}

void CropViewController::cropPressed()
{
    // The button toggles: pressing it while selected turns cropping off.
    const bool on = !selectedToolButtons().count(kCropButton);
    setRatioPopoverShown(false);
    // A plain crop has no ratio, so any chosen ratio and its sideways state are dropped.
    deselectRatio();
    setCropping(on, kCropButton);
}

void CropViewController::fixedRatioPressed()
{
    const bool on = !selectedToolButtons().count(kFixedRatioButton);
    deselectRatio();
    setCropping(on, kFixedRatioButton);
    // The strip is shown after cropping is set, and hidden again when the button turns cropping
    // off.
    setRatioPopoverShown(on);
}

void CropViewController::imageButtonPressed(const std::string& strip, int tag)
{
    if (strip == kRatioStrip && !acceptPending_)
        ratioPressed(tag);
}

void CropViewController::ratioPressed(int tag)
{
    // Tags outside kRatios are ignored.
    if (tag < 0 || tag >= static_cast<int>(std::size(kRatios)))
        return;
    if (!isCropping_)
        setCropping(true, kFixedRatioButton);
    chrome().selectImageButton(kRatioStrip, tag);
    // The chosen ratio again turns it on its side.
    if (tag == selectedRatioTag_)
        flipOrientation_ = !flipOrientation_;
    const std::string description = kRatios[tag].description;
    const auto colon = description.find(':');
    const float parts[2] = {std::strtof(description.substr(0, colon).c_str(), nullptr),
        std::strtof(description.substr(colon + 1).c_str(), nullptr)};
    // `along` picks which number is the width: 0 uses the first number, 1 the second.
    const int along = flipOrientation_ ? 1 : 0;
    setFixedRatio(static_cast<float>(parts[along] / parts[1 - along]));
    currentCorner_ = CropCornerNone;
    // The rectangle is rebuilt as the largest of this ratio, so the previous rectangle is
    // discarded.
    resetCropRectangleToRatio(fixedRatio_);
    selectedRatioTag_ = tag;
    redraw();
}

void CropViewController::flashButton(const char* button)
{
    // Selecting and at once deselecting gives a short flash without leaving the button selected.
    chrome().setControlSelected(button, true);
    chrome().setControlSelected(button, false);
}

void CropViewController::rotatePressed()
{
    const QBSize before = contentSize();
    // A clockwise turn of the mirrored picture is a counter-clockwise turn of the stored one.
    const unsigned turns = orientation_.flippedAroundYAxis ? 3 : 1;
    // Turns add up modulo 4: a mirrored picture at state 1 rotated once goes to (1 + 3) % 4 = 0.
    orientation_.rotateState = (orientation_.rotateState + turns) % 4;
    turnWorkingTexture(turns);
    // The rectangle is turned with the size from before the turn, then clipped to the new,
    // exchanged size.
    cropRectangle_ = CropGeometry::clipToContent(CropGeometry::rotateClockwise(cropRectangle_, before), contentSize());
    // Inverting the ratio and the sideways state keeps the chosen ratio button matching the turned
    // rectangle: 1.5 becomes about 0.667.
    flipOrientation_ = !flipOrientation_;
    if (fixedRatio_ > 0)
        setFixedRatio(1 / fixedRatio_);
    flashButton(kRotateButton);
    deselectToolButton(kFlipButton);
    redraw();
}

void CropViewController::flipPressed()
{
    orientation_.flippedAroundYAxis = !orientation_.flippedAroundYAxis;
    // Only the rectangle is mirrored; the texture is unchanged, because the renderer mirrors while
    // drawing.
    cropRectangle_ = CropGeometry::mirror(cropRectangle_, contentSize());
    flashButton(kFlipButton);
    redraw();
}

void CropViewController::turnWorkingTexture(unsigned turns)
{
    auto state = QBGlobalState::currentState();
    // With no working texture, or a whole number of full turns, nothing is turned.
    if (!state || !state->workingTexture || turns % 4 == 0)
        return;
    // The canvas lets go of its content before the textures are replaced; on failure it takes the
    // old one back, and the state is left unchanged.
    qbView()->detachContentTexture();
    auto turned = CropPictures::rotateTextureClockwise(state->workingTexture, turns);
    if (!turned) {
        QBLogError("Could not turn the working picture");
        qbView()->reattachContentTexture();
        return;
    }
    state->workingTexture = turned;
    // The content texture is a separate plain GL copy of the turned working texture, not the same
    // texture.
    auto content = QBGLTexture::createAndAllocate(turned->size(), turned->precision());
    turned->cloneToTexture(content);
    state->commonContentTexture = content;
    setupCanvasForNewContent();
}

void CropViewController::setupCanvasForNewContent()
{
    auto state = QBGlobalState::currentState();
    // The view state is reset so the canvas shows the whole new picture; with no content texture
    // the old renderer stays.
    state->viewState.reset();
    if (!state->commonContentTexture)
        return;
    // The renderer is rebuilt because it holds the content texture it was made with.
    renderer_ = std::make_unique<CropRenderer>(state->commonContentTexture);
    // While away the canvas is set up again on the return.
    if (!inBackground() && isOnScreen()) {
        setupQBView();
        redraw();
    }
}

// Gestures

void CropViewController::beginDragAt(QBPoint viewPoint)
{
    const QBPoint at = contentPoint(viewPoint);
    // The handle reach is in view points, so it is divided by the zoom: at zoom 2, 20 points reach
    // 10 content points.
    currentCorner_ = CropGeometry::cornerAtPoint(cropRectangle_, at, CropGeometry::kHandleReach / zoom());
    // An operation is ongoing only while a handle is held.
    setDuringOngoingOperation(currentCorner_ != CropCornerNone);
}

void CropViewController::dragBy(QBPoint viewTranslation)
{
    if (!isCropping_ || currentCorner_ == CropCornerNone)
        return;
    // View points are turned into content points by dividing by the zoom.
    const QBPoint offset {viewTranslation.x / zoom(), viewTranslation.y / zoom()};
    const QBSize content = contentSize();
    // Moving the whole rectangle comes first; a corner keeps the ratio when one is set, and
    // otherwise moves freely.
    if (currentCorner_ == CropCornerMove)
        cropRectangle_ = CropGeometry::translateRectangle(cropRectangle_, offset, content);
    else if (fixedRatio_ > 0)
        cropRectangle_ = CropGeometry::translateCornerKeepingRatio(cropRectangle_, currentCorner_, offset, fixedRatio_,
            minimalCropRectangleSize(), content);
    else
        cropRectangle_ = CropGeometry::translateCorner(cropRectangle_, currentCorner_, offset,
            minimalCropRectangleSize(), content);
    // The canvas is told where the rectangle now lies, in view coordinates.
    featureOperatedInRect(qbView()->overlayTransform().apply(cropRectangle_));
    redraw();
}

void CropViewController::endDrag()
{
    currentCorner_ = CropCornerNone;
    setDuringOngoingOperation(false);
}

void CropViewController::pinchBy(double scale)
{
    // `!(scale > 0)` also rejects NaN, as well as zero and negative scales.
    if (!isCropping_ || !(scale > 0))
        return;
    cropRectangle_ = CropGeometry::scaleRectangle(cropRectangle_, scale, fixedRatio_, minimalCropRectangleSize(),
        contentSize());
    redraw();
}

void CropViewController::onPan(CropPanGestureRecognizer& pan)
{
    switch (pan.state()) {
    case QBGestureState::Began:
        // With one finger the handle is chosen where it went down and moved all the way to where
        // it is now; zeroing the translation keeps that distance from being counted again.
        if (pan.numberOfTouches() == 1) {
            // The handle under the finger where it went down, moved as far as the finger has come.
            beginDragAt({pan.startLocation().x, pan.startLocation().y});
            dragBy({pan.location().x - pan.startLocation().x, pan.location().y - pan.startLocation().y});
            // After each call the translation is zeroed, so every later update applies only the
            // motion since the last one.
            pan.setTranslation({0, 0});
            return;
        }
        // Two fingers: the handle between them.
        beginDragAt({pan.location().x, pan.location().y});
        break;
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
    case QBGestureState::Failed:
        endDrag();
        return;
    default:
        break;
    }
    // For two fingers this also runs at Began, with the translation the pan has gathered so far.
    dragBy({pan.translation().x, pan.translation().y});
    pan.setTranslation({0, 0});
}

void CropViewController::onPinch(QBPinchGestureRecognizer& pinch)
{
    switch (pinch.state()) {
    case QBGestureState::Began:
        // The step factors are measured from 1 at the start of each pinch.
        lastPinchScale_ = 1;
        setDuringOngoingOperation(true);
        break;
    case QBGestureState::Ended:
    case QBGestureState::Cancelled:
    case QBGestureState::Failed:
        setDuringOngoingOperation(false);
        return;
    default:
        break;
    }
    const double scale = pinch.scale();
    // The ratio of successive scales gives each step: 1.2 then 1.5 scales the rectangle by 1.25.
    if (lastPinchScale_ > 0)
        pinchBy(scale / lastPinchScale_);
    lastPinchScale_ = scale;
}

// Drawing

bool CropViewController::qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>& texture,
    bool flipped)
{
    // Returning false leaves the canvas to draw the content its own way.
    if (!renderer_ || !texture)
        return false;
    renderer_->draw(view, texture, normalizedCropRectangle(), orientation_.flippedAroundYAxis, flipped);
    return true;
}

void CropViewController::qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds)
{
    QBFeatureViewController::qbViewDrawOverlayInRect(view, bounds);
    // The grid is hidden once an accept is pending.
    if (isCropping_ && overlayDrawer_ && !acceptPending_)
        overlayDrawer_->qbViewDrawGridForCropBounds(view, cropRectangle_);
}

// Accept and cancel

void CropViewController::forwardTouchUpInside()
{
    // A second accept, or one made in the background, does nothing.
    if (acceptPending_ || cropStarted_ || inBackground())
        return;
    // A cut is needed only when cropping with a rectangle smaller than the whole content.
    const bool cut = isCropping_ && !(cropRectangle_ == qbView()->contentBounds());
    if (!cut && orientation_.rotateState == 0 && !orientation_.flippedAroundYAxis) {
        // Nothing would change.
        backwardTouchUpInside();
        return;
    }
    // From here on the background leaves the picture turned: the accept cuts it.
    acceptPending_ = true;
    // Input is blocked and the processing tip is shown before the work starts.
    chrome().setIgnoresUserInput(true);
    setRatioPopoverShown(false);
    chrome().showTip(QBToolTip::CropProcessing, QBToolControl::kForward);
    redraw();
    // The counter lives outside the animation callback. The callback returns true to keep running:
    // the first frame only counts, and the second (kActivityFrames) runs performCrop and stops.
    auto frames = std::make_shared<int>(0);
    activityFrames_ = std::make_unique<QBAnimation>(viewHost().frameClock(), [this, frames](double, double) {
        if (++*frames < kActivityFrames)
            return true;
        runSafely([this] { performCrop(); });
        return false;
    });
}

void CropViewController::performCrop()
{
    auto state = VelloraState::currentState();
    // cropStarted_ makes a second call do nothing.
    if (!state || cropStarted_)
        return;
    // The rectangle lives on the turned picture: should the return from the
    // background not have turned it again yet, that comes first.
    if (turnedBackForBackground_) {
        turnedBackForBackground_ = false;
        turnWorkingTexture(orientation_.rotateState);
    }
    // The canvas releases its content before the textures are freed and replaced.
    qbView()->detachContentTexture();
    cropStarted_ = true;
    // The original photograph is used only while the session is unchanged, uncropped and holds
    // encoded bytes; otherwise the textures are cut in their shown orientation.
    if (!state->changed && !state->cropped && state->originalImage && !state->originalImage->empty())
        cropFromOriginal(normalizedCropRectangleOriginalOrientation());
    else
        cropFromTextures(normalizedCropRectangle());
    // The pending state is cleared before the change is recorded and the tool dismisses itself
    // with the changes accepted.
    acceptPending_ = false;
    setChanged(true);
    dismissWithAcceptedChanges(true);
}

void CropViewController::cropFromOriginal(const QBRect& normalizedBeforeRotation)
{
    auto state = VelloraState::currentState();
    // The flags are set before the cut, so they stay set even when it fails.
    state->cropped = true;
    state->smoothTextureNeedsUpdate = false;
    // Room for the full-resolution photograph: everything but the original goes first.
    for (const auto* texture : {&state->workingTexture, &state->commonContentTexture,
             &state->fineSmoothWorkingTexture, &state->coarseSmoothWorkingTexture})
        if (*texture)
            (*texture)->freeFromGLContext();
    // The original is cut in its stored orientation and then turned and mirrored; the fallback
    // cuts the original texture with the same rectangle and orientation.
    std::shared_ptr<QBImage> picture = CropPictures::cutFromOriginal(*state->originalImage, normalizedBeforeRotation,
        state->originalDownsampledSize, orientation_);
    if (!picture) {
        QBLogWarning("Original image not available, falling back to texture");
        if (state->originalTexture)
            picture = CropPictures::cutPicture(state->originalTexture->matrix(), normalizedBeforeRotation, orientation_);
    }
    // The original texture is freed only after both ways of cutting have had their chance to use
    // it.
    if (state->originalTexture)
        state->originalTexture->freeFromGLContext();
    if (!picture) {
        QBLogError("Nothing to crop: the session holds no original picture");
        return;
    }
    // The delegate gets the same picture for both the original and the working picture.
    if (cropDelegate) {
        cropDelegate->croppedOriginalTexture(*picture);
        cropDelegate->croppedWorkingTexture(*picture);
    }
    // Three textures are made from the one picture, and the smooth textures are derived from the
    // new working texture.
    state->originalTexture = QBGLTexture::createWithQBImage(*picture);
    state->workingTexture = QBCachedTexture::createWithQBImage(*picture);
    state->commonContentTexture = QBGLTexture::createWithQBImage(*picture);
    state->updateSmoothTexturesFromTexture(state->workingTexture);
}

void CropViewController::cropFromTextures(const QBRect& normalized)
{
    auto state = VelloraState::currentState();
    // Only the mirror is left to do: the working picture is already turned.
    const ImageOrientationProperties mirrorOnly {0, orientation_.flippedAroundYAxis};
    if (state->commonContentTexture)
        state->commonContentTexture->freeFromGLContext();
    // One picture at a time: read back, free, cut, then make its successor.
    const auto cut = [&](std::shared_ptr<QBTexture>& texture, bool turn) -> std::shared_ptr<QBImage> {
        if (!texture)
            return nullptr;
        if (turn && orientation_.rotateState != 0) {
            auto turned = CropPictures::rotateTextureClockwise(texture, orientation_.rotateState);
            texture->freeFromGLContext();
            texture = turned;
        }
        const cv::Mat picture = texture->matrix();
        texture->freeFromGLContext();
        return CropPictures::cutPicture(picture, normalized, mirrorOnly);
    };
    // Only textures that exist are cut and replaced; a missing one stays null.
    if (auto original = cut(state->originalTexture, true)) {
        if (cropDelegate)
            cropDelegate->croppedOriginalTexture(*original);
        state->originalTexture = QBGLTexture::createWithQBImage(*original);
    }
    if (auto working = cut(state->workingTexture, false)) {
        if (cropDelegate)
            cropDelegate->croppedWorkingTexture(*working);
        state->workingTexture = QBCachedTexture::createWithQBImage(*working);
        // The content texture is rebuilt from the working cut, so the canvas shows it.
        state->commonContentTexture = QBGLTexture::createWithQBImage(*working);
    }
    if (auto fine = cut(state->fineSmoothWorkingTexture, true))
        state->fineSmoothWorkingTexture = QBGLTexture::createWithQBImage(*fine);
    if (auto coarse = cut(state->coarseSmoothWorkingTexture, true))
        state->coarseSmoothWorkingTexture = QBCachedTexture::createWithQBImage(*coarse);
    state->cropped = true;
    state->smoothTextureNeedsUpdate = false;
}

void CropViewController::backwardTouchUpInside()
{
    // Cancel is ignored once an accept is pending or has started.
    if (acceptPending_ || cropStarted_)
        return;
    activityFrames_.reset();
    // Turned back already when the return from the background has not turned it again yet.
    if (orientation_.rotateState != 0 && !turnedBackForBackground_)
        turnWorkingTexture(4 - orientation_.rotateState);
    orientation_.rotateState = 0;
    // Clearing the flag keeps the return from the background from turning the texture again.
    turnedBackForBackground_ = false;
    QBFeatureViewController::backwardTouchUpInside();
}
