/*
 * Runs the Filters tool: a paintable canvas that shows the picture through a PostProcessingEffect
 * look built from a paper, a lighting curve, a lens and a texture, each chosen from a strip. The
 * picture goes from the session's working texture into baseTexture_ (a private clone unless Apply
 * is disabled), then into workingTextureWithLens_, which contentTexturedRect_ draws through the
 * look into the canvas. During a strength drag, screenTexturedRect_ instead draws each frame
 * straight to the screen. The in-tool Apply snapshots the canvas back into both textures and
 * resets every choice, so looks stack up; accepting renders the content once more and reports
 * every look that was kept. prepareAuxilaryTextures must run before setupWithView, because
 * rebuildTexturedRects needs workingTextureWithLens_, and most methods do nothing while effect_ is
 * null.
 */
#include "apps/Vellora/tools/filters/FiltersViewController.h"

#include "apps/Vellora/strings/VelloraStrings.h"
#include "apps/Vellora/tools/filters/FiltersControls.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/filters/FiltersShaders.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBView.h"

#include <algorithm>
#include <cmath>

using namespace FiltersControls;

namespace {

// The panel's buttons: its strip, tagged by PanelButton.
std::vector<QBImageButtonInfo> panelButtons()
{
    // Builds four buttons in this order: wipe, apply, wipe all, apply all. The icon list and the
    // label list are matched by position.
    return QBImageButtonInfoCollection::withIcons(
        {"filters-wipe-button.png", "filters-apply-button.png", "filters-clear-button.png", "filters-fill-button.png"},
        {N_("Wipe"), N_("Apply"), N_("Wipe All"), N_("Apply All")}, PostProcessingEffect::kImageButtonSpacing);
}

}  // namespace

FiltersViewController::FiltersViewController(QBViewHost& host) : QBPaintableFeatureViewController(host)
{
    // viewDidLoad assigns this same list again after the base class's own viewDidLoad has run.
    toolButtons = {kPaperButton, kLightingButton, kLensButton, kTextureButton, kLocalEditingOpenButton, kApplyButton};
    // By default events go to QBTrackEvent. The member can be replaced or cleared, and
    // logAppliedFiltersEvents reports nothing while it is empty.
    trackEvent = [](const std::string& category, const std::string& action, const std::string& label, long value) {
        QBTrackEvent(category, action, label, value);
    };
}

FiltersViewController::~FiltersViewController() = default;

// Hooks -----------------------------------------------------------------------------

std::string FiltersViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureFilters).title;
}

std::string FiltersViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureFilters).helpPage;
}

std::shared_ptr<QBTexture> FiltersViewController::initialPainterSourceTexture()
{
    auto state = VelloraState::currentState();
    // Prefers the session's fine smoothed copy when there is one, and falls back to the working
    // picture.
    return state->fineSmoothWorkingTexture ? state->fineSmoothWorkingTexture : state->workingTexture;
}

std::vector<std::shared_ptr<QBTexture>> FiltersViewController::cachedTextures()
{
    // Adds to the base class's list. When Apply is disabled, baseTexture_ is the session's own
    // working texture and is not added here.
    auto textures = QBPaintableFeatureViewController::cachedTextures();
    // The base picture holds every look kept by the in-tool Apply: it must
    // come back from the background as it went.
    if (baseTexture_ && !shouldDisableApply())
        textures.push_back(baseTexture_);
    return textures;
}

std::shared_ptr<QBTexture> FiltersViewController::contentTextureForOverride()
{
    // Checks in order: the preview frozen during a rotation, then the lensed picture while a
    // strength drag is running, and otherwise whatever the base class shows.
    if (processedTexture_)
        return processedTexture_;
    if (duringEffectChange_ && workingTextureWithLens_)
        return workingTextureWithLens_;
    return QBPaintableFeatureViewController::contentTextureForOverride();
}

bool FiltersViewController::shouldDisableApply() const
{
    // Without a delegate this returns false, so Apply is enabled.
    return filtersDelegate && filtersDelegate->disableApplyInFiltersViewController();
}

bool FiltersViewController::isEditableFilterApplied() const
{
    // The lens is not counted, so local editing opens only for a paper, lighting or texture other
    // than Original.
    return effect_ && (effect_->toning() != 0 || effect_->curve() != 0 || effect_->texture() != 0);
}

