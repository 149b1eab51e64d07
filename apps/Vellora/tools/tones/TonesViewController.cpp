/*
 * Drives the Tones tool on top of the kit's multi-brush controller. Strokes paint a mask in the
 * current colour. When the base resets a layer, the stroked mask is baked through TonesRenderer
 * into the coarse tone that the effect program samples. The colour comes from the palette strip,
 * from the colour-picker pop-over, or from a sampled photo pixel found by long press, pan or tap.
 * The renderer is created lazily in shaderTextures and dropped whenever the view appears or
 * disappears. Which recognizers are enabled depends on both the feature mode and recognizers_.
 * Opening the pop-over hides the brush control and records whether it should come back.
 */
#include "apps/Vellora/tools/tones/TonesViewController.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/input/QBLongPressGestureRecognizer.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/input/QBTapGestureRecognizer.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/texture/QBTexture.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/tones/TonesPalette.h"
#include "apps/Vellora/tools/tones/TonesRenderer.h"
#include "apps/Vellora/tools/tones/TonesShaders.h"

#include <cmath>

namespace {

// Below this a pixel is the picture's transparent border, not a colour.
constexpr float kTransparent = 0.5f / 255;

}  // namespace

// The buttons are set here because the chrome reads the lists when it is made; the starting colour
// is the palette's default tag.
TonesViewController::TonesViewController(QBViewHost& host) : QBMultiBrushFeatureViewController(host)
{
    // The chrome builds the buttons from these lists when it is made.
    toolButtons = {kBrushButton, kEraseButton, kPickerButton, kColorButton};
    mutexToolButtons = toolButtons;
    currentColor_ = TonesPalette::colors().colorForTag(ColorInfo::defaultColorTag);
}

TonesViewController::~TonesViewController() = default;

// Hooks -----------------------------------------------------------------------------

std::string TonesViewController::name() const
{
    // The name and help page come from the tool table, so they match the entry the table test
    // checks.
    return VelloraToolTable::entry(VelloraFeatureTones).title;
}

std::string TonesViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureTones).helpPage;
}

std::string TonesViewController::fragmentShaderSource()
{
    return TonesFeatureShaderFsh::source();
}

std::vector<std::string> TonesViewController::shaderTextureUniforms()
{
    return TonesFeatureShaderFsh::samplers();
}

std::vector<std::string> TonesViewController::shaderOtherUniforms()
{
    return TonesFeatureShaderFsh::uniforms();
}

std::map<std::string, std::shared_ptr<QBTexture>> TonesViewController::shaderTextures()
{
    // The renderer is created on the first call after each appearance, from the session's coarse
    // copy; without that copy the tool cannot work and an internal inconsistency is raised.
    if (!renderer_) {
        auto coarse = VelloraState::currentState()->coarseSmoothWorkingTexture;
        if (!coarse)
            QBRaiseInternalInconsistency("initalCoarseSmoothImage must be set during tones initialization");
        renderer_ = std::make_unique<TonesRenderer>(std::move(coarse));
    }
    using Program = TonesFeatureShaderFsh;
    // Keys are the effect program's four samplers; the two coarse entries always come from the
    // same renderer.
    return {{Program::initialImage(), initialTexture()}, {Program::alphaChannel(), alphaTexture()},
        {Program::initialCoarseSmoothImage(), renderer_->initialCoarseSmoothImage()},
        {Program::currentCoarseSmoothImage(), renderer_->currentCoarseSmoothImage()}};
}

std::shared_ptr<QBTexture> TonesViewController::initialPainterSourceTexture()
{
    // The brush stops at the edges of the coarse tone, not at every pore.
    return VelloraState::currentState()->coarseSmoothWorkingTexture;
}

double TonesViewController::initialPainterSize()
{
    QBDevice& device = QBDevice::currentDevice();
    // On a phone the brush is one finger wide; on other devices the base's default size is used.
    return device.isPhoneIdiom() ? device.fingerSizeOnDevice() : QBMultiBrushFeatureViewController::initialPainterSize();
}

std::vector<std::shared_ptr<QBTexture>> TonesViewController::cachedTextures()
{
    auto textures = QBMultiBrushFeatureViewController::cachedTextures();
    // The baked coarse tone is added only once the renderer exists; before that the base's list is
    // returned unchanged.
    if (renderer_)
        textures.push_back(renderer_->currentCoarseSmoothImage());
    return textures;
}

