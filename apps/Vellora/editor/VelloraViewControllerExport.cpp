// The editor's side of exporting: the share menu's options, the pictures and
// metadata it hands the export manager, the GPU memory it frees around a
// heavy step, and what it does with an export's outcome.
#include "apps/Vellora/editor/VelloraViewController.h"

#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBView.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "apps/Vellora/usage/VelloraUsage.h"
#include "apps/Vellora/strings/VelloraStrings.h"


// Built on first use with the editor as delegate and the chrome's export presenter; every later
// call returns that same manager.
QBExportManager& VelloraViewController::exportManager()
{
    if (!exportManager_) {
        exportManager_ = std::make_unique<QBExportManager>(this, editorChrome().exportPresenter());
        // Forwards the manager's events to QBTrackEvent, turning an empty label into no label and
        // always passing no value.
        exportManager_->setEventTracker(
            [](const std::string& category, const std::string& action, const std::string& label) {
                QBTrackEvent(category, action, label.empty() ? std::nullopt : std::optional<std::string>(label),
                    std::nullopt);
            });
    }
    return *exportManager_;
}

void VelloraViewController::handleShareMenuOption(unsigned long tag, QBRect rect)
{
    // The breadcrumb is written before the loaded check, so an export attempt without a photograph
    // still leaves a trail.
    breadcrumb(QBFormat("Exporting to %ld", static_cast<long>(tag)));
    if (!state()->loaded) {
        QBLogWarning("Nothing to export: no photograph is loaded");
        return;
    }
    auto& chrome = editorChrome();
    // Only on the wide layout do Instagram and Open In export at once, anchored at the chosen row;
    // every other case, and those two on the phone layout, closes the side drawer first and
    // exports with an empty rect.
    if (!chrome.usesPhoneLayout() && (tag == QBExportMethodInstagram || tag == QBExportMethodOpenIn)) {
        // The "open with" menu points at the chosen row, so the menu stays.
        exportManager().exportWithMethod(tag, rect);
        return;
    }
    // The drawer's callback can outlive the editor, so it exports only if the weak pointer still
    // locks and the alive flag is still true.
    chrome.closeSideDrawerThen(true, [this, tag, alive = std::weak_ptr<bool>(alive_)] {
        const auto live = alive.lock();
        if (live && *live)
            exportManager().exportWithMethod(tag, {});
    });
}

void VelloraViewController::saveAs()
{
    if (!state()->loaded) {
        QBLogWarning("Nothing to save: no photograph is loaded");
        return;
    }
    breadcrumb("Saving as");
    exportManager().saveAs();
}

void VelloraViewController::saveBeforeAfterAs()
{
    // Before and after one and the same picture would show nothing.
    if (!state()->loaded || !state()->changed) {
        QBLogWarning("No before and after picture: the photograph has not been changed");
        return;
    }
    breadcrumb("Saving before and after as");
    exportManager().saveBeforeAfterAs();
}

std::shared_ptr<QBPlatformImage> VelloraViewController::editedImageForExportManager(QBExportManager&)
{
    // No working texture gives the manager a null picture instead of a failure.
    auto texture = state()->workingTexture;
    return texture ? texture->uiImage() : nullptr;
}

std::shared_ptr<QBPlatformImage> VelloraViewController::originalImageForExportManager(QBExportManager&)
{
    auto texture = state()->originalTexture;
    return texture ? texture->uiImage() : nullptr;
}

// Frees the canvas's GPU copy for the heavy step; didPerformMemoryIntensiveOperation must follow
// to bring it back.
void VelloraViewController::willPerformMemoryIntensiveOperation(QBExportManager&)
{
    // The canvas shows the working picture again afterwards; its own copy can go meanwhile.
    if (qbViewReady())
        qbView()->detachContentTexture();
    if (auto content = state()->commonContentTexture)
        content->freeFromGLContext();
}

void VelloraViewController::didPerformMemoryIntensiveOperation(QBExportManager&)
{
    auto session = state();
    auto content = session->commonContentTexture;
    if (content) {
        // Storage is allocated again before the working picture is cloned into it, and the canvas
        // is reattached only after the content is refilled.
        content->allocateInGLContext();
        if (std::dynamic_pointer_cast<QBGLTexture>(content))
            content->loadTextureFromBuffer(nullptr);
        if (session->workingTexture)
            session->workingTexture->cloneToTexture(content);
    }
    if (qbViewReady())
        qbView()->reattachContentTexture();
}

std::optional<nlohmann::json> VelloraViewController::imageMetadataForExportManager(QBExportManager&)
{
    const auto& metadata = state()->metadata;
    // Metadata that is not an object reaches the manager as a JSON null inside the optional, not
    // as an empty optional.
    return metadata.is_object() ? metadata : nlohmann::json(nullptr);
}

void VelloraViewController::exportManager(QBExportManager&, unsigned long exportMethod, bool success)
{
    breadcrumb(QBFormat("Exported to %lu, success: %d", exportMethod, success ? 1 : 0));
    // A failed export only leaves the breadcrumb: no usage report and no events.
    if (!success)
        return;
    usage().reportImageExported(static_cast<long>(exportMethod));
    auto session = state();
    // Methods numbered below Mail count as sharing from Vellora and record the share event at
    // once.
    if (exportMethod < QBExportMethodMail) {
        session->reportEvent(kShareShownEvent);
    } else if (exportMethod == QBExportMethodMail || exportMethod == QBExportMethodCameraRoll) {
        // For Mail or the photo library the tip is offered once, and only after the compare tip
        // has been seen; recording the share event first keeps it from repeating.
        if (!session->queryEvent(kShareShownEvent) && session->queryEvent(kCompareShownEvent)) {
            session->reportEvent(kShareShownEvent);
            editorChrome().showBalloon(_("Tip: share directly\nfrom Vellora!"), {160, 55},
                VelloraEditorControl::kExportButton);
        }
    }
}