unsigned FiltersViewController::choiceOf(Category category) const
{
    // With no effect, every category reads as row 0, Original.
    if (!effect_)
        return 0;
    switch (category) {
    case kPaper: return effect_->toning();
    case kLighting: return effect_->curve();
    case kLens: return effect_->lens();
    case kTexture: return effect_->texture();
    default: return 0;
    }
}

double FiltersViewController::opacityOf(Category category) const
{
    // For paper, lighting and texture this expects effect_ to exist. The lens, or any other value,
    // returns the current effectIntensity_ without touching effect_.
    switch (category) {
    case kPaper: return effect_->gradient0Opacity();
    case kLighting: return effect_->gradient1Opacity();
    case kTexture: return effect_->textureOpacity();
    default: return effectIntensity_;
    }
}

std::string FiltersViewController::descriptionOf(Category category) const
{
    // The row's English description is translated through _, matching the N_ marking in the
    // catalogue.
    const unsigned row = choiceOf(category);
    switch (category) {
    case kPaper: return _(effect_->toneDescription(row).c_str());
    case kLighting: return _(effect_->curveDescription(row).c_str());
    case kTexture: return _(effect_->textureDescription(row).c_str());
    default: return {};
    }
}

// Life cycle --------------------------------------------------------------------------

void FiltersViewController::viewDidLoad()
{
    QBPaintableFeatureViewController::viewDidLoad();
    toolButtons = {kPaperButton, kLightingButton, kLensButton, kTextureButton, kLocalEditingOpenButton, kApplyButton};
    mutexToolButtons.clear();
    prepareAuxilaryTextures();
    setMode(QBFeatureModeOperate);
    setupWithView();
    setUseEdgeAvoidingEraser(true);
    // Neither the brush nor the eraser is active at the start.
    activeEditingTool_ = lastEditingTool_ = kNoEditingTool;
    painterActiveAfterClear_ = true;
    painterTrivial_ = true;
    openButtonTitle_ = _("Wipe");

    pan_ = std::make_shared<QBPanGestureRecognizer>();
    // Limited to one finger, so a two-finger gesture never counts as a strength drag.
    pan_->setMaximumNumberOfTouches(1);
    pan_->addAction([this](QBGestureRecognizer& recognizer) {
        auto& pan = static_cast<QBPanGestureRecognizer&>(recognizer);
        switch (pan.state()) {
        case QBGestureState::Began:
            lastPanTranslation_ = 0;
            strengthDragBegan();
            break;
        case QBGestureState::Changed: {
            // The translation counts from the start: the step is what came since.
            const double x = pan.translation().x;
            // For example, translations of 10 and then 25 give steps of 10 and 15, each of which
            // setEffectIntensity scales by kStrengthPerPoint.
            strengthDragChanged(x - lastPanTranslation_);
            lastPanTranslation_ = x;
            break;
        }
        // Every other state ends the drag, including the cancel that
        // didRotateFromInterfaceOrientation causes by disabling and re-enabling the recogniser.
        default:
            strengthDragEnded();
            break;
        }
    });
    addFeatureGestureRecognizer(pan_);
    setupChrome();
}

void FiltersViewController::prepareAuxilaryTextures()
{
    auto state = VelloraState::currentState();
    // With no working picture, neither texture is made, and rebuildTexturedRects then clears both
    // rectangles.
    if (!state->workingTexture)
        return;
    // The base is the tool's own copy: the in-tool Apply writes it, and the
    // session's pictures stay as they are until the tool is accepted.
    baseTexture_ = shouldDisableApply() ? state->workingTexture : std::shared_ptr<QBTexture>(state->workingTexture->clone());
    // A second copy, which later holds the base with the current lens drawn in; it starts as a
    // plain copy of the base.
    workingTextureWithLens_ = baseTexture_->clone();
}

void FiltersViewController::setupWithView()
{
    effect_ = std::make_unique<PostProcessingEffect>();
    rebuildTexturedRects();
}

