/*
 * Drives the Frames tool. It owns a Frame built from the session's working and original textures,
 * shows at most one of three image-button strips, passes strip picks to Frame, and turns a
 * one-finger pan into the frame width. shownStrip_ holds the strip on screen and lastPicked_ the
 * strip whose frame is on the picture. duringFrameWidthFactorChange_ makes
 * qbViewDrawProcessedContent draw straight to the screen. finishing_, set by accept or cancel,
 * blocks further picks and strip switches. Without a working texture at viewDidLoad there is no
 * Frame, and most actions return early.
 */
#include "apps/Vellora/tools/frames/FramesViewController.h"

#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/strings/VelloraStrings.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/tools/frames/Frame.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/view/QBView.h"

#include <algorithm>
#include <cmath>

namespace {

// The order used for iterating over strips and buttons; it matches the tool-button order set in
// the constructor and in viewDidLoad.
constexpr FramesViewController::Category kCategories[] = {FramesViewController::kClassic,
    FramesViewController::kCollage, FramesViewController::kArtistic};

// Maps a category to its strip control name; kNoCategory gives an empty name, which
// imageButtonPressed never matches.
const char* stripName(FramesViewController::Category category)
{
    switch (category) {
    case FramesViewController::kClassic: return FramesViewController::kClassicStrip;
    case FramesViewController::kCollage: return FramesViewController::kCollageStrip;
    case FramesViewController::kArtistic: return FramesViewController::kArtisticStrip;
    default: return "";
    }
}

const char* categoryButton(FramesViewController::Category category)
{
    switch (category) {
    case FramesViewController::kClassic: return FramesViewController::kClassicButton;
    case FramesViewController::kCollage: return FramesViewController::kCollageButton;
    case FramesViewController::kArtistic: return FramesViewController::kArtisticButton;
    default: return "";
    }
}

}  // namespace

FramesViewController::FramesViewController(QBViewHost& host) : QBFeatureViewController(host)
{
    toolButtons = {kClassicButton, kCollageButton, kArtisticButton};
}

FramesViewController::~FramesViewController() = default;

// Hooks -----------------------------------------------------------------------------

std::string FramesViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureFrames).title;
}

std::string FramesViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureFrames).helpPage;
}

std::vector<std::shared_ptr<QBTexture>> FramesViewController::cachedTextures()
{
    // collageOriginal is added only when it is a texture other than the two Frame holds as its
    // original and its current image, so neither of those is listed again here.
    auto textures = QBFeatureViewController::cachedTextures();
    // A collage's original fitted to the picture's shape is the tool's own.
    if (frame_ && frame_->collageOriginal() != frame_->originalImage() && frame_->collageOriginal() != frame_->image())
        textures.push_back(frame_->collageOriginal());
    return textures;
}

bool FramesViewController::isFrameOriginal() const
{
    // Also true when there is no Frame, so width drags and the label do nothing before a picture
    // is loaded.
    return !frame_ || (frame_->classicFrame() == 0 && frame_->collageFrame() == 0 && frame_->artisticFrame() == 0);
}

bool FramesViewController::collageAvailable() const
{
    // Reads the session's changed flag each time it is called, so the answer can differ between
    // setupChrome and a later pick.
    return VelloraState::currentState()->changed;
}

unsigned FramesViewController::currentIndex(Category category) const
{
    // With no Frame this returns 0, so a strip then selects its "Original" button.
    if (!frame_)
        return 0;
    switch (category) {
    case kClassic: return frame_->classicFrame();
    case kCollage: return frame_->collageFrame();
    case kArtistic: return frame_->artisticFrame();
    default: return 0;
    }
}

// Life cycle --------------------------------------------------------------------------

void FramesViewController::viewDidLoad()
{
    QBFeatureViewController::viewDidLoad();
    toolButtons = {kClassicButton, kCollageButton, kArtisticButton};
    mutexToolButtons.clear();
    setMode(QBFeatureModeOperate);
    if (qbView()) {
        qbView()->setDoubleTapOnFullNavigation(false);
        qbView()->setAlwaysBouceToMinZoomScale(true);
    }
    auto state = VelloraState::currentState();
    // Without a working texture, frame_ stays null; setupChrome then sets no strips, and picks,
    // drags and renders return early.
    if (state->workingTexture)
        frame_ = std::make_unique<Frame>(state->workingTexture, state->originalTexture, FiltersImages::load);
    setupChrome();
}

