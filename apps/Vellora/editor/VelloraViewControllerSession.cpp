// The editor's session half: closing and reloading, the application going to
// the background and coming back, recovering the active session (the store
// keeps it), out of memory.
#include "apps/Vellora/editor/VelloraViewController.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/texture/QBTexture.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/VelloraUsage.h"
#include "apps/Vellora/strings/VelloraStrings.h"

// ---- Closing and reloading ----

void VelloraViewController::closeImage()
{
    // The close is reported before the session is cleared.
    breadcrumb("Closing image");
    usage().reportImageClosed();
    state()->reset();
    // The canvas lets go of the closed picture's texture (it is set up again
    // with the next one).
    qbView()->teardown();
    resetUndoRedo();
    editorChrome().fadeControl(VelloraEditorControl::kCompareButton, 0, VelloraEditorChrome::kButtonFadeDuration);
    tearDownDemoPhotoHelpViews();
}

void VelloraViewController::reloadOriginalImage()
{
    breadcrumb("Reloading original image");
    editorChrome().fadeControl(VelloraEditorControl::kCanvas, 0, VelloraEditorChrome::kScreenFadeDuration);
    tearDownDemoPhotoHelpViews();
    editorChrome().startActivity(_("Reloading..."), [this] {
        runSafely([this] {
            auto session = state();
            // The session returns to the original image, and a fresh history starts with the
            // original texture as its base entry; with no original texture, no base entry is
            // pushed.
            session->resetStateToOriginalImage();
            resetUndoRedo();
            if (session->originalTexture)
                histories_->pushBaseEntry(*session->originalTexture);
            // The smoothed copies are rebuilt from the reset working texture.
            session->updateSmoothTexturesFromTexture(session->workingTexture);
            // The canvas is set up and faded back in only after the activity stops.
            editorChrome().stopActivity([this] {
                editorChrome().fadeControl(VelloraEditorControl::kCompareButton, 0,
                    VelloraEditorChrome::kButtonFadeDuration);
                setupQBView();
                editorChrome().fadeControl(VelloraEditorControl::kCanvas, 1, VelloraEditorChrome::kScreenFadeDuration);
                updateUndoButtons();
            });
        });
    });
}

void VelloraViewController::confirmReloadOriginal(const std::string& anchor)
{
    // Answer 0 is the first button, Reload Original; Cancel or any other answer does nothing.
    editorChrome().presentActionSheet({_("No undo history. Reload original image? This cannot be undone."),
        {_("Reload Original"), _("Cancel")}, true, anchor, [this](int answer) {
            if (answer == 0)
                reloadOriginalImage();
        }});
}

void VelloraViewController::confirmCloseImage(const std::string& anchor)
{
    const auto close = [this] {
        editorChrome().closeSideDrawer(true);
        setScreenState(VelloraScreenState::Welcome);
    };
    // An unchanged photograph closes without asking.
    if (!state()->changed) {
        close();
        return;
    }
    editorChrome().presentActionSheet(
        {_("This cannot be undone."), {_("Close Image"), _("Cancel")}, true, anchor, [close](int answer) {
            if (answer == 0)
                close();
        }});
}

void VelloraViewController::confirmShowCamera(const std::string& anchor)
{
    // Without a camera nothing is closed: the alert says why.
    if (!camera_ || !camera_->isCameraAvailable()) {
        showCameraController();
        return;
    }
    // The photograph and its history stay until the new picture is ready:
    // a cancelled or failing camera leaves them as they were.
    const auto show = [this] { showCameraController(); };
    // When the photograph is unchanged, the camera shows without asking; when it has changed, the
    // camera shows only if the first button is chosen.
    if (!state()->changed) {
        show();
        return;
    }
    editorChrome().presentActionSheet({_("To show the camera, the current image needs to be closed. This cannot be undone."),
        {_("Show Camera"), _("Cancel")}, false, anchor, [show](int answer) {
            if (answer == 0)
                show();
        }});
}

// ---- Background ----

void VelloraViewController::didEnterBackground()
{
    // The camera is dismissed before the base class handles the move to the background.
    cameraCancelled();
    QBBaseViewController::didEnterBackground();
}

void VelloraViewController::willEnterForeground(bool error)
{
    // The background texture is prepared after the base class has run, and only when there was no
    // error and the view is loaded.
    QBBaseViewController::willEnterForeground(error);
    if (!error && isViewLoaded())
        prepareBackgroundTexture();
}

void VelloraViewController::didEnterForeground(bool error)
{
    // Showing the original is switched off on every return.
    setShowOriginal(false);
    // After an error, the photograph is closed only when the editor is on screen.
    if (isOnScreen() && error) {
        closeImage();
        setScreenState(VelloraScreenState::Welcome);
    }
    // The session in memory is the valid one.
    VelloraSessionStore::discard();
}

std::vector<std::shared_ptr<QBTexture>> VelloraViewController::cachedTextures()
{
    auto textures = QBBaseViewController::cachedTextures();
    auto session = state();
    // Adds the two smoothed copies to the base class's list when they exist.
    for (const auto& texture : {session->fineSmoothWorkingTexture, session->coarseSmoothWorkingTexture})
        if (texture)
            textures.push_back(texture);
    return textures;
}

// ---- Recovery ----

bool VelloraViewController::recoverActiveSessionWithCompletion(std::function<void(bool loaded)> completion)
{
    // With no stored session, returns false and calls completion(false) at once; otherwise returns
    // true, and the completion runs later.
    const auto directory = VelloraSessionStore::storedSession();
    if (!directory) {
        if (completion)
            completion(false);
        return false;
    }
    breadcrumb("Recovering active session");
    editorChrome().startActivity(_("Restoring..."), [this, directory = *directory, completion = std::move(completion)] {
        runSafely([this, directory, completion] {
            // The restore runs behind the activity view; the completion receives whether a
            // photograph is loaded afterwards, not the restore outcome.
            const auto outcome = sessionStore_->restore(directory);
            editorChrome().stopActivity([this, completion, outcome] {
                // Only a damaged store raises an alert; other outcomes are silent.
                if (outcome == VelloraRestoreOutcome::Damaged)
                    editorChrome().presentAlert({_("Your Last Session Could Not Be Restored"),
                        _("Its files are damaged. They were kept aside, and Vellora starts without a photograph."),
                        {_("OK")}, nullptr});
                if (completion)
                    completion(state()->loaded);
            });
        });
    });
    return true;
}

// ---- Out of memory ----

void VelloraViewController::outOfMemory(const QBNotification&)
{
    // The tool is left without its changes before the out-of-memory screen is shown; the flag is
    // cleared here without waiting for that completion.
    dismissChildViewControllersWithCompletion([this] { setScreenState(VelloraScreenState::OutOfMemory); });
    if (auto* delegate = QBAppDelegate::appDelegate())
        delegate->setOutOfMemoryErrorInProcess(false);
}

void VelloraViewController::dismissChildViewControllersWithCompletion(std::function<void()> completion)
{
    runSafely([this, completion = std::move(completion)] {
        // With no tool, the completion runs directly inside runSafely.
        if (tool_)
            dismissQBFeatureViewController(*tool_, false, completion);
        else if (completion)
            completion();
    });
}