void FiltersViewController::rebuildTexturedRects()
{
    // Without an effect or a picture, both rectangles are cleared, and the draw methods then
    // return early.
    if (!effect_ || !workingTextureWithLens_) {
        contentTexturedRect_.reset();
        screenTexturedRect_.reset();
        return;
    }
    // The canvas rectangle draws the lensed picture through the look into the content texture.
    contentTexturedRect_ = std::make_unique<QBTexturedRect>(effect_->texturesToBind(workingTextureWithLens_),
        effect_->toneAndCurveShader());
    contentTexturedRect_->setMainTexture(workingTextureWithLens_);
    // The screen rectangle uses the session's shared content texture when there is one, and it is
    // flipped for drawing on screen.
    auto content = VelloraState::currentState()->commonContentTexture;
    if (!content)
        content = workingTextureWithLens_;
    screenTexturedRect_ = std::make_unique<QBTexturedRect>(effect_->texturesToBind(content),
        effect_->toneAndCurveShader());
    screenTexturedRect_->setMainTexture(content);
    screenTexturedRect_->setFlipTexture(true);
}

void FiltersViewController::chromeAttached()
{
    QBPaintableFeatureViewController::chromeAttached();
    setupChrome();
}

void FiltersViewController::setupChrome()
{
    if (!effect_)
        return;
    // Rebuilds the strips from the effect's catalogues, then marks each strip's current choice.
    // Only shownStrip_ stays visible.
    chrome().setImageButtonStrip(kPaperStrip, effect_->photoToningImageButtonInfoCollection());
    chrome().setImageButtonStrip(kLightingStrip, effect_->curveImageButtonInfoCollection());
    chrome().setImageButtonStrip(kLensStrip, effect_->lensImageButtonInfoCollection());
    chrome().setImageButtonStrip(kTextureStrip, effect_->textureImageButtonInfoCollection());
    chrome().setImageButtonStrip(kLocalEditingPanel, panelButtons());
    for (Category category : kCategories) {
        chrome().setControlHidden(stripName(category), shownStrip_ != category);
        chrome().selectImageButton(stripName(category), static_cast<int>(choiceOf(category)));
    }
    chrome().setControlHidden(kLocalEditingPanel, !panelShown_);
    chrome().setControlHidden(kApplyButton, !applyShown_);
    chrome().setControlEnabled(kLocalEditingOpenButton, isEditableFilterApplied());
    chrome().setControlTitle(kLocalEditingOpenButton, openButtonTitle_);
    updateButtonsOnScrollViewEvent();
}

void FiltersViewController::viewWillAppear(bool animated)
{
    QBPaintableFeatureViewController::viewWillAppear(animated);
    if (!effect_)
        return;
    // The painted mask becomes the look's local texture here; viewDidDisappear detaches it again.
    effect_->setGradientsLocalTexture(alphaTexture());
    // With a lens in force, the brush paints from the lensed picture instead of its initial
    // source.
    if (effect_->lens() != 0 && workingTextureWithLens_)
        setPainterSourceTexture(workingTextureWithLens_);
    rebuildTexturedRects();
    if (qbView()) {
        // In local editing, touches go to the delegate and the strength pan is off. The pan also
        // requires operate mode.
        qbView()->setPassTouchEventsToDelegate(localEditingMode_);
        pan_->setEnabled(!localEditingMode_ && mode() == QBFeatureModeOperate);
        if (qbViewReady())
            qbView()->setNeedsDisplayContent();
    }
}

void FiltersViewController::viewDidAppear(bool animated)
{
    QBPaintableFeatureViewController::viewDidAppear(animated);
    // The paper strip is the one shown each time the tool appears.
    showScrollView(kPaper);
}

void FiltersViewController::viewDidDisappear(bool animated)
{
    QBPaintableFeatureViewController::viewDidDisappear(animated);
    if (effect_)
        effect_->setGradientsLocalTexture(nullptr);
}

void FiltersViewController::didEnterBackground()
{
    // The lensed picture is rebuilt on return from the base picture (a
    // cached texture, kept) and the lens in force.
    if (duringEffectChange_)
        strengthDragEnded();
    // The rectangles are dropped before the base class handles the background, and
    // didEnterForeground rebuilds them.
    contentTexturedRect_.reset();
    screenTexturedRect_.reset();
    QBPaintableFeatureViewController::didEnterBackground();
}

void FiltersViewController::didEnterForeground(bool error)
{
    QBPaintableFeatureViewController::didEnterForeground(error);
    // Nothing is rebuilt after a failed restore or while the tool is off screen.
    if (error || !isOnScreen())
        return;
    runSafely([this] {
        if (!baseTexture_ || !effect_)
            return;
        // Replaces the lensed picture with a fresh allocation of the same size and precision as
        // the base.
        workingTextureWithLens_ = QBCachedTexture::createAndAllocate(baseTexture_->size(), baseTexture_->precision());
        // The lens in force: a lens the user was asked about and declined
        // (pendingLens) is not the one to draw again.
        applyLensEffect(effect_->lens());
        effect_->setGradientsLocalTexture(alphaTexture());
        rebuildTexturedRects();
        if (qbViewReady())
            qbView()->setNeedsDisplayContent();
    });
}