// Life cycle --------------------------------------------------------------------------

void TonesViewController::viewDidLoad()
{
    // The base runs first and sets its own buttons; this then replaces them with the tool's four.
    QBMultiBrushFeatureViewController::viewDidLoad();
    // The base lists its own three; the chrome is built from this list after loading.
    toolButtons = {kBrushButton, kEraseButton, kPickerButton, kColorButton};
    mutexToolButtons = toolButtons;
    // The long press and the tap both wait for the navigator's double tap to fail, so a double tap
    // does not also pick a colour.
    QBGestureRecognizer& doubleTap = qbView()->navigator().doubleTapRecognizer();
    longPress_ = std::make_shared<QBLongPressGestureRecognizer>();
    longPress_->requireToFail(doubleTap);
    // The action acts only at Began, so a held press samples once.
    longPress_->addAction([this](QBGestureRecognizer& recognizer) {
        if (recognizer.state() == QBGestureState::Began)
            longPressAt(contentPointForViewPoint({recognizer.location().x, recognizer.location().y}));
    });
    pan_ = std::make_shared<QBPanGestureRecognizer>();
    // Picking follows one finger; a second touch does not drive the pan.
    pan_->setMaximumNumberOfTouches(1);
    pan_->addAction([this](QBGestureRecognizer& recognizer) {
        const QBGestureState state = recognizer.state();
        // The pan picks on every move and marks only the Ended update as final, so the pop-over's
        // picker is updated once, at the end of the drag.
        if (state == QBGestureState::Began || state == QBGestureState::Changed || state == QBGestureState::Ended)
            pickAt(contentPointForViewPoint({recognizer.location().x, recognizer.location().y}),
                state == QBGestureState::Ended);
    });
    tap_ = std::make_shared<QBTapGestureRecognizer>();
    tap_->requireToFail(doubleTap);
    tap_->addAction([this](QBGestureRecognizer& recognizer) {
        if (recognizer.state() == QBGestureStateRecognized)
            pickAt(contentPointForViewPoint({recognizer.location().x, recognizer.location().y}), true);
    });
    // After registering, applyRecognizers sets which recognizers are enabled for the current mode.
    addFeatureGestureRecognizer(longPress_);
    addFeatureGestureRecognizer(pan_);
    addFeatureGestureRecognizer(tap_);
    applyRecognizers();
    setupChrome();
}

void TonesViewController::chromeAttached()
{
    QBMultiBrushFeatureViewController::chromeAttached();
    setupChrome();
}

void TonesViewController::setupChrome()
{
    const ColorInfo& palette = TonesPalette::colors();
    const bool tablet = QBDevice::currentDevice().isPadIdiom();
    std::vector<QBImageButtonInfo> buttons;
    // One strip button per palette tag, with wider spacing on a tablet (9 and 17) than on a phone
    // (4 and 12).
    for (unsigned tag = 0; tag < palette.count(); ++tag) {
        QBImageButtonInfo button;
        button.icon = palette.iconForTag(tag);
        button.accessibleName = TonesPalette::spokenName(tag);
        button.horizontalSpacing = tablet ? 9 : 4;
        button.firstButtonHorizontalSpacing = tablet ? 17 : 12;
        buttons.push_back(std::move(button));
    }
    chrome().setImageButtonStrip(kPaletteStrip, buttons);
    // The strip is visible only while the pop-over is open.
    chrome().setControlHidden(kPaletteStrip, !popoverShown_);
    chrome().selectImageButton(kPaletteStrip, currentTag_);
    chrome().setColorPickerShown(kColorPicker, popoverShown_);
    chrome().setColorPickerColor(kColorPicker, currentColor_, false);
    chrome().setControlColor(kColorButton, currentColor_);
}

void TonesViewController::viewWillAppear(bool animated)
{
    // Dropping the renderer makes the next shaderTextures call rebuild it from the session's
    // current coarse copy, so no baked tone from an earlier visit survives.
    renderer_.reset();
    popoverShown_ = false;
    picking_ = false;
    QBMultiBrushFeatureViewController::viewWillAppear(animated);
    // Every visit starts on the default palette colour with the brush selected.
    setupBrushForTag(ColorInfo::defaultColorTag);
    chrome().setColorPickerColor(kColorPicker, currentColor_, false);
    selectToolButton(kBrushButton);
    setRecognizers(Recognizers::LongPress);
}