void FramesViewController::viewWillAppear(bool animated)
{
    // The canvas starts fitted, not where the previous screen left it.
    VelloraState::currentState()->viewState.reset();
    QBFeatureViewController::viewWillAppear(animated);
    // The recogniser is made on the first appearance only, so its action is added once and later
    // appearances reuse it.
    if (!pan_) {
        pan_ = std::make_shared<QBPanGestureRecognizer>();
        pan_->setMaximumNumberOfTouches(1);
        pan_->addAction([this](QBGestureRecognizer& recognizer) {
            auto& pan = static_cast<QBPanGestureRecognizer&>(recognizer);
            switch (pan.state()) {
            case QBGestureState::Began:
                // Reset so that the first Changed step is the whole translation so far.
                lastPanTranslation_ = 0;
                widthDragBegan();
                break;
            case QBGestureState::Changed: {
                // The translation counts from the start: the step is what came since.
                const double x = pan.translation().x;
                // For example, translations 3, 5 and 4 give steps 3, 2 and -1, so the width widens
                // by 0.015, then 0.01, then narrows by 0.005.
                widthDragChanged(x - lastPanTranslation_);
                lastPanTranslation_ = x;
                break;
            }
            // Every other state ends the drag; widthDragEnded ignores the call if no drag began.
            default:
                widthDragEnded();
                break;
            }
        });
        addFeatureGestureRecognizer(pan_);
    }
    // Kept in step with hideCanvasText(0), which removes any text with no fade.
    labelShown_ = false;
    chrome().hideCanvasText(0);
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

void FramesViewController::viewDidAppear(bool animated)
{
    QBFeatureViewController::viewDidAppear(animated);
    // Opens the classic strip on each appearance unless it is already shown, because
    // switchCategory would close a strip that is already shown.
    if (shownStrip_ != kClassic)
        switchClassic();
}

void FramesViewController::didEnterBackground()
{
    // A drag cut off here would never get its end, so it is ended before the base class runs,
    // which also requests a content redraw.
    if (duringFrameWidthFactorChange_)
        widthDragEnded();
    QBFeatureViewController::didEnterBackground();
}

void FramesViewController::didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation)
{
    QBFeatureViewController::didRotateFromInterfaceOrientation(orientation);
    if (duringFrameWidthFactorChange_)
        widthDragEnded();
}

void FramesViewController::chromeAttached()
{
    QBFeatureViewController::chromeAttached();
    setupChrome();
}

void FramesViewController::setupChrome()
{
    // Does nothing until Frame exists; it runs from viewDidLoad and again from chromeAttached.
    if (!frame_)
        return;
    chrome().setImageButtonStrip(kClassicStrip, frame_->classicImageButtonInfoCollection());
    chrome().setImageButtonStrip(kCollageStrip, frame_->collageImageButtonInfoCollection());
    chrome().setImageButtonStrip(kArtisticStrip, frame_->artisticImageButtonInfoCollection());
    // Only the strip named by shownStrip_ stays visible; with kNoCategory all three are hidden.
    for (Category category : kCategories)
        chrome().setControlHidden(stripName(category), shownStrip_ != category);
    // Disabled until the picture has changed; switchCategory and stripButtonPressed check the same
    // condition again.
    chrome().setControlEnabled(kCollageButton, collageAvailable());
    updateCategoryButtons();
}

// Drawing -----------------------------------------------------------------------------

void FramesViewController::qbViewDrawContentInRect(QBView& view, const QBRect&)
{
    if (frame_)
        frame_->qbViewDrawContent(view);
}

bool FramesViewController::qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>&, bool flipped)
{
    // While compare is held the canvas shows the picture as it was.
    if (!duringFrameWidthFactorChange_ || !frame_ || showOriginal())
        return false;
    // Direct drawing happens only during a drag; returning false leaves drawing to the usual
    // content-texture path, which widthDragEnded asks to refresh.
    frame_->qbViewDrawProcessedContent(view, flipped);
    return true;
}

