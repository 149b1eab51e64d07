/*
 * Implements the brush tool base. On appearing it allocates one mask texture sized from the
 * working picture and builds a painter on that mask from the overridable starting values; on
 * disappearing it drops both. One-finger touches become strokes: touchesBegan opens a stroke,
 * touchesMoved paints segments once the finger has travelled far enough, and touchesEnded or
 * touchesCancelled close it through endPainting, which also adds up painting time for the eraser
 * tip. Each segment's triangle strip is queued until the canvas takes it, and the rectangle the
 * segment touched is marked for re-rendering. Every painter setter stores its value and forwards
 * it only when a painter exists; makePainter builds new painters from the stored values.
 */
#include "common/QBKit/tools/QBPaintableFeatureViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBViewHost.h"

#include <algorithm>
#include <cmath>

namespace {

// The device's finger size in view points. It stands in wherever a size of 0 is given, and it is
// the unit of the SIZE slider.
double fingerSize()
{
    return QBDevice::currentDevice().fingerSizeOnDevice();
}

double distance(QBPoint a, QBPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

QBPoint viewPoint(const QBTouch& touch)
{
    return {touch.location.x, touch.location.y};
}

// Copies the intensity and forces each component into [0, 1]. NaN is mapped to 0 explicitly,
// because std::clamp would return NaN unchanged; e.g. {1.5, -0.2, NaN, 0.4} gives {1, 0, 0, 0.4}.
QBPainterIntensity clamped(const QBPainterIntensity& intensity)
{
    QBPainterIntensity result = intensity;
    for (float& component : result)
        component = std::isnan(component) ? 0.0f : std::clamp(component, 0.0f, 1.0f);
    return result;
}

// One row of the tip table: the one-shot event that guards the tip, the tip to show, and the
// chrome anchor it points at.
struct Tip {
    const char* event;
    QBToolTip tip;
    const char* anchor;
};

}  // namespace

QBPaintableFeatureViewController::QBPaintableFeatureViewController(QBViewHost& host) : QBFeatureViewController(host)
{
    // The default time source is steady-clock seconds, which never run backwards.
    clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

QBPaintableFeatureViewController::~QBPaintableFeatureViewController()
{
    // Clears the canvas's touch delegate, which setupPainter pointed at this object.
    qbView()->setTouchDelegate(nullptr);
}

double QBPaintableFeatureViewController::now() const
{
    // With no clock, time stands still at 0, so strokes add nothing to paintingTime_.
    return clock ? clock() : 0.0;
}

std::shared_ptr<QBTexture> QBPaintableFeatureViewController::initialPainterSourceTexture()
{
    return QBGlobalState::currentState()->workingTexture;
}

double QBPaintableFeatureViewController::initialPainterSize()
{
    // E.g. a 40-point finger gives 80 points on a tablet-idiom device and 40 points elsewhere.
    return fingerSize() * (QBDevice::currentDevice().isPadIdiom() ? 2 : 1);
}

double QBPaintableFeatureViewController::initialEraserSize()
{
    return initialPainterSize();
}

std::shared_ptr<QBTexture> QBPaintableFeatureViewController::alphaTexture() const
{
    // Null while no painter exists.
    return alphaPainter_ ? alphaPainter_->texture() : nullptr;
}

GLuint QBPaintableFeatureViewController::alphaTextureGLName() const
{
    return alphaPainter_ ? alphaPainter_->glName() : 0;
}

std::vector<std::shared_ptr<QBTexture>> QBPaintableFeatureViewController::cachedTextures()
{
    // Only the mask is reported, and nothing is reported while there is no mask.
    if (!commonPaintersTexture_)
        return {};
    return {commonPaintersTexture_};
}

// Painter values --------------------------------------------------------------

void QBPaintableFeatureViewController::setPainterSourceTexture(std::shared_ptr<QBTexture> texture)
{
    // The value is stored even without a painter, but setupPainter later overwrites it with
    // initialPainterSourceTexture.
    painterSourceTexture_ = std::move(texture);
    if (alphaPainter_)
        alphaPainter_->setSourceTexture(painterSourceTexture_);
}

void QBPaintableFeatureViewController::setPainterSize(double size)
{
    // The stored value keeps a 0 as given, so painterSize() reports 0; only the painter receives
    // the finger size in its place.
    painterSize_ = size;
    if (alphaPainter_)
        alphaPainter_->setPainterSize(size == 0 ? fingerSize() : size);
}

void QBPaintableFeatureViewController::setEraserSize(double size)
{
    eraserSize_ = size;
    if (alphaPainter_)
        alphaPainter_->setEraserSize(size == 0 ? fingerSize() : size);
}

void QBPaintableFeatureViewController::setPainterIntensity(const QBPainterIntensity& intensity)
{
    painterIntensity_ = clamped(intensity);
    if (alphaPainter_)
        alphaPainter_->setPainterIntensity(painterIntensity_);
}

void QBPaintableFeatureViewController::setEraserIntensity(const QBPainterIntensity& intensity)
{
    eraserIntensity_ = clamped(intensity);
    if (alphaPainter_)
        alphaPainter_->setEraserIntensity(eraserIntensity_);
}

void QBPaintableFeatureViewController::setSigma(double sigma)
{
    // The test is written as !(sigma >= 0) so that NaN is rejected along with negative values; the
    // previous sigma stays.
    if (!(sigma >= 0))
        return;
    sigma_ = sigma;
    if (alphaPainter_)
        alphaPainter_->setSigma(sigma);
}

void QBPaintableFeatureViewController::setMinPainterValue(double value)
{
    minPainterValue_ = value;
    if (alphaPainter_)
        alphaPainter_->setMinValue(value);
}

void QBPaintableFeatureViewController::setMaxPainterValue(double value)
{
    maxPainterValue_ = value;
    if (alphaPainter_)
        alphaPainter_->setMaxValue(value);
}

void QBPaintableFeatureViewController::setUseEdgeAvoidingEraser(bool use)
{
    useEdgeAvoidingEraser_ = use;
    if (alphaPainter_)
        alphaPainter_->setUseEdgeAvoidingEraser(use);
}

void QBPaintableFeatureViewController::setPaintMode(int mode)
{
    // Any value other than erase counts as paint, so the stored mode is always one of the two.
    paintMode_ = mode == QBPainterModeErase ? QBPainterModeErase : QBPainterModePaint;
    if (alphaPainter_)
        alphaPainter_->setMode(paintMode_);
}

// Mask and painter --------------------------------------------------------------

void QBPaintableFeatureViewController::createPainterTexture()
{
    // The old mask is dropped first, so without a working texture the tool ends with no mask, and
    // setupPainter then builds no painter.
    commonPaintersTexture_.reset();
    const auto working = QBGlobalState::currentState()->workingTexture;
    if (!working)
        return;
    QBDevice& device = QBDevice::currentDevice();
    // E.g. if the device's maximum were 16,000,000 pixels, a 3000×2000 picture (6,000,000 pixels,
    // at least the quarter of 4,000,000) gets a 1500×1000 mask; odd sides round down.
    QBSize size = working->size();
    // Large pictures get a mask of half the resolution: the mask is smooth.
    if (size.width * size.height >= device.maxPossibleImageSizeInPixels() * 0.25)
        size = {std::floor(size.width / 2), std::floor(size.height / 2)};
    // The mask uses half floats where the device can write them and bytes otherwise.
    const GLenum precision = device.canWriteHalfFloatTextures() ? QBTexturePrecisionHalfFloat : QBTexturePrecisionByte;
    commonPaintersTexture_ = QBCachedTexture::createAndAllocate(size, precision);
}

void QBPaintableFeatureViewController::setupPainter()
{
    // The previous painter goes first. Without a mask or a content texture the tool stays without
    // a painter, and touchesBegan then ignores every touch.
    alphaPainter_.reset();
    const auto content = contentTextureForQBView();
    if (!commonPaintersTexture_ || !content)
        return;
    qbView()->setTouchDelegate(this);
    // These starting values overwrite anything set earlier; the edge-avoiding flag and the paint
    // mode keep their current values.
    painterSourceTexture_ = initialPainterSourceTexture();
    painterSize_ = initialPainterSize();
    eraserSize_ = initialEraserSize();
    painterIntensity_ = clamped(initialPainterIntensity());
    eraserIntensity_ = clamped(initialEraserIntensity());
    sigma_ = std::max(initialSigma(), 0.0);

    // makePainter reads the fields just assigned, so they must be set before this call; min and
    // max then go through the setters, which store the value and forward it.
    alphaPainter_ = makePainter();
    setMinPainterValue(initialMinPainterValue());
    setMaxPainterValue(initialMaxPainterValue());
    setUseEdgeAvoidingEraser(useEdgeAvoidingEraser_);
    alphaPainter_->setMode(paintMode_);
    // Strips queued before this painter existed are discarded.
    pendingTriangleStrips_.clear();
}

std::unique_ptr<QBPainter> QBPaintableFeatureViewController::makePainter()
{
    const auto content = contentTextureForQBView();
    if (!commonPaintersTexture_ || !content)
        return nullptr;
    const double scale = viewHost().viewContentScaleFactor();
    // The painter works in view points: e.g. a content texture of 2048×1536 pixels at scale 2
    // gives 1024×768, and the brush radius floor(2 × 100) is 200.
    const QBSize contentSize {content->width() / scale, content->height() / scale};
    const int radius = static_cast<int>(std::floor(scale * 100));
    // Half strength on the brush circle the user sees, even when strokes lie side by side.
    const auto brush = QBBrush::footprintBrushWithRadius(radius, 1);
    // The same footprint brush serves for painting and erasing, and a size of 0 becomes the finger
    // size here, as it does in the setters.
    auto painter = std::make_unique<QBPainter>(contentSize, painterSourceTexture_, sigma_, *brush, *brush,
        painterSize_ == 0 ? fingerSize() : painterSize_, eraserSize_ == 0 ? fingerSize() : eraserSize_,
        useHighBytePrecision(), commonPaintersTexture_);
    // Every stored value is applied, so a painter made later carries the current settings rather
    // than the starting ones.
    painter->setPainterIntensity(painterIntensity_);
    painter->setEraserIntensity(eraserIntensity_);
    painter->setMinValue(minPainterValue_);
    painter->setMaxValue(maxPainterValue_);
    painter->setUseEdgeAvoidingEraser(useEdgeAvoidingEraser_);
    painter->setMode(paintMode_);
    return painter;
}

std::unique_ptr<QBPainter> QBPaintableFeatureViewController::exchangeAlphaPainter(std::unique_ptr<QBPainter> painter)
{
    // The pointers are swapped rather than assigned: the caller gets back ownership of the painter
    // that was active, and neither painter is destroyed here.
    std::swap(alphaPainter_, painter);
    return painter;
}

void QBPaintableFeatureViewController::reset()
{
    if (alphaPainter_)
        alphaPainter_->reset();
    // Queued strips are dropped as well, so the next frame renders no strip that was painted
    // before the reset.
    pendingTriangleStrips_.clear();
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

// Life cycle --------------------------------------------------------------------

void QBPaintableFeatureViewController::viewWillAppear(bool animated)
{
    // The view is loaded first because setupPainter needs the canvas and its content texture; the
    // mask must exist before the painter that is built on it.
    loadViewIfNeeded();
    createPainterTexture();
    setupPainter();
    preparePaintingEffect();
    QBFeatureViewController::viewWillAppear(animated);
    qbPaintableFeatureViewControllerAfterViewWillAppear(animated);
}

void QBPaintableFeatureViewController::viewDidAppear(bool animated)
{
    auto state = QBGlobalState::currentState();
    // This is read before the base class's viewDidAppear runs, so nothing that call does can
    // change the answer used for the tips below.
    const bool helpShownBefore = state && state->queryEvent(helpShownKey());
    // Painting time restarts on each appearance, so the eraser tip needs three seconds of painting
    // within a single showing.
    paintingTime_ = 0;
    eraserTipDue_ = false;
    QBFeatureViewController::viewDidAppear(animated);
    // Stored slider values (restored into the chrome) are the user's choice;
    // without them the sliders start where the starting values put them, and
    // the tool keeps its own starting size and intensities until the user
    // moves a slider.
    if (const auto size = chrome().sliderValue(kSizeSlider))
        brushSizeChanged(*size);
    else
        setSliderToStartPosition(kSizeSlider, sliderValueForPainterSize(initialPainterSize(), fingerSize()));
    if (const auto strength = chrome().sliderValue(kStrengthSlider))
        brushOpacityChanged(*strength);
    else
        setSliderToStartPosition(kStrengthSlider, initialStrengthSliderValue());
    if (helpShownBefore)
        showNextTip();
    qbPaintableFeatureViewControllerAfterViewDidAppear(animated);
}

void QBPaintableFeatureViewController::viewDidDisappear(bool animated)
{
    // The stroke is closed while the painter still exists, so endStroke reaches it and the
    // after-stroke hook runs before the painter is released below.
    endPainting();
    QBFeatureViewController::viewDidDisappear(animated);
    qbView()->setTouchDelegate(nullptr);
    pendingTriangleStrips_.clear();
    alphaPainter_.reset();
    commonPaintersTexture_.reset();
}

void QBPaintableFeatureViewController::didEnterBackground()
{
    // A stroke under way ends with what it painted; the finger's later
    // moves belong to no stroke.
    endPainting();
    // The painter lets go of its content texture while the application is in the background;
    // willEnterForeground reattaches it.
    if (alphaPainter_)
        alphaPainter_->detachContentTexture();
    QBFeatureViewController::didEnterBackground();
}

void QBPaintableFeatureViewController::willEnterForeground(bool error)
{
    QBFeatureViewController::willEnterForeground(error);
    // Nothing is reattached after an error, while the tool is off screen, or when there is no
    // painter.
    if (error || !isOnScreen() || !alphaPainter_)
        return;
    runSafely([this] {
        if (!alphaPainter_)
            return;
        alphaPainter_->reattachContentTexture();
        // Strips pending when the application left were never rendered.
        pendingTriangleStrips_.clear();
        if (qbViewReady())
            qbView()->setNeedsDisplayContent();
    });
}

QBNavigationMode QBPaintableFeatureViewController::navigationModeForMode(QBFeatureMode mode) const
{
    // In operate mode one finger belongs to the brush, so only two-finger navigation is allowed;
    // every other mode navigates fully.
    return mode == QBFeatureModeOperate ? QBNavigationMode::TwoFingers : QBNavigationMode::Full;
}

// Touches -----------------------------------------------------------------------

QBPoint QBPaintableFeatureViewController::contentPointForViewPoint(QBPoint point) const
{
    // Inverts only the overlay transform's scale and translation, not rotation or shear, and takes
    // a zero scale as 1. E.g. with a = d = 2, tx = 100 and ty = 50, the view point (300, 250)
    // gives the content point (100, 100).
    const QBAffineTransform& t = qbView()->overlayTransform();
    const double a = t.a != 0 ? t.a : 1, d = t.d != 0 ? t.d : 1;
    return {(point.x - t.tx) / a, (point.y - t.ty) / d};
}

void QBPaintableFeatureViewController::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    // A stroke starts only in operate mode, when the tool is not locked, the painter is attached,
    // and exactly one finger is on the canvas; a second finger never starts one.
    if (mode() != QBFeatureModeOperate || locked || !alphaPainter_ || !alphaPainter_->attached()
        || event.touches.size() != 1 || touches.empty())
        return;
    // Any stroke still open is finished first, with its hook and its timing, before the new one
    // begins.
    endPainting();
    const QBPoint location = viewPoint(touches.front());
    featureOperatedInPoint(location);
    lastTouch_ = contentPointForViewPoint(location);
    alphaPainter_->startStrokeWithScale(qbView()->zoomScale());
    minTouchDistance_ = kFirstPaintDistance;
    paintedThisStroke_ = false;
    duringPaint_ = true;
    strokeViewBounds_ = qbView()->bounds();
    strokeStartTime_ = now();
    qbPaintableFeatureViewControllerBeforeStrokeStart();
    setDuringOngoingOperation(true);
    initialTouch_ = location;
}

void QBPaintableFeatureViewController::touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (!duringPaint_ || locked || event.touches.size() != 1 || touches.empty())
        return;
    // A stroke ends when the canvas is resized; this finger's later moves paint nothing because
    // duringPaint_ is now false.
    if (qbView()->bounds() != strokeViewBounds_) {
        endPainting();
        return;
    }
    const QBPoint location = viewPoint(touches.front());
    featureOperatedInPoint(location);
    const QBPoint point = contentPointForViewPoint(location);
    // Distances are measured in content units and scaled by the zoom to compare them in screen
    // points. At zoom 2, a 6-unit move is 12 points and clears the first threshold of 10; after
    // that, any move over 1 point paints.
    if (distance(point, lastTouch_) * qbView()->zoomScale() > minTouchDistance_)
        paintSegmentTo(point);
    // This is measured in view points from where the touch began, not from the last painted point;
    // the None mode lasts until endPainting restores navigation.
    if (distance(location, initialTouch_) > kStopNavigationDistance)
        qbView()->setNavigationMode(QBNavigationMode::None);
}

void QBPaintableFeatureViewController::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (duringPaint_ && !locked && event.touches.size() == 1 && !touches.empty()
        && qbView()->bounds() == strokeViewBounds_) {
        // A tap, or a stroke that stayed within the first distance, paints
        // from its start to here; a longer one paints its last stretch.
        const QBPoint point = contentPointForViewPoint(viewPoint(touches.front()));
        // Once something has been painted, an end at exactly the last painted point adds no
        // duplicate segment.
        if (!paintedThisStroke_ || distance(point, lastTouch_) > 0)
            paintSegmentTo(point);
    }
    // Ending shares the cancel path, which decides from the touches still active whether the
    // stroke ends.
    touchesCancelled(touches, event);
}

