/*
 * Talks to the desktop camera portal over the session bus with asynchronous GDBus calls. The
 * shared Calls state holds the connection, a cancellable, the received descriptor and the waiting
 * open callback. Each callback gets its own heap-allocated weak reference, so a reply that comes
 * after the portal object is gone finds nothing and only frees its data. probe reads the portal's
 * IsCameraPresent property. open calls AccessCamera, waits for the request's Response signal, then
 * calls OpenPipeWireRemote and passes the received descriptor to the waiting callback.
 */
#include "platform/camera/QBCameraPortal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kCameraInterface = "org.freedesktop.portal.Camera";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

}  // namespace

// Held through a shared_ptr so the weak references carried by pending calls can tell whether the
// owner still exists; destroying it cancels every call made with its cancellable.
struct QBCameraPortal::Calls : std::enable_shared_from_this<Calls> {
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    std::optional<bool> present;
    // The PipeWire descriptor last handed out; it is owned here and closed when replaced or when
    // Calls is destroyed.
    int fd = -1;
    // Nonzero only while an AccessCamera answer is awaited; finishOpen and the destructor
    // unsubscribe and clear it.
    guint responseSubscription = 0;
    // Non-empty while an open is in progress, which is how open refuses a second request.
    std::function<void(int, const std::string&)> openDone;

    ~Calls()
    {
        // Cancelling first makes every pending call finish with G_IO_ERROR_CANCELLED, which the
        // callbacks treat as silence, not as a failure to report.
        g_cancellable_cancel(cancellable);
        if (connection && responseSubscription)
            g_dbus_connection_signal_unsubscribe(connection, responseSubscription);
        if (connection)
            g_object_unref(connection);
        g_object_unref(cancellable);
        if (fd >= 0)
            close(fd);
    }

    // Each asynchronous call gets its own heap weak_ptr. The completion callback frees it through
    // take; for the signal subscription the destroy notifier frees it instead.
    gpointer weak() { return new std::weak_ptr<Calls>(weak_from_this()); }
    static std::shared_ptr<Calls> take(gpointer data)
    {
        auto* reference = static_cast<std::weak_ptr<Calls>*>(data);
        // Locked before the delete; the result is null when the Calls has already been destroyed.
        auto calls = reference->lock();
        delete reference;
        return calls;
    }

    bool connect()
    {
        if (!connection)
            // The application registered on the session bus at start: this is its
            // open connection, handed back at once.
            connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        return connection != nullptr;
    }

    void finishOpen(int result, const std::string& error)
    {
        if (connection && responseSubscription) {
            g_dbus_connection_signal_unsubscribe(connection, responseSubscription);
            responseSubscription = 0;
        }
        // openDone is cleared before done runs, so done may start another open. keep holds Calls
        // alive if done destroys the owning portal.
        if (auto done = std::move(openDone)) {
            openDone = nullptr;
            auto keep = shared_from_this();
            done(result, error);
        }
    }

    // The request object's path the portal will use for `token`.
    std::string requestPath(const std::string& token) const
    {
        // The unique name without its leading ':' and with '.' turned to '_'. For example ":1.42"
        // with token "qbcamera1234_7" gives
        // "/org/freedesktop/portal/desktop/request/1_42/qbcamera1234_7".
        std::string sender = g_dbus_connection_get_unique_name(connection) + 1;  // without ':'
        std::replace(sender.begin(), sender.end(), '.', '_');
        return std::string(kPortalPath) + "/request/" + sender + "/" + token;
    }