void FiltersViewController::willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration)
{
    QBPaintableFeatureViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Counting the rotations in flight keeps the frozen preview until the last of several
    // overlapping rotations ends.
    ++rotations_;
    if (duringEffectChange_ && qbView() && contentTexturedRect_) {
        // The drag's preview is frozen into a picture of its own until the
        // rotations end.
        auto frozen = QBCachedTexture::createAndAllocate(qbView()->contentTexture()->size(), QBTexturePrecisionByte);
        // Renders the look over the lensed picture into the frozen texture;
        // contentTextureForOverride returns that texture before anything else.
        effect_->applyLookOnTexture(frozen, workingTextureWithLens_);
        processedTexture_ = frozen;
    }
    // A lens question that is showing is dismissed by a rotation.
    if (lensQuestionShown_) {
        lensQuestionShown_ = false;
        chrome().dismissQuestion();
    }
}

void FiltersViewController::didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation)
{
    QBPaintableFeatureViewController::didRotateFromInterfaceOrientation(orientation);
    // The guard keeps the count from going negative when a did-rotate arrives without a matching
    // will-rotate.
    if (rotations_ > 0)
        --rotations_;
    if (rotations_ == 0)
        processedTexture_.reset();
    // Disabling a recogniser cancels a drag in progress.
    for (const auto& recognizer : featureGestureRecognizers())
        if (recognizer->isEnabled()) {
            recognizer->setEnabled(false);
            recognizer->setEnabled(true);
        }
    // If the cancelled pan has already ended the drag, strengthDragEnded returns at once, so
    // calling it here changes nothing.
    if (duringEffectChange_)
        strengthDragEnded();
}

// Drawing -----------------------------------------------------------------------------

namespace {

bool contains(const QBRect& outer, const QBRect& inner)
{
    // A null outer rectangle contains nothing, and edges may touch. For example, outer
    // (0,0,100,100) contains (10,10,90,90) because 100 <= 100.
    return !outer.isNull() && inner.x >= outer.x && inner.y >= outer.y && inner.maxX() <= outer.maxX()
        && inner.maxY() <= outer.maxY();
}

}  // namespace

void FiltersViewController::qbViewDrawContentInRect(QBView& view, const QBRect& rect)
{
    if (!contentTexturedRect_ || !effect_)
        return;
    // Textures are bound again on each draw because workingTextureWithLens_ can be replaced, as
    // happens on return from the background.
    contentTexturedRect_->setTextures(effect_->texturesToBind(workingTextureWithLens_));
    contentTexturedRect_->setMainTexture(workingTextureWithLens_);
    contentTexturedRect_->modelviewMatrix = QBMatrix4::identity();
    // The look is written opaquely and replaces the content instead of blending over it.
    glDisable(GL_BLEND);
    const QBRect stripBounds = pendingTriangleStripsBounds();
    // Taking the strips empties the pending list, so the same segments are not drawn twice.
    const auto strips = takePendingTriangleStrips();
    // The strips of the last stroke segments when they cover what is asked;
    // anything else (a whole re-render) takes the rectangle.
    if (!strips.empty() && contains(stripBounds, rect)) {
        for (const auto& strip : strips)
            contentTexturedRect_->drawContentInTriangleStrip(strip, view.contentSize());
    } else {
        contentTexturedRect_->drawContentInRect(rect, view.contentSize());
    }
}

bool FiltersViewController::qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>& texture,
    bool flipped)
{
    // Returning false leaves drawing to the view: when no drag is running, or when the texture is
    // the frozen rotation preview, which already has the look applied.
    if (!duringEffectChange_ || !screenTexturedRect_ || !effect_ || !texture || texture == processedTexture_)
        return false;
    // Every frame of a strength drag goes straight to the screen through the
    // look; the content texture is rendered once, when the drag ends.
    screenTexturedRect_->setTextures(effect_->texturesToBind(texture));
    screenTexturedRect_->setMainTexture(texture);
    // Uses the view's modelview and bounds and the caller's flip, since this draws to the screen
    // and not into the content texture.
    screenTexturedRect_->modelviewMatrix = view.modelview();
    screenTexturedRect_->setFlipTexture(flipped);
    screenTexturedRect_->drawRect(screenTexturedRect_->textureRect(), view.bounds());
    return true;
}

