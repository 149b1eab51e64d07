// The editor's history side: undo and redo (the histories decide which of
// them moves; the editor shows the pictures they step to), the undo, redo and
// compare buttons, compare, hint balloons and the demo-photo help.
#include "apps/Vellora/editor/VelloraViewController.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/VelloraUsage.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <clocale>
#include <string_view>

namespace {
// The demo photo's number is appended from one, so demo index 0 records
// "main.demoPhotoTipsShown-1".
constexpr const char* kDemoPhotoTipsShownEvent = "main.demoPhotoTipsShown-";
}  // namespace

void VelloraViewController::undoPressed()
{
    // canUndo() covers both histories; when the working history has no step left but canUndo()
    // still holds, the remaining step is reloading the original, which is asked for, not done
    // directly.
    if (!canUndo()) {
        QBLogWarning("further undo not availble but undo button still active");
        return;
    }
    usage().reportUndoPressed();
    if (undoQueue()->canUndo())
        performUndoOperation(VelloraUndoOperation::Undo);
    else
        confirmReloadOriginal(VelloraEditorControl::kUndoButton);
    // Once nothing is left to undo the photograph counts as unchanged again, which hides compare
    // in updateUndoButtons.
    if (!canUndo()) {
        // Back at the imported photograph.
        state()->changed = false;
        updateUndoButtons();
    }
}

void VelloraViewController::redoPressed()
{
    // A redo with nothing to redo is logged but still handed to the histories.
    if (!undoQueue()->canRedo())
        QBLogWarning("further redo not availble but redo button still active");
    usage().reportRedoPressed();
    performUndoOperation(VelloraUndoOperation::Redo);
}

void VelloraViewController::performUndoOperation(VelloraUndoOperation operation)
{
    // The histories choose which queue moves; the working callback reports whether the picture's
    // size changed, which marks a crop undone or redone.
    histories_->step(operation, [this, operation] { return performUndoOperationOnWorkingTexture(operation); },
        [this, operation] { performUndoOperationOnOriginalTexture(operation); });
    updateUndoButtons();
}

bool VelloraViewController::performUndoOperationOnWorkingTexture(VelloraUndoOperation operation)
{
    // A null or empty step leaves every texture as it is and reports no size change.
    auto image = VelloraHistories::move(*undoQueue(), operation);
    if (!image || image->image.empty())
        return false;
    auto session = state();
    bool sizeChanged = false;
    // Same size: the pixels are loaded in place, and into the canvas texture too when it matches;
    // a different size gets a fresh texture.
    if (!session->workingTexture || session->workingTexture->size() != image->size) {
        // A crop is undone or redone: a texture of the other size.
        session->workingTexture = QBCachedTexture::createWithQBImage(*image);
        sizeChanged = true;
    } else {
        session->workingTexture->loadMat(image->image);
        if (session->commonContentTexture && session->commonContentTexture->size() == image->size)
            session->commonContentTexture->loadMat(image->image);
    }
    // Every redo brings an edit back, a crop too.
    if (operation == VelloraUndoOperation::Redo)
        session->changed = true;
    session->smoothTextureNeedsUpdate = true;
    if (sizeChanged) {
        // The canvas must not keep drawing a texture of the old size.
        const auto precision = session->workingTexture->precision();
        // The new canvas texture takes the working picture's size and precision, and the view
        // state is reset so the old framing is not reused.
        session->commonContentTexture = QBGLTexture::createAndAllocate(session->workingTexture->size(), precision);
        session->workingTexture->cloneToTexture(session->commonContentTexture);
        session->viewState.reset();
        if (qbViewReady())
            setupQBView();
    }
    if (qbViewReady()) {
        qbView()->setNeedsDisplayContent();
        qbView()->setNeedsDisplay();
    }
    return sizeChanged;
}

void VelloraViewController::performUndoOperationOnOriginalTexture(VelloraUndoOperation operation)
{
    auto session = state();
    // The canvas lets go of its texture before the original and canvas textures are released and
    // rebuilt.
    qbView()->detachContentTexture();
    session->originalTexture.reset();
    session->commonContentTexture.reset();
    auto queue = undoQueueOriginal();
    auto image = VelloraHistories::move(*queue, operation);
    const auto& working = session->workingTexture;
    if (image && !image->image.empty()) {
        session->originalTexture = QBGLTexture::createWithQBImage(*image);
    } else {
        // Without a usable step in the original history, the original becomes a copy of the
        // working picture, so compare then shows no difference.
        QBLogError("Original texture not available in undo queue, using working texture instead");
        if (working) {
            session->originalTexture = QBGLTexture::createAndAllocate(working->size(), working->precision());
            working->cloneToTexture(session->originalTexture);
        }
    }
    if (working) {
        session->commonContentTexture = QBGLTexture::createAndAllocate(working->size(), working->precision());
        working->cloneToTexture(session->commonContentTexture);
    }
    // The original is a crop of the imported photograph exactly while the
    // original history stands above its base entry.
    session->cropped = queue->nextIndex() > 1;
    session->viewState.reset();
    setupQBView();
}