void QBPaintableFeatureViewController::touchesCancelled(const std::vector<QBTouch>&, const QBTouchEvent& event)
{
    const QBTouch* remaining = nullptr;
    size_t active = 0;
    // With exactly one touch still active during a stroke, that finger carries the stroke on from
    // its own position, and lastTouch_ jumps there without painting the gap. With none active the
    // stroke ends; with two or more, nothing changes.
    for (const QBTouch& touch : event.touches)
        if (touch.isActive()) {
            remaining = &touch;
            ++active;
        }
    if (active == 1 && duringPaint_)
        lastTouch_ = contentPointForViewPoint(viewPoint(*remaining));
    else if (active == 0)
        endPainting();
}

void QBPaintableFeatureViewController::helpWillAppear(double duration)
{
    endPainting();
    QBFeatureViewController::helpWillAppear(duration);
}

void QBPaintableFeatureViewController::paintSegmentTo(QBPoint point)
{
    if (!alphaPainter_)
        return;
    std::vector<QBPoint> strip;
    const QBRect rect = alphaPainter_->paintFrom(lastTouch_, point, &strip);
    lastTouch_ = point;
    // After the first segment the threshold drops to 1 point, so the stroke follows the finger
    // closely.
    minTouchDistance_ = kNextPaintDistance;
    paintedThisStroke_ = true;
    if (!strip.empty())
        pendingTriangleStrips_.push_back(std::move(strip));
    // An empty rectangle means nothing was touched, so there is no redraw and no change flag.
    if (rect.isEmpty())
        return;
    qbView()->setNeedsDisplayContentInRect(rect);
    // Only painting that touches the content bounds marks the picture as changed; erasing never
    // does.
    if (paintMode() == QBPainterModePaint && !rect.intersection(qbView()->contentBounds()).isEmpty())
        setChanged(true);
}

