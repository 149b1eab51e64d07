#pragma once
// The export kit's desktop services in the window: the activity view and the
// alerts of the editor's chrome, a toast for notices, the mail program through
// xdg-email, "open with" through the desktop portal (or GTK's application
// chooser where no portal runs) and the save-as file chooser.
//
// A callback the presenter was given is never called after the presenter is
// gone: the window destroys the editor (and its export manager) first.
//
// Test hooks (environment variables, read at each use):
//   VELLORA_XDG_EMAIL     the program run instead of xdg-email, with the same
//                         arguments (a script that records them)
//   VELLORA_SAVE_AS_PATH  the save-as chooser answers with this path at once
//                         instead of showing
#include "common/QBExport/QBExportPresenter.h"

#include <adwaita.h>

#include <memory>
#include <string>
#include <vector>

class VelloraEditorChromeView;

// The plain text of an HTML mail body (xdg-email passes no HTML): <br> ends a
// line, paragraphs (<p>, <div>) are separated by an empty line, other tags are
// dropped, &amp; &lt; &gt; &quot; &apos; are decoded and white space is
// collapsed as a browser would.
std::string VelloraPlainTextFromHTML(const std::string& html);

// The argument vector (program first) that hands `message` to the mail
// program: every value is one argument of its own, never parsed by a shell.
std::vector<std::string> VelloraMailCommand(const std::string& program, const QBMailMessage& message);

class VelloraExportPresenter : public QBExportPresenter {
public:
    static constexpr const char* kOpenInChooserName = "open-in-chooser";

    // `window` and `chrome` must outlive the presenter.
    VelloraExportPresenter(GtkWindow* window, VelloraEditorChromeView& chrome);
    ~VelloraExportPresenter() override;
    VelloraExportPresenter(const VelloraExportPresenter&) = delete;
    VelloraExportPresenter& operator=(const VelloraExportPresenter&) = delete;

    // Where notices appear; without one they are only logged.
    void setToastOverlay(AdwToastOverlay* overlay) { toasts_ = overlay; }
    // The text of the last notice shown (empty before the first).
    const std::string& lastNotice() const { return lastNotice_; }
    // The "open with" chooser while it is open (tests answer it), else null.
    GtkWidget* openInChooser() const { return chooser_; }

    // The mail program this presenter runs (xdg-email or the test hook's),
    // as found on the PATH; empty when there is none.
    static std::string mailProgram();

    // QBExportPresenter
    void startActivity(const std::string& message, std::function<void()> started) override;
    void stopActivity(std::function<void()> stopped) override;
    void presentAlert(const std::string& title, const std::string& message, const std::string& button) override;
    void showNotice(const std::string& text) override;
    bool canSendMail() override;
    // `presented` once xdg-email runs; Sent when it hands the message to the
    // mail program (exit status 0), Failed otherwise (and when it cannot start,
    // without `presented`).
    void composeMail(const QBMailMessage& message, std::function<void()> presented,
        std::function<void(QBMailResult)> finished) override;
    bool canOpenURL(const std::string& url) override;
    // The photo-sharing application's type goes straight to the handler of
    // its scheme. Other files go to the portal's "open with" dialog, or to
    // GTK's application chooser where no portal runs; `presented` once one
    // is up (not for NoApplications).
    void presentOpenInMenu(const std::filesystem::path& file, const std::string& typeIdentifier,
        const nlohmann::json& annotation, QBRect rect, std::function<void()> presented,
        std::function<void(QBOpenInResult)> finished) override;
    void chooseSaveDestination(const std::string& suggestedName,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override;

private:
    struct OpenInRequest;
    struct PortalRequest;
    void forgetPortalRequest(PortalRequest* request);
    bool holdsPortalRequest(PortalRequest* request) const;
    void openWithPortal(std::shared_ptr<OpenInRequest> request, GDBusConnection* bus);
    void openWithChooser(std::shared_ptr<OpenInRequest> request);
    void launchSchemeHandler(const std::string& scheme, std::shared_ptr<OpenInRequest> request);
    // Runs `work` on a later turn of the main loop unless the presenter is gone by then.
    void later(std::function<void()> work);
    std::string portalParentWindow() const;
    using SaveChosen = std::function<void(std::optional<std::filesystem::path>)>;
    static void onSaveChosen(GtkNativeDialog* chooser, int response, gpointer self);

    GtkWindow* window_;
    VelloraEditorChromeView& chrome_;
    AdwToastOverlay* toasts_ = nullptr;
    std::string lastNotice_;
    GtkWidget* chooser_ = nullptr;          // weak: cleared when it goes
    GtkNativeDialog* saveChooser_ = nullptr;
    GCancellable* cancellable_;
    std::vector<std::unique_ptr<PortalRequest>> portalRequests_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
