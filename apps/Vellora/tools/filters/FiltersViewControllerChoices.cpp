// Filters' choices: the strips of the four catalogues, the category buttons
// that open them, and the lens question.
#include "apps/Vellora/tools/filters/FiltersViewController.h"

#include "apps/Vellora/strings/VelloraStrings.h"
#include "apps/Vellora/tools/filters/FiltersControls.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/view/QBView.h"

#include <algorithm>

using namespace FiltersControls;

// Strips ------------------------------------------------------------------------------

void FiltersViewController::imageButtonPressed(const std::string& strip, int tag)
{
    // Negative tags return here, before they are cast to PanelButton or unsigned, so none can wrap
    // into a large strip index.
    if (tag < 0)
        return;
    if (strip == kLocalEditingPanel) {
        // Tags above kPanelFill (3) match no panel button and are ignored.
        if (tag <= kPanelFill)
            localEditingPressed(static_cast<PanelButton>(tag));
        return;
    }
    // A strip name that matches no category's strip is ignored.
    for (Category category : kCategories)
        if (strip == stripName(category))
            stripButtonPressed(category, static_cast<unsigned>(tag));
}

void FiltersViewController::stripButtonPressed(Category category, unsigned tag)
{
    // Without an effect no choice is stored, selected or marked as a change.
    if (!effect_)
        return;
    switch (category) {
    case kPaper:
        // A tag at or past the catalogue's size returns before anything is selected, so the strip
        // keeps its previous selection.
        if (tag >= FiltersCatalogue::paper().size())
            return;
        effect_->setToning(tag);
        break;
    case kLighting:
        if (tag >= FiltersCatalogue::lighting().size())
            return;
        effect_->setCurve(tag);
        break;
    case kTexture:
        if (tag >= FiltersCatalogue::texture().size())
            return;
        effect_->setTexture(tag);
        break;
    case kLens:
        if (tag >= FiltersCatalogue::lens().size())
            return;
        pendingLens_ = tag;
        // A painted mask is tied to pixel positions, so a lens change waits for the question when
        // the mask is painted and either the current lens or the new tag is at or past
        // kFirstLensMovingPixels. For example, with lens 0 and a tag below that threshold, the
        // lens applies at once even over a painted mask.
        if (!painterTrivial_
            && (effect_->lens() >= FiltersCatalogue::kFirstLensMovingPixels
                || tag >= FiltersCatalogue::kFirstLensMovingPixels)) {
            askLensQuestion();
            // Returning here skips the selection and the changed state; lensQuestionAnswered does
            // both when the answer is yes.
            return;
        }
        applyLensEffect(pendingLens_);
        break;
    default:
        return;
    }
    chrome().selectImageButton(stripName(category), static_cast<int>(tag));
    setActiveScrollView(category);
    updateChangedAfterChoice();

    // A lens choice is excluded here, so it leaves the cleared mask as it is.
    if (!painterActiveAfterClear_ && category != kLens) {
        // A new look chosen after "clear" shows everywhere again.
        QBPaintableFeatureViewController::reset();
        painterActiveAfterClear_ = true;
        painterTrivial_ = true;
        setOpenButtonTitle(_("Wipe"));
    }
    chrome().setControlEnabled(kLocalEditingOpenButton, isEditableFilterApplied());

    if (isEditable(category)) {
        // The label shows only while the editable category has a choice other than 0; choosing 0
        // fades it out.
        if (!labelShown_ && choiceOf(category) != 0)
            fadeInIntensityLabel();
        else if (labelShown_ && choiceOf(category) == 0)
            fadeOutIntensityLabel();
        if (choiceOf(category) != 0) {
            // Black-and-white and sepia papers start in full; the rest halfway.
            const bool fullPaper = category == kPaper && tag >= 7 && tag <= 12;
            setEffectIntensity(fullPaper ? 1.0 : 0.5);
        }
    }
    updateButtonsOnScrollViewEvent();
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

void FiltersViewController::updateChangedAfterChoice()
{
    // Choice 0 in every catalogue counts as nothing chosen, so the Apply button hides.
    const bool nothingChosen = effect_->toning() == 0 && effect_->curve() == 0 && effect_->lens() == 0
        && effect_->texture() == 0;
    if (nothingChosen) {
        // A look kept by the in-tool Apply is a change whatever comes after.
        if (!savedChangesByApply_)
            setChanged(false);
        setApplyShown(false);
    } else {
        setChanged(true);
        setApplyShown(true);
    }
}

void FiltersViewController::askLensQuestion()
{
    lensQuestionShown_ = true;
    QBToolQuestion question;
    question.message = _("To change the lens effect, local editing mask will be reset.");
    question.cancelTitle = _("Cancel");
    question.destructiveTitle = _("Apply New Lens");
    question.anchor = QBFormat("%s.%u", kLensStrip, pendingLens_);
    chrome().askQuestion(question, [this](bool applyNewLens) { lensQuestionAnswered(applyNewLens); });
}

void FiltersViewController::lensQuestionAnswered(bool applyNewLens)
{
    // Repeated answers are dropped, and so are answers that arrive after the question was closed.
    if (!lensQuestionShown_)
        return;
    lensQuestionShown_ = false;
    if (!applyNewLens) {
        // On Cancel the strip's selection goes back to the lens still in effect; pendingLens_
        // keeps the refused tag but is never applied.
        chrome().selectImageButton(kLensStrip, static_cast<int>(effect_->lens()));
        return;
    }
    // The mask is cleared before the new lens moves pixels, so no painted area is left where it no
    // longer fits the picture.
    resetMask();
    applyLensEffect(pendingLens_);
    chrome().selectImageButton(kLensStrip, static_cast<int>(pendingLens_));
    setOpenButtonTitle(_("Wipe"));
    updateChangedAfterChoice();
}

void FiltersViewController::applyLensEffect(unsigned lens)
{
    // If either texture is missing, the lens is not even stored in the effect.
    if (!effect_ || !baseTexture_ || !workingTextureWithLens_)
        return;
    effect_->setLens(lens);
    // The lens renders from baseTexture_ into workingTextureWithLens_, and the base stays
    // untouched.
    effect_->applyLensOnTexture(workingTextureWithLens_, baseTexture_);
    // The brush follows the edges of what the canvas shows.
    setPainterSourceTexture(lens != 0 ? workingTextureWithLens_ : initialPainterSourceTexture());
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
}

// Categories --------------------------------------------------------------------------

void FiltersViewController::switchCategory(Category category)
{
    // Pressing the button of the strip already shown fades that strip out and closes it.
    if (shownStrip_ == category) {
        chrome().fadeControl(stripName(category), 0, kPanelDuration);
        chrome().setControlHidden(stripName(category), true);
        shownStrip_ = kNoCategory;
        updateButtonsOnScrollViewEvent();
        return;
    }
    // Opening a strip closes the local-editing panel and deselects its button, so the two are not
    // shown together.
    deselectToolButton(kLocalEditingOpenButton);
    chrome().setControlSelected(kLocalEditingOpenButton, false);
    setPanelShown(false);
    showScrollView(category);
}

void FiltersViewController::hideStrips()
{
    for (Category category : kCategories)
        chrome().setControlHidden(stripName(category), true);
    shownStrip_ = kNoCategory;
}

void FiltersViewController::showScrollView(Category category)
{
    setActiveScrollView(category);
    // hideStrips sets shownStrip_ to kNoCategory, so the strip is recorded only after it runs.
    hideStrips();
    shownStrip_ = category;
    chrome().setControlHidden(stripName(category), false);
    chrome().fadeControl(stripName(category), 1, kPanelDuration);
    chrome().selectImageButton(stripName(category), static_cast<int>(choiceOf(category)));
    updateButtonsOnScrollViewEvent();
    if (isEditable(category)) {
        if (choiceOf(category) != 0)
            fadeInIntensityLabel();
        // Opening an editable strip with no choice drops any tool; with a choice, the strength
        // tool starts only if no tool is active.
        if (choiceOf(category) == 0)
            setActiveEditingTool(kNoEditingTool);
        else if (activeEditingTool_ == kNoEditingTool)
            setActiveEditingTool(kStrengthTool);
    } else if (labelShown_) {
        fadeOutIntensityLabel();
    }
}

std::vector<FiltersViewController::Category> FiltersViewController::selectedCategoryButtons() const
{
    std::vector<Category> selected;
    for (Category category : kCategories)
        if (shownStrip_ == category || (activeScrollView_ == category && choiceOf(category) != 0))
            selected.push_back(category);
    return selected;
}

void FiltersViewController::updateButtonsOnScrollViewEvent()
{
    const auto selected = selectedCategoryButtons();
    bool editableSelected = false, lensSelected = false;
    for (Category category : kCategories) {
        const bool on = std::find(selected.begin(), selected.end(), category) != selected.end();
        chrome().setControlSelected(categoryButton(category), on);
        if (on && isEditable(category))
            editableSelected = true;
        else if (on)
            lensSelected = true;
    }
    // An editable selection takes precedence over a lens one; with nothing selected, the tool
    // stays as it was.
    if (editableSelected)
        setActiveEditingTool(kStrengthTool);
    else if (lensSelected)
        setActiveEditingTool(kNoEditingTool);
    // An open strip closes the panel, and the strength tool returns only while an editable look is
    // applied and the lens was not opened last.
    if (shownStrip_ != kNoCategory && panelShown_) {
        setPanelShown(false);
        setActiveEditingTool(isEditableFilterApplied() && activeScrollView_ != kLens ? kStrengthTool : kNoEditingTool);
    }
}
