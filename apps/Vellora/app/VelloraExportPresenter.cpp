/*
 * Carries out the editor's export requests on a Linux desktop: handing a mail to xdg-email,
 * opening a picture in another application, and choosing where to save one, and passes activity,
 * alerts and notices on to the editor chrome. Opening a file goes to the desktop portal's
 * OpenURI.OpenFile when the session bus has the portal name, otherwise to GTK's application
 * chooser, while the photo-sharing type launches the default handler of its URI scheme.
 * Asynchronous steps carry a weak copy of alive_ and do nothing once the presenter is destroyed.
 * Results reach the caller through OpenInRequest, whose presented and finished callbacks each run
 * at most once.
 */
#include "apps/Vellora/app/VelloraExportPresenter.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/app/VelloraEditorChromeView.h"
#include "platform/storage/QBXDGDirectories.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <gio/gunixfdlist.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// A file of this type skips the portal and the chooser and is launched with the default handler of
// the scheme below.
constexpr const char* kPhotoSharingType = "com.instagram.exclusivegram";
constexpr const char* kPhotoSharingScheme = "instagram";

// Collects the text of an HTML body: white space between words becomes one
// space, and line breaks asked for wait until the next text (none at the
// start or the end).
class PlainTextBuilder {
public:
    // Pending separators are written only between pieces of text, never before the first, and
    // trailing ones are never written; pending breaks win over a pending space. Example: "a",
    // lineBreak, space, "b" gives "a\nb".
    void text(std::string_view text)
    {
        if (!out_.empty()) {
            if (breaks_ > 0)
                out_.append(static_cast<size_t>(breaks_), '\n');
            else if (space_)
                out_ += ' ';
        }
        breaks_ = 0;
        space_ = false;
        out_ += text;
    }
    void space() { space_ = true; }
    void lineBreak() { ++breaks_; }
    // Asks for at least two breaks without adding to more already asked: br then p gives 2, three
    // br then p keep 3.
    void paragraph() { breaks_ = std::max(breaks_, 2); }
    std::string result() && { return std::move(out_); }

private:
    std::string out_;
    bool space_ = false;
    int breaks_ = 0;
};

bool isHTMLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// "p" for "<p class=x>", "/p" and "p/"; lower case.
std::string tagName(std::string_view tag)
{
    // A leading slash of a closing tag is skipped; the name ends at the first character that is
    // not a letter or digit, so attributes and a self-closing slash are dropped, and a comment
    // such as "!--" gives an empty name.
    size_t index = 0;
    if (index < tag.size() && tag[index] == '/')
        ++index;
    std::string name;
    while (index < tag.size() && g_ascii_isalnum(tag[index]))
        name += g_ascii_tolower(tag[index++]);
    return name;
}

// Takes ownership of the handler and unreferences it, so the caller only learns whether one
// exists; null gives false.
bool appExists(GAppInfo* handler)
{
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

// Starts `app` on the file; logs why when it cannot.
bool launch(GAppInfo* app, const std::filesystem::path& path, GtkWindow* window)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GList* files = g_list_append(nullptr, file);
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window)));
    GError* error = nullptr;
    // On failure the app id and error message are logged; the file, list and launch context are
    // released in both cases.
    const bool launched = g_app_info_launch(app, files, G_APP_LAUNCH_CONTEXT(context), &error);
    if (!launched) {
        QBLogError("Could not open %s with %s: %s", path.c_str(), g_app_info_get_id(app) ? g_app_info_get_id(app) : "?",
            error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    g_object_unref(context);
    g_list_free(files);
    g_object_unref(file);
    return launched;
}

}  // namespace