// Puts the look into the content texture at once, for Apply and accepting, which read it before
// any later frame would.
void FiltersViewController::renderContentNow()
{
    if (!qbView() || !qbView()->textureDrawer() || !contentTexturedRect_)
        return;
    QBTextureDrawer& drawer = *qbView()->textureDrawer();
    drawer.beginDraw();
    qbViewDrawContentInRect(*qbView(), qbView()->contentBounds());
    drawer.endDraw();
}

// Strength ----------------------------------------------------------------------------

void FiltersViewController::strengthDragBegan()
{
    // No drag starts for the lens strip, or while the active category is on Original, because
    // there is nothing to strengthen.
    if (!isEditable(activeScrollView_) || choiceOf(activeScrollView_) == 0)
        return;
    duringEffectChange_ = true;
}

void FiltersViewController::strengthDragChanged(double horizontalTranslation)
{
    if (!duringEffectChange_)
        return;
    // For example, from 0.5 a 20-point step adds 20 * kStrengthPerPoint, and setEffectIntensity
    // clamps the sum to the range 0 to 1.
    setEffectIntensity(effectIntensity_ + kStrengthPerPoint * horizontalTranslation);
}

void FiltersViewController::strengthDragEnded()
{
    if (!duringEffectChange_)
        return;
    // Clearing the flag first sends the next frames back through the content path, which the
    // redraw then fills.
    duringEffectChange_ = false;
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

void FiltersViewController::setEffectIntensity(double intensity)
{
    effectIntensity_ = std::clamp(intensity, 0.0, 1.0);
    fadeInIntensityLabel();
    if (!effect_)
        return;
    switch (activeScrollView_) {
    // Only the active category's opacity changes; for the lens the value is merely stored.
    case kPaper: effect_->setGradient0Opacity(effectIntensity_); break;
    case kLighting: effect_->setGradient1Opacity(effectIntensity_); break;
    case kTexture: effect_->setTextureOpacity(effectIntensity_); break;
    default: break;
    }
    if (qbViewReady())
        qbView()->setNeedsDisplay();
}

void FiltersViewController::setActiveScrollView(Category category)
{
    activeScrollView_ = category;
    // Switching strips loads that category's own opacity, so a drag carries on from where that
    // category was left.
    if (isEditable(category) && effect_)
        effectIntensity_ = opacityOf(category);
}

void FiltersViewController::fadeInIntensityLabel()
{
    if (!isEditable(activeScrollView_) || !effect_)
        return;
    // The epsilon stops floating-point error from costing a point: 0.29 * 100 is
    // 28.999999999999996 in double and would floor to 28 without it.
    const int percent = static_cast<int>(std::floor(effectIntensity_ * 100 + 1e-9));
    // The label reads as the row's translated description followed by ": 29", for example.
    labelText_ = QBFormat("%s: %d", descriptionOf(activeScrollView_).c_str(), percent);
    labelShown_ = true;
    chrome().showCanvasText(labelText_, kLabelFadeDuration, kLabelHoldDuration);
}

void FiltersViewController::fadeOutIntensityLabel()
{
    labelShown_ = false;
    chrome().hideCanvasText(kLabelFadeDuration);
}

// Buttons -----------------------------------------------------------------------------

void FiltersViewController::toolButtonPressed(const std::string& name)
{
    if (name == kPaperButton)
        switchPhotoPaper();
    else if (name == kLightingButton)
        switchFilm();
    else if (name == kLensButton)
        switchLens();
    else if (name == kTextureButton)
        switchTexture();
    else if (name == kLocalEditingOpenButton)
        toggleLocalEditingView();
    else if (name == kApplyButton)
        applyPressed();
}

void FiltersViewController::setApplyShown(bool shown)
{
    // Apply is never shown while the delegate disables it.
    shown = shown && !shouldDisableApply();
    if (shown == applyShown_)
        return;
    applyShown_ = shown;
    // A hidden control is unhidden first so that it can fade in.
    if (shown)
        chrome().setControlHidden(kApplyButton, false);
    chrome().fadeControl(kApplyButton, shown ? 1 : 0, overlayButtonsFadeDuration());
}

void FiltersViewController::helpWillAppear(double duration)
{
    QBPaintableFeatureViewController::helpWillAppear(duration);
    // While help shows, all category buttons are deselected; helpDidDisappear restores them
    // through updateButtonsOnScrollViewEvent.
    for (Category category : kCategories)
        chrome().setControlSelected(categoryButton(category), false);
}

void FiltersViewController::helpDidDisappear(double duration)
{
    QBPaintableFeatureViewController::helpDidDisappear(duration);
    updateButtonsOnScrollViewEvent();
}

void FiltersViewController::applyPressed()
{
    if (shouldDisableApply() || !baseTexture_ || !qbView())
        return;
    // A running drag is ended first so its strength is final before the snapshot.
    if (duringEffectChange_)
        strengthDragEnded();
    // What the canvas shows becomes the base the next look is applied to.
    renderContentNow();
    // The snapshot goes into both the base and the lensed picture, so the lens is baked in as
    // well; this is why resetToolState returns every choice, the lens included, to row 0.
    qbView()->snapshotToTexture(baseTexture_);
    qbView()->snapshotToTexture(workingTextureWithLens_);
    // The record is made now, before the reset zeroes the rows; logAppliedFiltersEvents sends it
    // only when the tool is accepted.
    filtersAppliedAnalytics_.push_back(
        FiltersAppliedAnalytics::withRows(effect_->toning(), effect_->curve(), effect_->texture()));
    savedChangesByApply_ = true;
    resetToolState();
}

void FiltersViewController::resetToolState()
{
    setApplyShown(false);
    if (labelShown_)
        fadeOutIntensityLabel();
    // Every category goes back to Original, and any pending lens is dropped.
    effect_->setToning(0);
    effect_->setCurve(0);
    effect_->setTexture(0);
    effect_->setLens(0);
    pendingLens_ = 0;
    // The brush paints from the initial source again instead of the lensed picture.
    setPainterSourceTexture(initialPainterSourceTexture());
    for (Category category : kCategories)
        chrome().selectImageButton(stripName(category), 0);
    hideStrips();
    setPanelShown(false);
    updateButtonsOnScrollViewEvent();
    setActiveEditingTool(kNoEditingTool);
    for (const auto& button : toolButtons) {
        deselectToolButton(button);
        chrome().setControlSelected(button, false);
    }
    chrome().setControlEnabled(kLocalEditingOpenButton, false);
    // The painted mask is cleared as well.
    resetMask();
    painterActiveAfterClear_ = true;
    setOpenButtonTitle(_("Wipe"));
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

void FiltersViewController::forwardTouchUpInside()
{
    // finishing_ lets only one of forward and backward ever run; any tap after the first does
    // nothing.
    if (finishing_)
        return;
    finishing_ = true;
    if (duringEffectChange_)
        strengthDragEnded();
    // The content texture is what accepting keeps: it must hold the look as
    // it stands, even when no frame has rendered it yet.
    if (changed())
        renderContentNow();
    hideStrips();
    setPanelShown(false);
    // The look as it stands is recorded alongside any looks kept by the in-tool Apply, and one
    // report covers them all.
    if (effect_)
        filtersAppliedAnalytics_.push_back(
            FiltersAppliedAnalytics::withRows(effect_->toning(), effect_->curve(), effect_->texture()));
    logAppliedFiltersEvents();
    // Last: the editor may end the tool while it is dismissed.
    QBPaintableFeatureViewController::forwardTouchUpInside();
}

void FiltersViewController::backwardTouchUpInside()
{
    if (finishing_)
        return;
    finishing_ = true;
    if (duringEffectChange_)
        strengthDragEnded();
    // Backing out reports nothing, and the records kept by Apply are not sent.
    hideStrips();
    setPanelShown(false);
    QBPaintableFeatureViewController::backwardTouchUpInside();
}

void FiltersViewController::logAppliedFiltersEvents()
{
    if (!trackEvent)
        return;
    const std::string category = name();
    // Each kept look sends three events; for example, two Applies followed by accepting send nine.
    for (const auto& record : filtersAppliedAnalytics_) {
        trackEvent(category, "Paper", record.paperFiltersApplied, 1);
        trackEvent(category, "Lighting", record.lightingFiltersApplied, 1);
        trackEvent(category, "Texture", record.textureFiltersApplied, 1);
    }
    // Clearing the list means a second call cannot send the same records again.
    filtersAppliedAnalytics_.clear();
}
