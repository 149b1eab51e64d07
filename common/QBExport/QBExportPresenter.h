#pragma once
// What the export manager needs from the desktop around it: the modal
// activity view, alerts, a short notice, the mail composer, the "open with"
// menu and the save-as chooser. The GTK window implements it; tests record.
//
// All calls come on the main thread, and every callback must be called
// exactly once, on the main thread (later or at once).
#include "common/QBKit/base/QBGeometry.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// How a mail composer finished; the numbers of the usual mail results.
enum class QBMailResult : int {
    Cancelled = 0,
    Saved = 1,
    Sent = 2,  // handed to the mail program to be sent
    Failed = 3,
};

struct QBMailMessage {
    std::string subject;
    std::string htmlBody;
    std::filesystem::path attachment;    // the picture file, already written
    std::string attachmentMimeType;      // "image/jpg"
    std::string attachmentFileName;      // "<app name>.jpg"
};

// How an "open with" menu finished.
enum class QBOpenInResult {
    NoApplications,     // nothing on this machine opens the file
    Dismissed,          // closed without a choice
    SentToApplication,  // the file went to the chosen application
};

class QBExportPresenter {
public:
    virtual ~QBExportPresenter() = default;

    // The modal activity view ("Saving..."): `started` once it shows,
    // `stopped` once it is gone.
    virtual void startActivity(const std::string& message, std::function<void()> started) = 0;
    virtual void stopActivity(std::function<void()> stopped) = 0;
    // An alert with one button.
    virtual void presentAlert(const std::string& title, const std::string& message, const std::string& button) = 0;
    // A short notice that needs no answer ("Saved to Pictures").
    virtual void showNotice(const std::string& text) = 0;

    // Whether a mail program is there to compose with.
    virtual bool canSendMail() = 0;
    // Opens the composer; `presented` once it is up, `finished` with the result.
    virtual void composeMail(const QBMailMessage& message, std::function<void()> presented,
        std::function<void(QBMailResult)> finished) = 0;

    // Whether something on this machine handles an address ("instagram://app").
    virtual bool canOpenURL(const std::string& url) = 0;
    // The "open with" menu for a file of the given type identifier
    // ("public.jpeg"), pointing at `rect` of the editor's view where the
    // desktop can point at all. `annotation` goes to the receiving
    // application where the desktop can pass it on.
    virtual void presentOpenInMenu(const std::filesystem::path& file, const std::string& typeIdentifier,
        const nlohmann::json& annotation, QBRect rect, std::function<void()> presented,
        std::function<void(QBOpenInResult)> finished) = 0;

    // The save-as chooser, starting at `suggestedName`; nothing when the
    // user cancels.
    virtual void chooseSaveDestination(const std::string& suggestedName,
        std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
};