// Scans once: tags are dropped except br, one line break, and p or div, opening or closing, a
// paragraph break; the five listed entities are decoded and any other & stays, so "&#39;" comes
// out unchanged; runs of white space become one space, and a < with no later > is kept. Example:
// "<p>Hi&amp;<b>you</b></p><p>x</p>" gives "Hi&you\n\nx".
std::string VelloraPlainTextFromHTML(const std::string& html)
{
    static const std::pair<std::string_view, std::string_view> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    PlainTextBuilder builder;
    size_t index = 0;
    while (index < html.size()) {
        const char c = html[index];
        if (c == '<') {
            const size_t end = html.find('>', index + 1);
            if (end == std::string::npos) {
                builder.text("<");
                ++index;
                continue;
            }
            const std::string name = tagName(std::string_view(html).substr(index + 1, end - index - 1));
            if (name == "br")
                builder.lineBreak();
            else if (name == "p" || name == "div")
                builder.paragraph();
            index = end + 1;
            continue;
        }
        if (c == '&') {
            const auto entity = std::find_if(std::begin(entities), std::end(entities),
                [&](const auto& known) { return std::string_view(html).substr(index, known.first.size()) == known.first; });
            if (entity != std::end(entities)) {
                builder.text(entity->second);
                index += entity->first.size();
            } else {
                builder.text("&");
                ++index;
            }
            continue;
        }
        if (isHTMLSpace(c)) {
            builder.space();
            ++index;
            continue;
        }
        size_t end = index;
        // A word runs to the next tag, entity or white space and is added in one piece.
        while (end < html.size() && html[end] != '<' && html[end] != '&' && !isHTMLSpace(html[end]))
            ++end;
        builder.text(std::string_view(html).substr(index, end - index));
        index = end;
    }
    return std::move(builder).result();
}

// Example: program P, subject "Hi", an HTML body that is only white space and attachment
// /tmp/a.jpg give {P, "--utf8", "--subject", "Hi", "--attach", "/tmp/a.jpg"}, since the body turns
// into empty text.
std::vector<std::string> VelloraMailCommand(const std::string& program, const QBMailMessage& message)
{
    // xdg-email refuses an option without a value: empty parts are left out.
    std::vector<std::string> argv {program, "--utf8"};
    if (!message.subject.empty()) {
        argv.push_back("--subject");
        argv.push_back(message.subject);
    }
    const std::string body = VelloraPlainTextFromHTML(message.htmlBody);
    if (!body.empty()) {
        argv.push_back("--body");
        argv.push_back(body);
    }
    if (!message.attachment.empty()) {
        argv.push_back("--attach");
        argv.push_back(message.attachment.string());
    }
    return argv;
}

// ---- The presenter ----

struct VelloraExportPresenter::OpenInRequest {
    std::filesystem::path file;
    std::string contentType;
    std::function<void()> presented;
    std::function<void(QBOpenInResult)> finished;

    // Moving the callback out before calling it makes it run at most once.
    void present()
    {
        if (auto shown = std::move(presented))
            shown();
    }
    // Clearing presented first means a presentation can no longer be reported after the result; a
    // second finish does nothing.
    void finish(QBOpenInResult result)
    {
        presented = nullptr;
        if (auto done = std::move(finished))
            done(result);
    }
};

// One "open with" question to the portal: the subscription to the answer on
// its request object. Owned by the presenter until the answer comes.
struct VelloraExportPresenter::PortalRequest {
    VelloraExportPresenter* presenter;
    std::shared_ptr<OpenInRequest> request;
    GDBusConnection* bus;
    guint subscription = 0;

    // Takes its own reference to the bus, released in the destructor after the subscription ends.
    PortalRequest(VelloraExportPresenter* presenter, std::shared_ptr<OpenInRequest> request, GDBusConnection* bus)
        : presenter(presenter), request(std::move(request)), bus(G_DBUS_CONNECTION(g_object_ref(bus)))
    {
    }
    ~PortalRequest()
    {
        unsubscribe();
        g_object_unref(bus);
    }
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    // Replaces any earlier subscription; it matches the portal's sender, the Request interface's
    // Response signal and exactly this object path.
    void subscribe(const std::string& path)
    {
        unsubscribe();
        subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, "org.freedesktop.portal.Request",
            "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalRequest::onResponse, this, nullptr);
    }
    void unsubscribe()
    {
        if (subscription != 0)
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        subscription = 0;
    }

