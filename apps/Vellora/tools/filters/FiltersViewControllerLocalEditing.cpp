// Filters' local editing: the panel whose brush wipes the look off and
// paints it back, "clear" and "fill", and the editing tool in use.
#include "apps/Vellora/tools/filters/FiltersViewController.h"

#include "apps/Vellora/strings/VelloraStrings.h"
#include "apps/Vellora/tools/filters/FiltersControls.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "common/QBKit/input/QBPanGestureRecognizer.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/view/QBView.h"

using namespace FiltersControls;

// Local editing -----------------------------------------------------------------------

void FiltersViewController::setActiveEditingTool(EditingTool tool)
{
    // lastEditingTool_ is only overwritten on a real change, so picking the active tool again
    // keeps the tool before it.
    if (tool != activeEditingTool_)
        lastEditingTool_ = activeEditingTool_;
    activeEditingTool_ = tool;
    const std::string panel = kLocalEditingPanel;
    // Wipe pairs the plus button with QBPainterModePaint and apply pairs minus with
    // QBPainterModeErase. The strength tool and no tool select no panel button (-1) and leave
    // local editing.
    if (tool == kWipeTool) {
        chrome().selectImageButton(panel, kPanelPlus);
        setPaintMode(QBPainterModePaint);
        setLocalEditingMode(true);
        setOpenButtonTitle(_("Wipe"));
    } else if (tool == kApplyTool) {
        chrome().selectImageButton(panel, kPanelMinus);
        setPaintMode(QBPainterModeErase);
        setLocalEditingMode(true);
        setOpenButtonTitle(_("Apply"));
    } else {
        chrome().selectImageButton(panel, -1);
        setLocalEditingMode(false);
    }
    // The intensity label shows only for the strength tool, and only when the active scroll view
    // is editable with a choice other than 0. Any other tool fades a shown label out.
    if (tool != kStrengthTool && labelShown_)
        fadeOutIntensityLabel();
    else if (tool == kStrengthTool && !labelShown_ && isEditable(activeScrollView_) && choiceOf(activeScrollView_) != 0)
        fadeInIntensityLabel();
}

// Storing the flag before touching the view keeps the mode readable from touch handling. While it
// is on, touches go to the delegate so strokes can reach the painter. The pan gesture is enabled
// only when local editing is off and the mode is QBFeatureModeOperate.
void FiltersViewController::setLocalEditingMode(bool on)
{
    localEditingMode_ = on;
    if (qbView())
        qbView()->setPassTouchEventsToDelegate(on);
    if (pan_)
        pan_->setEnabled(!on && mode() == QBFeatureModeOperate);
}

void FiltersViewController::qbFeatureViewControllerMovePressed()
{
    // Pressing move turns panning off, whatever setLocalEditingMode last set.
    if (pan_)
        pan_->setEnabled(false);
}

void FiltersViewController::setOpenButtonTitle(const std::string& title)
{
    openButtonTitle_ = title;
    chrome().setControlTitle(kLocalEditingOpenButton, title);
}

void FiltersViewController::setPanelShown(bool shown)
{
    // Showing or hiding twice returns early, so the panel is not faded again.
    if (shown == panelShown_)
        return;
    panelShown_ = shown;
    chrome().setControlHidden(kLocalEditingPanel, !shown);
    chrome().fadeControl(kLocalEditingPanel, shown ? 1 : 0, kPanelDuration);
}

void FiltersViewController::toggleLocalEditingView()
{
    if (!panelShown_) {
        // The panel opens only while an editable filter is applied; otherwise the press does
        // nothing.
        if (!isEditableFilterApplied())
            return;
        selectToolButton(kLocalEditingOpenButton);
        chrome().setControlSelected(kLocalEditingOpenButton, true);
        hideStrips();
        setPanelShown(true);
        // Without a painting tool, the one named by the open button's title comes back: "Wipe"
        // presses plus (wipe), any other title presses minus (apply).
        if (activeEditingTool_ == kNoEditingTool || activeEditingTool_ == kStrengthTool)
            localEditingPressed(openButtonTitle_ == _("Wipe") ? kPanelPlus : kPanelMinus);
        for (Category category : kCategories)
            chrome().setControlSelected(categoryButton(category), false);
    } else {
        // The brush control is closed before the panel hides.
        if (brushControlShown())
            brushControlPressed();
        deselectToolButton(kLocalEditingOpenButton);
        chrome().setControlSelected(kLocalEditingOpenButton, false);
        setPanelShown(false);
        // Closing falls back to the strength tool under the same condition that shows the
        // intensity label, else to no tool.
        setActiveEditingTool(isEditable(activeScrollView_) && choiceOf(activeScrollView_) != 0 ? kStrengthTool
                                                                                                 : kNoEditingTool);
    }
}

void FiltersViewController::localEditingPressed(PanelButton button)
{
    switch (button) {
    case kPanelPlus: setActiveEditingTool(kWipeTool); break;
    case kPanelMinus: setActiveEditingTool(kApplyTool); break;
    // Clear fills the whole mask, then selects apply; fill resets the mask, then selects wipe.
    case kPanelClear:
        fillPainter();
        setActiveEditingTool(kApplyTool);
        break;
    case kPanelFill:
        resetMask();
        setActiveEditingTool(kWipeTool);
        break;
    }
}

void FiltersViewController::fillPainter()
{
    auto mask = alphaTexture();
    if (mask) {
        // The current clear color is saved and restored, so the fill leaves the shared GL clear
        // state as it found it.
        GLfloat previous[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
        QBTextureDrawer drawer(mask);
        drawer.beginDraw();
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawer.endDraw();
        glClearColor(previous[0], previous[1], previous[2], previous[3]);
    }
    // Content is redrawn only once the view is ready; the flags below are set either way.
    if (qbViewReady())
        qbView()->setNeedsDisplayContent();
    // The mask counts as trivial with no stroke since the clear, until
    // qbPaintableFeatureViewControllerAfterStrokeFinished sets both flags back.
    painterTrivial_ = true;
    painterActiveAfterClear_ = false;
}

void FiltersViewController::resetMask()
{
    // Unlike fillPainter, a reset leaves painterActiveAfterClear_ as it was.
    QBPaintableFeatureViewController::reset();
    painterTrivial_ = true;
}

void FiltersViewController::qbPaintableFeatureViewControllerAfterStrokeFinished()
{
    painterActiveAfterClear_ = true;
    painterTrivial_ = false;
}