void TonesViewController::viewDidAppear(bool animated)
{
    // Asked before the base runs: on the very first visit the base opens the
    // help and records it, and the tip waits for the next visit.
    auto state = VelloraState::currentState();
    // Read before the base runs, because the base may record the help as shown during this same
    // call.
    const bool helpShownBefore = state && state->queryEvent(helpShownKey());
    QBMultiBrushFeatureViewController::viewDidAppear(animated);
    // The tip needs both the help seen on an earlier visit and a true result from reportEvent for
    // the suggestion key.
    if (helpShownBefore && state->reportEvent(kLongPressSuggested))
        chrome().showTip(QBToolTip::TonesLongPressToPick, QBToolControl::kBottomView);
}

void TonesViewController::viewDidDisappear(bool animated)
{
    QBMultiBrushFeatureViewController::viewDidDisappear(animated);
    setPopoverShown(false);
    // Dropped after the base has finished disappearing, so nothing the base does in that call
    // finds the renderer gone.
    renderer_.reset();
}

// Layers ------------------------------------------------------------------------------

void TonesViewController::qbMultiBrushFeatureViewControllerWillResetLayer()
{
    QBPainter* active = alphaPainter();
    // A layer with no strokes changes nothing: its mask is empty.
    if (!renderer_ || !active || active->strokes().empty())
        return;
    // The paint mode at reset time decides whether the mask pulls the tone towards the colour or
    // back towards the initial tone.
    if (paintMode() == QBPainterModeErase)
        renderer_->bakeEraserLayer(alphaTexture());
    else
        renderer_->bakeBrushLayer(alphaTexture(), currentColor_);
}

void TonesViewController::qbBrushAndEraseFeatureViewControllerWillDrawEffect(QBTextureShader& shader)
{
    // Called before each effect draw, so the preview always shows the current colour.
    TonesRenderer::setBrushColor(shader, currentColor_);
}

// Colours -----------------------------------------------------------------------------

void TonesViewController::setCurrentColor(QBColor color)
{
    // Alpha is forced to 1 whatever the source colour holds.
    currentColor_ = {color.red, color.green, color.blue, 1};
    chrome().setControlColor(kColorButton, currentColor_);
}

void TonesViewController::setupBrushForTag(unsigned tag)
{
    const ColorInfo& palette = TonesPalette::colors();
    // An out-of-range tag falls back to the default tag, e.g. tag 40 of a 28-colour palette.
    currentTag_ = static_cast<int>(tag < palette.count() ? tag : ColorInfo::defaultColorTag);
    setCurrentColor(palette.colorForTag(static_cast<unsigned>(currentTag_)));
}

void TonesViewController::updateColorPickerWithCurrentColorAfterSnapshot()
{
    // Setting the flag means a following picker drag will not take a second snapshot before a new
    // stroke.
    tookSnapshotForPicker_ = true;
    chrome().setColorPickerColor(kColorPicker, currentColor_, popoverShown_);
}

void TonesViewController::imageButtonPressed(const std::string& strip, int tag)
{
    // Only the palette strip and valid tags change the colour; anything else is ignored.
    if (strip != kPaletteStrip || tag < 0 || static_cast<unsigned>(tag) >= TonesPalette::colors().count())
        return;
    // The layer painted so far keeps the colour it was painted with.
    snapshotAndReset();
    setupBrushForTag(static_cast<unsigned>(tag));
    updateColorPickerWithCurrentColorAfterSnapshot();
    chrome().selectImageButton(kPaletteStrip, currentTag_);
}

void TonesViewController::colorPickerChanged(const std::string& picker, QBColor color)
{
    if (picker != kColorPicker || !color.isValid())
        return;
    // One snapshot for a whole drag in the picker; a new stroke re-arms it.
    if (!tookSnapshotForPicker_) {
        tookSnapshotForPicker_ = true;
        snapshotAndReset();
    }
    // -1 marks "no palette entry", and the strip shows no button selected.
    currentTag_ = -1;
    chrome().selectImageButton(kPaletteStrip, -1);
    setCurrentColor(color);
}