void QBPaintableFeatureViewController::endPainting()
{
    // Returns at once when no stroke is under way, so each of its several callers (a new touch,
    // background, help, disappearing) may call it.
    if (!duringPaint_)
        return;
    if (alphaPainter_)
        alphaPainter_->endStroke();
    duringPaint_ = false;
    // The duration is clamped at 0, so a clock that steps backwards cannot reduce the total.
    paintingTime_ += std::max(now() - strokeStartTime_, 0.0);
    qbPaintableFeatureViewControllerAfterStrokeFinished();
    setDuringOngoingOperation(false);
    // Restores operate-mode navigation, undoing the None that touchesMoved set after 30 points of
    // travel.
    if (mode() == QBFeatureModeOperate)
        qbView()->setNavigationMode(navigationModeForMode(QBFeatureModeOperate));
    constexpr double kEraserTipAfterSeconds = 3;
    // The eraser tip needs a tool that suggests the eraser, at least 3 seconds of painting in this
    // appearance, and balloons turned on; it is shown only when reportEvent returns true.
    if (suggestsEraser() && paintingTime_ >= kEraserTipAfterSeconds && showPaintableFeatureBalloons()) {
        auto state = QBGlobalState::currentState();
        if (state && state->reportEvent(kEraserSuggested))
            chrome().showTip(QBToolTip::EraserWhereTooStrong, "tool.eraser");
    }
}