    // The signal carries a response code and a results dictionary; 0 counts as sent to an
    // application and any other code as dismissed.
    static void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
        gpointer data)
    {
        auto* self = static_cast<PortalRequest*>(data);
        guint32 response = 2;
        g_variant_get(parameters, "(u@a{sv})", &response, nullptr);
        // The request is copied out before the presenter deletes this object, so finish can still
        // run after self is gone.
        auto request = self->request;
        self->presenter->forgetPortalRequest(self);  // deletes `self`
        request->finish(response == 0 ? QBOpenInResult::SentToApplication : QBOpenInResult::Dismissed);
    }
};

// One cancellable serves every bus call and process wait, and the destructor cancels it.
VelloraExportPresenter::VelloraExportPresenter(GtkWindow* window, VelloraEditorChromeView& chrome)
    : window_(window), chrome_(chrome), cancellable_(g_cancellable_new())
{
}

// Expiring alive_ first makes every callback that checks it do nothing; cancelling then ends
// pending bus calls and waits, whose callbacks still run later and free their own data. Dropping
// the portal requests ends their subscriptions, and an open chooser is disconnected before it is
// destroyed so its response handler does not run.
VelloraExportPresenter::~VelloraExportPresenter()
{
    alive_.reset();
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    portalRequests_.clear();
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_, this);
        g_object_remove_weak_pointer(G_OBJECT(chooser_), reinterpret_cast<gpointer*>(&chooser_));
        gtk_window_destroy(GTK_WINDOW(chooser_));
    }
    if (saveChooser_) {
        g_signal_handlers_disconnect_by_data(saveChooser_, this);
        gtk_native_dialog_destroy(saveChooser_);
        // The save chooser holds the reference it was created with, so it is destroyed and then
        // unreferenced.
        g_object_unref(saveChooser_);
    }
}

void VelloraExportPresenter::later(std::function<void()> work)
{
    // Results are reported through this on a later main-thread turn, so a caller never gets them
    // from inside its own call; work is skipped when empty or when the presenter is gone.
    QBMainThread::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired() && work)
            work();
    });
}

void VelloraExportPresenter::startActivity(const std::string& message, std::function<void()> started)
{
    chrome_.startActivity(message, std::move(started));
}

void VelloraExportPresenter::stopActivity(std::function<void()> stopped)
{
    chrome_.stopActivity(std::move(stopped));
}

void VelloraExportPresenter::presentAlert(const std::string& title, const std::string& message,
    const std::string& button)
{
    VelloraAlert alert;
    alert.title = title;
    alert.message = message;
    alert.buttons = {button};
    chrome_.presentAlert(alert);
}

void VelloraExportPresenter::showNotice(const std::string& text)
{
    // The text is kept in lastNotice_ and logged even when no toast overlay is set.
    lastNotice_ = text;
    QBLogInfo("%s", text.c_str());
    if (!toasts_)
        return;
    // A label of our own: a notice names a file and its folder, which must
    // wrap rather than be cut off on a narrow window (and is plain text,
    // where a toast's own title would read markup).
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    // The toast takes the label's natural width: keep it inside the narrowest window of each layout.
    gtk_label_set_max_width_chars(GTK_LABEL(label), chrome_.usesPhoneLayout() ? 28 : 50);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(label, "heading");
    // The title stays empty because the custom label takes its place; the toast shows for 5
    // seconds.
    AdwToast* toast = adw_toast_new("");
    adw_toast_set_custom_title(toast, label);
    adw_toast_set_timeout(toast, 5);
    adw_toast_overlay_add_toast(toasts_, toast);
}

// ---- Mail ----

std::string VelloraExportPresenter::mailProgram()
{
    // VELLORA_XDG_EMAIL, when set and not empty, names the program looked up instead of xdg-email;
    // the result is its full path from PATH, or empty when not found.
    const char* override = g_getenv("VELLORA_XDG_EMAIL");
    gchar* found = g_find_program_in_path(override && *override ? override : "xdg-email");
    std::string program = found ? found : "";
    g_free(found);
    return program;
}

bool VelloraExportPresenter::canSendMail()
{
    // Needs both a default mailto handler and the mail program.
    return appExists(g_app_info_get_default_for_uri_scheme("mailto")) && !mailProgram().empty();
}