void FramesViewController::renderContentNow()
{
    // Draws the frame through the view's texture drawer at once, between beginDraw and endDraw,
    // without waiting for the view's own redraw; it returns quietly if the view, its drawer or
    // Frame is missing.
    if (!qbView() || !qbView()->textureDrawer() || !frame_)
        return;
    QBTextureDrawer& drawer = *qbView()->textureDrawer();
    drawer.beginDraw();
    frame_->qbViewDrawContent(*qbView());
    drawer.endDraw();
}

// Strips ------------------------------------------------------------------------------

void FramesViewController::toolButtonPressed(const std::string& name)
{
    if (name == kClassicButton)
        switchClassic();
    else if (name == kCollageButton)
        switchCollage();
    else if (name == kArtisticButton)
        switchArtistic();
}

void FramesViewController::imageButtonPressed(const std::string& strip, int tag)
{
    // Negative tags are dropped before the unsigned cast; -1 is the tag switchCategory uses for
    // "no selection".
    if (tag < 0)
        return;
    // The strip name selects the category; a name that matches no strip is ignored.
    for (Category category : kCategories)
        if (strip == stripName(category))
            stripButtonPressed(category, static_cast<unsigned>(tag));
}

void FramesViewController::stripButtonPressed(Category category, unsigned tag)
{
    // Picks after accept or cancel are dropped, so the content texture being handed over does not
    // change.
    if (!frame_ || finishing_)
        return;
    std::string caption;
    switch (category) {
    case kClassic:
        // The tag is checked against Frame's description list for this category, so a tag beyond
        // the catalogue does nothing.
        if (tag >= frame_->classicDescriptions.size())
            return;
        frame_->setClassicFrame(tag);
        caption = frame_->classicDescriptions[tag];
        break;
    case kArtistic:
        if (tag >= frame_->artisticDescriptions.size())
            return;
        frame_->setArtisticFrame(tag);
        caption = frame_->artisticDescriptions[tag];
        break;
    case kCollage:
        // A collage before any change would compare the picture with itself.
        if (tag >= frame_->collageDescriptions.size() || !collageAvailable())
            return;
        frame_->setCollageFrame(tag);
        caption = frame_->collageDescriptions[tag];
        break;
    default:
        return;
    }
    // Recorded so that switchCategory knows which strip holds the frame now on the picture.
    lastPicked_ = category;
    chrome().selectImageButton(stripName(category), static_cast<int>(tag));
    // Translated here because the rows keep only N_-marked English.
    selectedFrameName_ = _(caption.c_str());

    if (tag == 0) {
        // No frame at all: every catalogue back to "Original", the artistic
        // rectangle (the empty frame image) last so that it is the one drawn.
        setChanged(false);
        frame_->setClassicFrame(0);
        frame_->setCollageFrame(0);
        frame_->setArtisticFrame(0);
        // The width is reset both here and in Frame, so the next frame picked starts at width 0
        // until it is dragged.
        frameWidthFactor_ = 0;
        frame_->setFrameWidthFactor(0);
        fadeOutWidthLabel();
    } else {
        // Any other row marks the tool changed and shows the label with the current width, for
        // example "Sky: 50" at 0.5.
        setChanged(true);
        fadeInOutWidthLabel();
    }
    updateCategoryButtons();
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

void FramesViewController::hideStrips()
{
    for (Category category : kCategories)
        chrome().setControlHidden(stripName(category), true);
    shownStrip_ = kNoCategory;
}

void FramesViewController::updateCategoryButtons()
{
    for (Category category : kCategories)
        chrome().setControlSelected(categoryButton(category), shownStrip_ == category);
}

void FramesViewController::switchCategory(Category category)
{
    if (finishing_)
        return;
    // Pressing the shown strip's button again closes the strip and switches the canvas to move
    // mode.
    if (shownStrip_ == category) {
        chrome().fadeControl(stripName(category), 0, kStripDuration);
        chrome().setControlHidden(stripName(category), true);
        shownStrip_ = kNoCategory;
        updateCategoryButtons();
        // With the strip away the canvas navigates and the drag is off.
        setMode(QBFeatureModeMove);
        fadeOutWidthLabel();
        return;
    }
    // Before any change, the collage button does nothing even if it is enabled.
    if (category == kCollage && !collageAvailable())
        return;
    // Follows the strip opened last; unlike shownStrip_, it is not cleared when that strip closes.
    activeScrollView_ = category;
    hideStrips();
    shownStrip_ = category;
    chrome().setControlHidden(stripName(category), false);
    chrome().fadeControl(stripName(category), 1, kStripDuration);
    updateCategoryButtons();
    // The strip marks its current row only if the frame on the picture came from this strip, or if
    // nothing has been picked yet.
    if (lastPicked_ == category || selectedFrameName_.empty())
        chrome().selectImageButton(stripName(category), static_cast<int>(currentIndex(category)));
    else
        // The frame on the picture comes from another strip.
        chrome().selectImageButton(stripName(category), -1);
    setMode(QBFeatureModeOperate);
    if (!isFrameOriginal())
        fadeInOutWidthLabel();
}

// Width -------------------------------------------------------------------------------

void FramesViewController::widthDragBegan()
{
    // With no frame there is nothing to widen, so the drag never starts and its Changed steps are
    // ignored.
    if (isFrameOriginal())
        return;
    duringFrameWidthFactorChange_ = true;
}

void FramesViewController::widthDragChanged(double horizontalTranslation)
{
    if (!duringFrameWidthFactorChange_)
        return;
    // For example, from 0.3 a 20-point step to the right gives 0.3 + 0.005 × 20 = 0.4.
    setFrameWidthFactor(frameWidthFactor_ + kWidthPerPoint * horizontalTranslation);
}

void FramesViewController::widthDragEnded()
{
    if (!duringFrameWidthFactorChange_)
        return;
    duringFrameWidthFactorChange_ = false;
    // Clearing the flag first makes the next draw take the content-texture path, and this request
    // refreshes that texture.
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

void FramesViewController::setFrameWidthFactor(double factor)
{
    // Drags past either end stop there: from 0.98, a 10-point step gives 1.03, which is kept as 1.
    frameWidthFactor_ = std::clamp(factor, 0.0, 1.0);
    if (frame_)
        frame_->setFrameWidthFactor(frameWidthFactor_);
    fadeInOutWidthLabel();
    if (qbViewReady())
        qbView()->setNeedsDisplay();
}

void FramesViewController::fadeInOutWidthLabel()
{
    if (isFrameOriginal())
        return;
    // A hair over the step keeps 0.5 from reading 49.
    const auto percent = static_cast<unsigned long>(std::floor(frameWidthFactor_ * 100 + 1e-9));
    // The name is the translated caption of the last row picked; the percent is truncated, so
    // 0.567 reads 56.
    labelText_ = QBFormat("%s: %lu", selectedFrameName_.c_str(), percent);
    labelShown_ = true;
    chrome().showCanvasText(labelText_, kLabelFadeDuration, kLabelHoldDuration);
}

void FramesViewController::fadeOutWidthLabel()
{
    // Guarded so that the hide fade is not started again when no label is showing.
    if (!labelShown_)
        return;
    labelShown_ = false;
    chrome().hideCanvasText(kLabelFadeDuration);
}

// Accept and cancel ---------------------------------------------------------------------

void FramesViewController::forwardTouchUpInside()
{
    if (finishing_)
        return;
    // Set first so that a second press, or a pick during dismissal, is ignored.
    finishing_ = true;
    // An open drag is ended before the render so that drawing no longer goes straight to the
    // screen.
    if (duringFrameWidthFactorChange_)
        widthDragEnded();
    // The content texture is what accepting keeps: it must hold the frame as
    // it stands, even when no frame has rendered it yet.
    if (changed())
        renderContentNow();
    hideStrips();
    updateCategoryButtons();
    fadeOutWidthLabel();
    // Last: the editor may end the tool while it is dismissed.
    QBFeatureViewController::forwardTouchUpInside();
}

void FramesViewController::backwardTouchUpInside()
{
    if (finishing_)
        return;
    // Unlike accept, this renders nothing before handing over to the base class.
    finishing_ = true;
    if (duringFrameWidthFactorChange_)
        widthDragEnded();
    hideStrips();
    updateCategoryButtons();
    fadeOutWidthLabel();
    QBFeatureViewController::backwardTouchUpInside();
}