std::vector<std::vector<QBPoint>> QBPaintableFeatureViewController::takePendingTriangleStrips()
{
    // std::exchange hands over the list and leaves an empty one behind in a single step.
    return std::exchange(pendingTriangleStrips_, {});
}

QBRect QBPaintableFeatureViewController::pendingTriangleStripsBounds() const
{
    // Starts from the null rectangle so the first point sets the bounds, and each point is added
    // as a zero-size rectangle; with no strips the null rectangle is returned.
    QBRect bounds = QBRect::null();
    for (const auto& strip : pendingTriangleStrips_)
        for (const QBPoint& point : strip)
            bounds = bounds.unionWith({point.x, point.y, 0, 0});
    return bounds;
}

// Tips --------------------------------------------------------------------------

void QBPaintableFeatureViewController::showNextTip()
{
    auto state = QBGlobalState::currentState();
    if (!showPaintableFeatureBalloons() || !state)
        return;
    static const Tip tips[] = {
        {kNavigationSuggested, QBToolTip::TwoFingerNavigation, QBToolControl::kDefaultTool},
        {kZoomingSuggested, QBToolTip::ZoomForControl, QBToolControl::kBottomView},
        {kPaintingSpeedSuggested, QBToolTip::SlowStrokes, QBToolControl::kBottomView},
    };
    // Tips are tried in table order, and at most one is shown per call: the first whose event
    // reportEvent accepts.
    for (const Tip& tip : tips)
        if (state->reportEvent(tip.event)) {
            chrome().showTip(tip.tip, tip.anchor);
            return;
        }
}