void VelloraExportPresenter::composeMail(const QBMailMessage& message, std::function<void()> presented,
    std::function<void(QBMailResult)> finished)
{
    // A program that cannot be found or started reports Failed on a later turn. Otherwise
    // presented runs as soon as the process starts, and finished runs when it exits: Sent only for
    // a normal exit with status 0, Failed otherwise, with -1 logged as the status when it did not
    // exit normally.
    const std::string program = mailProgram();
    if (program.empty()) {
        QBLogError("No xdg-email to hand the mail to");
        later([finished = std::move(finished)] { finished(QBMailResult::Failed); });
        return;
    }
    const std::vector<std::string> argv = VelloraMailCommand(program, message);
    // The pointers point into argv, which lives through the call; the list ends with the null
    // g_subprocess_newv needs.
    std::vector<const char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(pointers.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        QBLogError("Could not start %s: %s", program.c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
        later([finished = std::move(finished)] { finished(QBMailResult::Failed); });
        return;
    }
    struct Waiting {
        std::weak_ptr<bool> alive;
        std::string program;
        std::function<void(QBMailResult)> finished;
    };
    g_subprocess_wait_async(process, cancellable_, [](GObject* source, GAsyncResult* result, gpointer data) {
        // The waiting state is owned by this callback and freed on every path; after the
        // destructor's cancel, alive has expired and finished is not called.
        std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
        GError* error = nullptr;
        const bool ended = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
        g_clear_error(&error);
        if (waiting->alive.expired())
            return;
        GSubprocess* process = G_SUBPROCESS(source);
        const bool handedOver = ended && g_subprocess_get_successful(process);
        if (!handedOver) {
            QBLogError("%s did not take the message (exit status %d)", waiting->program.c_str(),
                ended && g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1);
        }
        waiting->finished(handedOver ? QBMailResult::Sent : QBMailResult::Failed);
    }, new Waiting {alive_, program, std::move(finished)});
    // The pending wait holds its own reference to the process, so this one can go now.
    g_object_unref(process);
    if (presented)
        presented();
}

// ---- Open with ----

bool VelloraExportPresenter::canOpenURL(const std::string& url)
{
    // True only when the URL has a scheme, such as "mailto" in a mailto: URL, and some application
    // is its default handler; text without a scheme gives false.
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme)
        return false;
    const bool handled = appExists(g_app_info_get_default_for_uri_scheme(scheme));
    g_free(scheme);
    return handled;
}

// The annotation and the rectangle are not used. Other types get image/jpeg for public.jpeg, or a
// type guessed from the file name with application/octet-stream when nothing is guessed; the
// content type matters only if the chooser is shown.
void VelloraExportPresenter::presentOpenInMenu(const std::filesystem::path& file, const std::string& typeIdentifier,
    const nlohmann::json&, QBRect, std::function<void()> presented, std::function<void(QBOpenInResult)> finished)
{
    // Neither the portal nor the chooser can pass an annotation on or point
    // at a place in the window: both show a dialog of their own.
    auto request = std::make_shared<OpenInRequest>();
    request->file = file;
    request->presented = std::move(presented);
    request->finished = std::move(finished);
    if (typeIdentifier == kPhotoSharingType) {
        launchSchemeHandler(kPhotoSharingScheme, request);
        return;
    }
    if (typeIdentifier == "public.jpeg") {
        request->contentType = "image/jpeg";
    } else {
        gchar* guessed = g_content_type_guess(file.c_str(), nullptr, 0, nullptr);
        request->contentType = guessed ? guessed : "application/octet-stream";
        g_free(guessed);
    }

    // A session bus that cannot be reached goes straight to the chooser. Otherwise NameHasOwner
    // asks, with a 2 s timeout, whether the portal is running, and a failed or timed-out call
    // counts as no portal.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        openWithChooser(request);
        return;
    }
    struct Lookup {
        std::weak_ptr<bool> alive;
        VelloraExportPresenter* self;
        std::shared_ptr<OpenInRequest> request;
        GDBusConnection* bus;
    };
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        cancellable_, [](GObject*, GAsyncResult* result, gpointer data) {
            // Lookup owns the bus reference from g_bus_get_sync, released at the end whether or
            // not the presenter is still there.
            std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
            GVariant* reply = g_dbus_connection_call_finish(lookup->bus, result, nullptr);
            gboolean portal = FALSE;
            if (reply) {
                g_variant_get(reply, "(b)", &portal);
                g_variant_unref(reply);
            }
            if (!lookup->alive.expired()) {
                if (portal)
                    lookup->self->openWithPortal(lookup->request, lookup->bus);
                else
                    lookup->self->openWithChooser(lookup->request);
            }
            g_object_unref(lookup->bus);
        },
        new Lookup {alive_, this, request, bus});
}