    void accessCamera()
    {
        static std::atomic<unsigned> counter {0};
        // The process id plus an atomic counter give a fresh token for each request within this
        // process.
        const std::string token = "qbcamera" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        // Subscribed before the call, so a quick answer is not missed.
        responseSubscription = g_dbus_connection_signal_subscribe(connection, kPortalService, kRequestInterface,
            "Response", requestPath(token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            onResponse, weak(), [](gpointer reference) { delete static_cast<std::weak_ptr<Calls>*>(reference); });
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        // The object path in the reply is not used; the answer arrives only through the Response
        // signal subscribed above.
        g_dbus_connection_call(connection, kPortalService, kPortalPath, kCameraInterface, "AccessCamera",
            g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
            onAccessRequested, weak());
    }

    // Reports only a failed call; on success the result comes later through onResponse.
    // Cancellation stays silent.
    static void onAccessRequested(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto calls = take(data);
        if (reply)
            g_variant_unref(reply);
        if (error) {
            if (calls && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                calls->finishOpen(-1, error->message);
            g_error_free(error);
        }
    }

    static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        // The subscription's weak reference is only locked here, not taken; the subscription's
        // destroy notifier frees it.
        auto calls = static_cast<std::weak_ptr<Calls>*>(data)->lock();
        if (!calls || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
            return;
        // 0 means access was granted and 1 that the user refused; any other code, including the
        // default 2 kept when nothing is read, is reported as a portal failure.
        guint32 response = 2;
        g_variant_get(parameters, "(u@a{sv})", &response, nullptr);
        if (response != 0) {
            calls->finishOpen(-1, response == 1 ? "Access to the camera was refused." : "The camera portal failed.");
            return;
        }
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // OpenPipeWireRemote answers with an index into an attached descriptor list, so the
        // fd-list form of the call is needed.
        g_dbus_connection_call_with_unix_fd_list(calls->connection, kPortalService, kPortalPath, kCameraInterface,
            "OpenPipeWireRemote", g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, calls->cancellable, onRemoteOpened, calls->weak());
    }

    static void onRemoteOpened(GObject* source, GAsyncResult* result, gpointer data)
    {
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
        auto calls = take(data);
        int fd = -1;
        std::string reason;
        if (reply && fds) {
            gint32 index = -1;
            g_variant_get(reply, "(h)", &index);
            // The descriptor returned here is a duplicate owned by this code; the list's own copy
            // closes with the list below.
            fd = g_unix_fd_list_get(fds, index, &error);
        }
        if (error)
            reason = error->message;
        else if (fd < 0)
            reason = "The camera portal gave no PipeWire connection.";
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (reply)
            g_variant_unref(reply);
        if (fds)
            g_object_unref(fds);
        // No one would own the descriptor if the portal is gone or the call was cancelled, so it
        // is closed here.
        if (!calls || cancelled) {
            if (fd >= 0)
                close(fd);
            return;
        }
        // A descriptor from an earlier open is closed before the new one replaces it.
        if (calls->fd >= 0)
            close(calls->fd);
        calls->fd = fd;
        // On success the reason is empty; on failure fd is -1 and the reason says why.
        calls->finishOpen(fd, reason);
    }
};

QBCameraPortal::QBCameraPortal() : calls_(std::make_shared<Calls>()) {}

QBCameraPortal::~QBCameraPortal() = default;

std::optional<bool> QBCameraPortal::cameraPresent() const
{
    return calls_->present;
}

void QBCameraPortal::probe(std::function<void(bool present)> answered)
{
    // Without a session bus the answer is false at once, and answered runs synchronously before
    // probe returns.
    if (!calls_->connect()) {
        calls_->present = false;
        if (answered)
            answered(false);
        return;
    }
    // Carries the weak reference and the callback through the C callback; the unique_ptr frees it
    // on every path.
    struct Probe {
        std::weak_ptr<Calls> calls;
        std::function<void(bool)> answered;
    };
    g_dbus_connection_call(calls_->connection, kPortalService, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kCameraInterface, "IsCameraPresent"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(kProbeTimeoutMilliseconds), calls_->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            bool present = false;
            if (reply) {
                GVariant* value = nullptr;
                g_variant_get(reply, "(v)", &value);
                // A missing or non-boolean value counts as no camera; a failed or timed-out call
                // also yields false, since present starts false.
                present = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
                if (value)
                    g_variant_unref(value);
                g_variant_unref(reply);
            }
            const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_clear_error(&error);
            auto calls = probe->calls.lock();
            // Cancellation means the portal is being destroyed, so neither present nor answered is
            // touched.
            if (!calls || cancelled)
                return;
            calls->present = present;
            if (probe->answered)
                probe->answered(present);
        },
        new Probe {calls_, std::move(answered)});
}

void QBCameraPortal::open(std::function<void(int fd, const std::string& error)> done)
{
    if (!done)
        return;
    // A second open while one is waiting is refused at once, without touching the first.
    if (calls_->openDone) {
        done(-1, "The camera portal is already being asked.");
        return;
    }
    if (!calls_->connect()) {
        done(-1, "There is no session bus to reach the camera portal.");
        return;
    }
    calls_->openDone = std::move(done);
    calls_->accessCamera();
}