bool TonesViewController::insideContent(QBPoint point) const
{
    const QBRect bounds = qbView()->contentBounds();
    // isfinite also rejects NaN; the bounds are half-open, so a point on the right or bottom edge
    // is outside.
    return std::isfinite(point.x) && std::isfinite(point.y) && point.x >= bounds.x && point.y >= bounds.y
        && point.x < bounds.maxX() && point.y < bounds.maxY();
}

QBPoint TonesViewController::texelForContentPoint(QBPoint point)
{
    const QBSize content = qbView()->contentSize();
    const auto& picture = currentTexture();
    // One scale for both axes, from the widths in texture pixels per content point. For example, a
    // picture 256 wide in content 128 wide gives scale 2, so the point (10.7, 3.2) becomes texel
    // (21, 6). With no picture or zero width the scale is 1.
    const double scale = content.width > 0 && picture ? picture->width() / content.width : 1;
    return {std::floor(point.x * scale), std::floor(point.y * scale)};
}

bool TonesViewController::setColorFromLocation(QBPoint point)
{
    if (!qbView() || !insideContent(point) || !currentTexture())
        return false;
    const QBPoint texel = texelForContentPoint(point);
    const auto& picture = currentTexture();
    // Checked again after scaling, since scaling can land a point inside the content on a texel
    // past the picture's last row or column.
    if (texel.x < 0 || texel.y < 0 || texel.x >= picture->width() || texel.y >= picture->height())
        return false;
    const cv::Vec4f value = picture->pixelValueAtX(static_cast<float>(texel.x), static_cast<float>(texel.y));
    // A transparent border holds no colour of the photograph.
    if (!(value[3] >= kTransparent))
        return false;
    setCurrentColor({value[0], value[1], value[2], 1});
    return true;
}

void TonesViewController::longPressAt(QBPoint point)
{
    // The snapshot comes first so the painted layer keeps the old colour. If sampling fails, the
    // colour stays the same, but the picker is still refreshed and paint mode is restored.
    snapshotAndReset();
    setColorFromLocation(point);
    updateColorPickerWithCurrentColorAfterSnapshot();
    setPaintMode(QBPainterModePaint);
}

void TonesViewController::pickAt(QBPoint point, bool final)
{
    // Points outside the content are ignored and, on a final update, the picker is left untouched.
    if (!insideContent(point))
        return;
    // Picking mode paints nothing (its layer was baked when it began), so
    // the colour changes without a snapshot.
    if (setColorFromLocation(point)) {
        // The palette selection is cleared only when a colour was actually read.
        currentTag_ = -1;
        chrome().selectImageButton(kPaletteStrip, -1);
    }
    // Only the last update of a pick refreshes the picker and arms the snapshot flag.
    if (final)
        updateColorPickerWithCurrentColorAfterSnapshot();
}

// Buttons and modes ----------------------------------------------------------------------

void TonesViewController::toolButtonPressed(const std::string& name)
{
    // Names that match no button are ignored.
    if (name == kBrushButton)
        useBrush();
    else if (name == kEraseButton)
        useEraser();
    else if (name == kPickerButton)
        usePicker();
    else if (name == kColorButton)
        colorButtonPressed();
}

void TonesViewController::useBrush()
{
    setPopoverShown(false);
    useBrushToolButton();
    picking_ = false;
    // The brush resets intensity and sigma to the tool's constants, undoing anything the picker or
    // eraser left behind.
    setPainterIntensity(kBrushIntensity);
    setSigma(kBrushSigma);
    setRecognizers(Recognizers::LongPress);
}

void TonesViewController::usePicker()
{
    setPopoverShown(false);
    // Pressing the picker again while already picking does nothing, so it takes no second
    // snapshot.
    if (selectedToolButtons().count(kPickerButton) && picking_)
        return;
    useSecondaryBrushToolButton();
    picking_ = true;
    setRecognizers(Recognizers::Picking);
    // The snapshot bakes the layer painted so far when picking begins; pickAt relies on that to
    // change the colour without one.
    snapshotAndReset();
}

void TonesViewController::useEraser()
{
    setPopoverShown(false);
    useEraserToolButton();
    picking_ = false;
    // In eraser mode no recognizer runs, so a long press cannot change the colour.
    setRecognizers(Recognizers::None);
}

void TonesViewController::brushControlPressed()
{
    // Cleared first so that closing the pop-over in useBrush or usePicker does not reopen the
    // brush control.
    shouldReopenBrushControlView_ = false;
    QBMultiBrushFeatureViewController::brushControlPressed();
    // A tool in eraser mode goes back to the brush.
    if (picking_)
        usePicker();
    else
        useBrush();
}