// On X11 the handle is "x11:" followed by the window's XID in hex, so XID 0x3a00007 gives
// "x11:3a00007"; on other backends it is empty and the portal gets no parent.
std::string VelloraExportPresenter::portalParentWindow() const
{
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface && GDK_IS_X11_SURFACE(surface)) {
        char handle[32];
        std::snprintf(handle, sizeof handle, "x11:%lx", static_cast<unsigned long>(gdk_x11_surface_get_xid(surface)));
        return handle;
    }
#endif
    return {};
}

void VelloraExportPresenter::forgetPortalRequest(PortalRequest* request)
{
    // Erasing destroys the PortalRequest, which unsubscribes; the pointer must not be used
    // afterwards.
    portalRequests_.erase(std::remove_if(portalRequests_.begin(), portalRequests_.end(),
                              [request](const auto& held) { return held.get() == request; }),
        portalRequests_.end());
}

bool VelloraExportPresenter::holdsPortalRequest(PortalRequest* request) const
{
    // Lets a late callback check that its raw pointer still names a held request before using it.
    return std::any_of(portalRequests_.begin(), portalRequests_.end(),
        [request](const auto& held) { return held.get() == request; });
}

void VelloraExportPresenter::openWithPortal(std::shared_ptr<OpenInRequest> request, GDBusConnection* bus)
{
    // The portal gets an open read-only descriptor rather than a path; a file that cannot be
    // opened goes to the chooser.
    const int descriptor = ::open(request->file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        QBLogError("Could not open %s for the portal: %s", request->file.c_str(), std::strerror(errno));
        openWithChooser(request);
        return;
    }
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&descriptor, 1);  // owns it from here

    // The portal answers on a request object whose path follows from our bus
    // name and a token of ours: listen there before asking, so that no answer
    // can come before the subscription.
    static unsigned requests = 0;
    // The counter is shared by every presenter. Example: the third request on a connection whose
    // unique name is ":1.42" gets token vellora3 and expects the path
    // /org/freedesktop/portal/desktop/request/1_42/vellora3.
    const std::string token = "vellora" + std::to_string(++requests);
    const char* unique = g_dbus_connection_get_unique_name(bus);
    std::string sender = unique && *unique == ':' ? unique + 1 : "";
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string expectedPath = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    // The request is held and subscribed before the call goes out; the call's data keeps only a
    // raw pointer to it, checked with holdsPortalRequest before use.
    portalRequests_.push_back(std::make_unique<PortalRequest>(this, request, bus));
    PortalRequest* waiting = portalRequests_.back().get();
    waiting->subscribe(expectedPath);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // "ask" has the portal let the user choose the application.
    g_variant_builder_add(&options, "{sv}", "ask", g_variant_new_boolean(TRUE));
    const std::string parent = portalParentWindow();
    struct Calling {
        std::weak_ptr<bool> alive;
        VelloraExportPresenter* self;
        PortalRequest* waiting;
        std::string expectedPath;
    };
    // The arguments are the parent handle, the index 0 of the descriptor in the list sent along,
    // and the options built above.
    g_dbus_connection_call_with_unix_fd_list(bus, kPortalName, kPortalPath, "org.freedesktop.portal.OpenURI",
        "OpenFile", g_variant_new("(sha{sv})", parent.c_str(), 0, &options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, -1, descriptors, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Calling> calling(static_cast<Calling*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), nullptr,
                result, &error);
            const std::string why = error ? error->message : "no answer";
            g_clear_error(&error);
            // Gone with the presenter, or answered before this reply came.
            const bool waiting = !calling->alive.expired() && calling->self->holdsPortalRequest(calling->waiting);
            if (!waiting) {
                if (reply)
                    g_variant_unref(reply);
                return;
            }
            auto request = calling->waiting->request;
            if (!reply) {
                // A portal without "open with": GTK's chooser instead.
                QBLogWarning("The desktop portal cannot open files (%s)", why.c_str());
                calling->self->forgetPortalRequest(calling->waiting);
                calling->self->openWithChooser(request);
                return;
            }
            const char* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            if (handle && calling->expectedPath != handle)
                calling->waiting->subscribe(handle);  // an older portal chose the path itself
            g_variant_unref(reply);
            // presented runs once the portal has accepted the call; finished waits for the
            // Response signal.
            request->present();
        },
        new Calling {alive_, this, waiting, expectedPath});
    // The pending call keeps its own reference to the descriptor list, so the one from
    // g_unix_fd_list_new_from_array can go.
    g_object_unref(descriptors);
}