// Brush control -------------------------------------------------------------------

double QBPaintableFeatureViewController::painterSizeForSliderValue(double value, double fingerSize)
{
    // A linear map from half a finger at slider 0 to three fingers at slider 1; e.g. 0.4 with a
    // 40-point finger gives (2.5 × 0.4 + 0.5) × 40 = 60 points.
    return (2.5 * value + 0.5) * fingerSize;
}

double QBPaintableFeatureViewController::sliderValueForPainterSize(double size, double fingerSize)
{
    // The inverse of painterSizeForSliderValue, returning 0 for a non-positive finger size; e.g.
    // 60 points with a 40-point finger gives (1.5 − 0.5) / 2.5 = 0.4.
    return fingerSize > 0 ? (size / fingerSize - 0.5) / 2.5 : 0;
}

QBBrushControlSettings QBPaintableFeatureViewController::brushControlSettingsForStrength(double value)
{
    const double r = painterIntensityMaximumRatio();
    // The intensity runs from 0.05 at slider 0 to the ratio r at slider 1, then is raised to the
    // tool's exponent; with r = 0.2, exponent 1 and slider 0.5 it is 0.15 × 0.5 + 0.05 = 0.125.
    const double intensity = std::pow((r - 0.05) * value + 0.05, painterSliderToValueExponent());
    QBBrushControlSettings settings;
    settings.painterIntensity = painterIntensity_;
    // Only nonzero components take the slider's intensity, so channels the tool leaves unpainted
    // stay at 0.
    for (float& component : settings.painterIntensity)
        if (component != 0)
            component = static_cast<float>(intensity);
    // A tool that paints some channels only keeps them; its strength is the
    // slider's intensity whichever channel it paints.
    const double a = settings.painterIntensity[0] != 0 ? settings.painterIntensity[0] : intensity;
    // With the numbers above, 0.125 / 0.2 gives a maximum value of 0.625, capped at 1; a
    // non-positive ratio leaves the maximum at 1.
    settings.maxPainterValue = r > 0 ? std::min(a / r, 1.0) : 1.0;
    // Every eraser component is that maximum raised to the eraser exponent; 0.625 to the power 3.5
    // is about 0.19.
    settings.eraserIntensity.fill(static_cast<float>(std::pow(settings.maxPainterValue, eraserMaxAlphaExponent())));
    // The current painter size is carried over, so applying these settings keeps the brush size
    // and sets the eraser size to match it.
    settings.brushSize = painterSize_;
    return settings;
}