void TonesViewController::setFeatureModePaint()
{
    setPaintMode(QBPainterModePaint);
    setMode(QBFeatureModeOperate);
}

void TonesViewController::setFeatureModeErase()
{
    setPaintMode(QBPainterModeErase);
    setMode(QBFeatureModeOperate);
}

void TonesViewController::helpWillAppear(double duration)
{
    QBMultiBrushFeatureViewController::helpWillAppear(duration);
    chrome().setControlColor(kColorButton, std::nullopt);
}

void TonesViewController::helpDidDisappear(double duration)
{
    QBMultiBrushFeatureViewController::helpDidDisappear(duration);
    chrome().setControlColor(kColorButton, currentColor_);
}

void TonesViewController::colorButtonPressed()
{
    // A second press on the colour button closes the pop-over and goes back to the brush.
    if (popoverShown_) {
        useBrush();
        return;
    }
    setMode(QBFeatureModeOperate);
    selectToolButton(kColorButton);
    picking_ = false;
    setRecognizers(Recognizers::LongPress);
    setPopoverShown(true);
}

void TonesViewController::setPopoverShown(bool shown)
{
    // Repeated calls with the same value change nothing, so callers may close the pop-over freely.
    if (shown == popoverShown_)
        return;
    popoverShown_ = shown;
    // The brush control floats where the pop-over does: it makes way while
    // the pop-over is open and comes back after.
    if (shown) {
        // The base's brushControlPressed is called here only while the control is shown, to hide
        // it, and in the other branch only while it is hidden, to bring it back.
        shouldReopenBrushControlView_ = brushControlShown();
        if (shouldReopenBrushControlView_)
            QBMultiBrushFeatureViewController::brushControlPressed();
    } else if (shouldReopenBrushControlView_) {
        shouldReopenBrushControlView_ = false;
        if (!brushControlShown())
            QBMultiBrushFeatureViewController::brushControlPressed();
    }
    chrome().setControlHidden(kPaletteStrip, !shown);
    if (shown) {
        chrome().selectImageButton(kPaletteStrip, currentTag_);
        chrome().setColorPickerColor(kColorPicker, currentColor_, false);
    }
    chrome().setColorPickerShown(kColorPicker, shown);
    chrome().setControlSelected(kColorButton, shown);
}

void TonesViewController::forwardTouchUpInside()
{
    QBMultiBrushFeatureViewController::forwardTouchUpInside();
    setPopoverShown(false);
}

void TonesViewController::backwardTouchUpInside()
{
    QBMultiBrushFeatureViewController::backwardTouchUpInside();
    setPopoverShown(false);
}

void TonesViewController::modeTouchUpInside()
{
    // The pop-over closes before the mode changes; the recognizers are then reapplied because they
    // depend on the new mode.
    setPopoverShown(false);
    QBMultiBrushFeatureViewController::modeTouchUpInside();
    applyRecognizers();
}

void TonesViewController::setRecognizers(Recognizers recognizers)
{
    recognizers_ = recognizers;
    applyRecognizers();
}

void TonesViewController::applyRecognizers()
{
    if (!longPress_)
        return;
    // Outside operate mode all three are disabled. The long press runs in both the long-press and
    // picking states, while pan and tap run only while picking.
    const bool operate = mode() == QBFeatureModeOperate;
    longPress_->setEnabled(operate && recognizers_ != Recognizers::None);
    pan_->setEnabled(operate && recognizers_ == Recognizers::Picking);
    tap_->setEnabled(operate && recognizers_ == Recognizers::Picking);
}

// Touches --------------------------------------------------------------------------------

void TonesViewController::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    // While the pop-over is open or while picking, touches start no stroke.
    if (popoverShown_ || picking_)
        return;
    // Each new stroke re-arms the one-snapshot-per-drag rule of colorPickerChanged.
    tookSnapshotForPicker_ = false;
    QBMultiBrushFeatureViewController::touchesBegan(touches, event);
}

void TonesViewController::touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    // A touch ending while the pop-over is open closes it and returns to the brush, instead of
    // ending a stroke.
    if (popoverShown_) {
        useBrush();
        return;
    }
    QBMultiBrushFeatureViewController::touchesEnded(touches, event);
}