void VelloraViewController::updateUndoButtons()
{
    auto& chrome = editorChrome();
    const bool undoPossible = state()->loaded && canUndo();
    const bool cannotRedo = undoQueueDisabledDueToErrors() || !state()->loaded || !undoQueue()->canRedo();
    const char* controls[] = {VelloraEditorControl::kUndoRedoContainer, VelloraEditorControl::kUndoButton,
        VelloraEditorControl::kRedoButton};
    // All three undo controls hide when neither undo nor redo is possible; otherwise they show,
    // fade in and are enabled one by one.
    if (cannotRedo && !undoPossible) {
        for (const char* control : controls)
            chrome.setControlHidden(control, true);
    } else {
        for (const char* control : controls) {
            chrome.setControlHidden(control, false);
            chrome.fadeControl(control, 1, VelloraEditorChrome::kButtonFadeDuration);
        }
        chrome.setControlEnabled(VelloraEditorControl::kUndoButton, undoPossible);
        chrome.setControlEnabled(VelloraEditorControl::kRedoButton, !cannotRedo);
    }
    // Compare also stays visible when the histories are disabled by errors, as long as the
    // photograph was changed.
    const bool compareVisible = state()->changed && (undoPossible || undoQueueDisabledDueToErrors());
    if (compareVisible)
        chrome.setControlHidden(VelloraEditorControl::kCompareButton, false);
    chrome.fadeControlThen(VelloraEditorControl::kCompareButton, compareVisible ? 1 : 0,
        VelloraEditorChrome::kButtonFadeDuration, [this, compareVisible, undoVisible = !(cannotRedo && !undoPossible)] {
            auto session = state();
            if (compareVisible && !session->queryEvent(kCompareShownEvent)) {
                session->reportEvent(kCompareShownEvent);
                editorChrome().showBalloon(_("Tip: tap and hold\nto view the original"), {160, 55},
                    VelloraEditorControl::kCompareButton);
            }
            if (undoVisible && !session->queryEvent(kUndoSuggestedEvent)) {
                session->reportEvent(kUndoSuggestedEvent);
                editorChrome().showBalloon(_("Tip: undo or redo\nyour recent changes"), {155, 55},
                    VelloraEditorControl::kUndoRedoContainer);
            }
        });
}

// ---- Compare ----

void VelloraViewController::setShowOriginal(bool show)
{
    // Setting the same value again does not redraw.
    if (show == showOriginal_)
        return;
    showOriginal_ = show;
    if (qbViewReady())
        qbView()->setNeedsDisplay();
}

void VelloraViewController::compareIn()
{
    setShowOriginal(true);
    usage().reportComparePressed();
}

void VelloraViewController::qbFeatureViewControllerComparePressed(QBFeatureViewController&)
{
    // A tool's compare counts like the editor's own.
    usage().reportComparePressed();
}

void VelloraViewController::compareOut()
{
    setShowOriginal(false);
}

std::shared_ptr<QBTexture> VelloraViewController::contentTextureForOverride()
{
    // Null lets the canvas draw its own content; while compare is held the original replaces it.
    return showOriginal_ ? state()->originalTexture : nullptr;
}

// ---- Demo-photo help ----

void VelloraViewController::setupDemoPhotoHelpViews()
{
    // kDemoPhotoCount stands for no demo photo, so only a chosen demo photo whose help is not
    // already up gets tips.
    if (demoPhotoIndex_ >= kDemoPhotoCount || demoPhotoHelpShown_)
        return;
    // The tips are laid out for the wide layout, and their Japanese texts do
    // not fit beside the face.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (editorChrome().usesPhoneLayout() || (messages && std::string_view(messages).starts_with("ja")))
        return;
    // Tips already dismissed for this demo photo are not shown again.
    if (state()->queryEvent(kDemoPhotoTipsShownEvent + std::to_string(demoPhotoIndex_ + 1)))
        return;
    demoPhotoHelpShown_ = true;
    editorChrome().showDemoPhotoHelp(demoPhotoIndex_, VelloraEditorChrome::kDemoPhotoHelpFadeDuration);
}

void VelloraViewController::tearDownDemoPhotoHelpViews()
{
    // The flag keeps a second press during the fade-out from hiding the help twice.
    if (!demoPhotoHelpShown_ || duringDemoPhotoHelpTearDown_)
        return;
    duringDemoPhotoHelpTearDown_ = true;
    // Recorded as the fade starts, so this demo photo's tips do not return even if the editor goes
    // before the fade ends.
    state()->reportEvent(kDemoPhotoTipsShownEvent + std::to_string(demoPhotoIndex_ + 1));
    editorChrome().hideDemoPhotoHelp(VelloraEditorChrome::kDemoPhotoHelpFadeDuration, [this] {
        demoPhotoHelpShown_ = false;
        duringDemoPhotoHelpTearDown_ = false;
        // Clearing the index makes later setup calls do nothing until demoPhotoIndex_ is set
        // again.
        demoPhotoIndex_ = kDemoPhotoCount;
    });
}