void VelloraExportPresenter::openWithChooser(std::shared_ptr<OpenInRequest> request)
{
    // With no application registered for the content type, NoApplications is reported on a later
    // turn and no dialog shows.
    GList* applications = g_app_info_get_all_for_type(request->contentType.c_str());
    const bool none = applications == nullptr;
    g_list_free_full(applications, g_object_unref);
    if (none) {
        later([request] { request->finish(QBOpenInResult::NoApplications); });
        return;
    }
    // Answering an open chooser as cancelled finishes its request as Dismissed and destroys it, so
    // one chooser shows at a time.
    if (chooser_)
        gtk_dialog_response(GTK_DIALOG(chooser_), GTK_RESPONSE_CANCEL);

    GtkWidget* dialog = gtk_app_chooser_dialog_new_for_content_type(window_,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), request->contentType.c_str());
    gtk_widget_set_name(dialog, kOpenInChooserName);
    gtk_window_set_title(GTK_WINDOW(dialog), _("Open With"));
    gtk_app_chooser_dialog_set_heading(GTK_APP_CHOOSER_DIALOG(dialog),
        _("Choose an application to open the picture from Vellora with."));
    // The request rides on the dialog as a heap shared_ptr, freed with the dialog.
    g_object_set_data_full(G_OBJECT(dialog), "request", new std::shared_ptr<OpenInRequest>(request),
        [](gpointer data) { delete static_cast<std::shared_ptr<OpenInRequest>*>(data); });
    // OK with a selected application launches it on the file and gives SentToApplication only when
    // the launch works; any other answer or a failed launch gives Dismissed. The request is copied
    // out first so finish can run after the dialog and its data are destroyed.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
        auto* self = static_cast<VelloraExportPresenter*>(data);
        auto request = *static_cast<std::shared_ptr<OpenInRequest>*>(g_object_get_data(G_OBJECT(shown), "request"));
        QBOpenInResult result = QBOpenInResult::Dismissed;
        if (response == GTK_RESPONSE_OK) {
            if (GAppInfo* application = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(shown))) {
                if (launch(application, request->file, self->window_))
                    result = QBOpenInResult::SentToApplication;
                g_object_unref(application);
            }
        }
        g_signal_handlers_disconnect_by_data(shown, self);
        if (self->chooser_ == GTK_WIDGET(shown)) {
            g_object_remove_weak_pointer(G_OBJECT(shown), reinterpret_cast<gpointer*>(&self->chooser_));
            self->chooser_ = nullptr;
        }
        gtk_window_destroy(GTK_WINDOW(shown));
        request->finish(result);
    }), this);
    chooser_ = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&chooser_));
    gtk_window_present(GTK_WINDOW(dialog));
    // presented runs as soon as the dialog shows.
    request->present();
}