double QBPaintableFeatureViewController::strengthSliderValueForIntensity(double intensity)
{
    const double r = painterIntensityMaximumRatio();
    // Undoes the linear part of the strength curve, so r = 0.2 and intensity 0.125 give 0.5; when
    // r is 0.05 it returns 0 rather than dividing by zero.
    return r != 0.05 ? (intensity - 0.05) / (r - 0.05) : 0;
}

double QBPaintableFeatureViewController::initialStrengthSliderValue()
{
    // The slider starts where the intensity is r / 1.64; with r = 0.2 that is about 0.122, which
    // puts the slider at about 0.48.
    return strengthSliderValueForIntensity(painterIntensityMaximumRatio() / 1.64);
}

void QBPaintableFeatureViewController::applyBrushControlSettings(const QBBrushControlSettings& settings)
{
    // The values go through the virtual setters, so a subclass's routing applies, and the painter
    // and the eraser receive the same size.
    setPainterIntensity(settings.painterIntensity);
    setEraserIntensity(settings.eraserIntensity);
    setMaxPainterValue(settings.maxPainterValue);
    setPainterSize(settings.brushSize);
    setEraserSize(settings.brushSize);
}

void QBPaintableFeatureViewController::brushSizeChanged(double value)
{
    QBFeatureViewController::brushSizeChanged(value);
    sliderChosen(kSizeSlider);
    // The size is read back through brushSize() after the base class has stored it, rather than
    // taken from the argument.
    const double size = painterSizeForSliderValue(brushSize(), fingerSize());
    setPainterSize(size);
    setEraserSize(size);
}

void QBPaintableFeatureViewController::brushOpacityChanged(double value)
{
    QBFeatureViewController::brushOpacityChanged(value);
    sliderChosen(kStrengthSlider);
    // Strength is likewise read back through brushOpacity() after the base class call.
    applyBrushControlSettings(brushControlSettingsForStrength(brushOpacity()));
}