void VelloraExportPresenter::launchSchemeHandler(const std::string& scheme, std::shared_ptr<OpenInRequest> request)
{
    // The handler is launched at once; the outcome comes on a later turn: presented then
    // SentToApplication when the launch worked, Dismissed without presented when it failed,
    // NoApplications when no handler is set.
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler) {
        later([request] { request->finish(QBOpenInResult::NoApplications); });
        return;
    }
    const bool launched = launch(handler, request->file, window_);
    g_object_unref(handler);
    later([request, launched] {
        if (launched)
            request->present();
        request->finish(launched ? QBOpenInResult::SentToApplication : QBOpenInResult::Dismissed);
    });
}

// ---- Save as ----

void VelloraExportPresenter::chooseSaveDestination(const std::string& suggestedName,
    std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    // VELLORA_SAVE_AS_PATH, when set and not empty, answers with that path on a later turn and no
    // dialog shows.
    if (const char* answer = g_getenv("VELLORA_SAVE_AS_PATH"); answer && *answer) {
        later([chosen = std::move(chosen), path = std::filesystem::path(answer)] { chosen(path); });
        return;
    }
    if (saveChooser_) {
        // One chooser at a time: the earlier question counts as cancelled.
        gtk_native_dialog_hide(saveChooser_);
        // Calling the handler directly runs the earlier callback with no path and releases that
        // chooser before the new one is made.
        onSaveChosen(saveChooser_, GTK_RESPONSE_CANCEL, this);
    }

    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(_("Save Picture As"), window_,
        GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedName.c_str());
    // The chooser starts in the pictures folder only when it is a directory; the error_code
    // overload keeps a failed check from throwing.
    const std::filesystem::path pictures = QBXDGDirectories::picturesDirectory();
    std::error_code error;
    if (std::filesystem::is_directory(pictures, error)) {
        GFile* folder = g_file_new_for_path(pictures.c_str());
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
        g_object_unref(folder);
    }
    struct Format {
        const char* name;
        const char* mimeType;
        std::vector<const char*> suffixes;
    };
    for (const Format& format : {Format {_("JPEG picture"), "image/jpeg", {"jpg", "jpeg"}},
             Format {_("PNG picture"), "image/png", {"png"}}}) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, format.name);
        gtk_file_filter_add_mime_type(filter, format.mimeType);
        for (const char* suffix : format.suffixes)
            gtk_file_filter_add_suffix(filter, suffix);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        // The chooser holds its own reference to the filter, so the one from gtk_file_filter_new
        // can go.
        g_object_unref(filter);
    }

    g_object_set_data_full(G_OBJECT(chooser), "chosen", new SaveChosen(std::move(chosen)),
        [](gpointer data) { delete static_cast<SaveChosen*>(data); });
    g_signal_connect(chooser, "response", G_CALLBACK(&VelloraExportPresenter::onSaveChosen), this);
    saveChooser_ = GTK_NATIVE_DIALOG(chooser);
    gtk_native_dialog_show(saveChooser_);
}

// Accept yields the chosen file's local path; a file with no local path is logged and reported as
// no path, as are cancel and any other response. The callback is moved out before the dialog and
// its data are destroyed and runs last, so it may start another save.
void VelloraExportPresenter::onSaveChosen(GtkNativeDialog* shown, int response, gpointer data)
{
    auto* self = static_cast<VelloraExportPresenter*>(data);
    std::optional<std::filesystem::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(shown))) {
            if (char* local = g_file_get_path(file)) {
                path = std::filesystem::path(local);
                g_free(local);
            } else {
                char* uri = g_file_get_uri(file);
                QBLogError("Cannot save to %s: not a local file", uri);
                g_free(uri);
            }
            g_object_unref(file);
        }
    }
    auto chosen = std::move(*static_cast<SaveChosen*>(g_object_get_data(G_OBJECT(shown), "chosen")));
    g_signal_handlers_disconnect_by_data(shown, self);
    // saveChooser_ is cleared only when it is this dialog, so a newer chooser stays tracked.
    if (self->saveChooser_ == shown)
        self->saveChooser_ = nullptr;
    gtk_native_dialog_destroy(shown);
    // Drops the reference held since gtk_file_chooser_native_new.
    g_object_unref(shown);
    if (chosen)
        chosen(path);
}
