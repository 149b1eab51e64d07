/*
 * Obtains a position from GeoClue2 over D-Bus and reports it through a status and an optional
 * change handler. The shared Request runs a chain of asynchronous calls: get the bus, GetClient,
 * set DesktopId and the accuracy level, Start. Then, on each LocationUpdated signal, it calls
 * GetAll on the new location object. A timeout source started with the chain gives up if no
 * position arrives first. Each call carries a heap weak reference, so replies after destruction
 * are dropped; the destructor cancels pending calls, removes the timer and subscription, and sends
 * Stop to the client.
 */
#include "platform/camera/QBLocationServices.h"

#include "common/QBKit/base/QBLogger.h"

#include <gio/gio.h>

#include <cfloat>

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Sent as the client's RequestedAccuracyLevel.
constexpr guint32 kAccuracyExact = 8;

}  // namespace

struct QBLocationServices::Request : std::enable_shared_from_this<Request> {
    std::string desktopId;
    // Selects the system bus, otherwise the session bus, in start.
    bool systemBus = true;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    std::string clientPath;
    guint subscription = 0;
    // Owned reference to the pending timer; null once it has fired or been cleared.
    GSource* timeout = nullptr;
    Status status = Status::Waiting;
    std::optional<QBLocationFix> fix;
    // Called after every status change, from inside the main-loop callbacks.
    std::function<void()> changed;

    ~Request()
    {
        // Cancelling first turns every pending reply into G_IO_ERROR_CANCELLED, which failed()
        // then ignores.
        g_cancellable_cancel(cancellable);
        clearTimeout();
        if (connection) {
            if (subscription)
                g_dbus_connection_signal_unsubscribe(connection, subscription);
            // Stop is sent after cancelling, so it goes without the cancellable and without
            // waiting for a reply.
            stopClient();
            g_object_unref(connection);
        }
        g_object_unref(cancellable);
    }

    // The weak reference an asynchronous call carries; the callback frees it.
    gpointer weak() { return new std::weak_ptr<Request>(weak_from_this()); }
    static std::shared_ptr<Request> take(gpointer data)
    {
        auto* reference = static_cast<std::weak_ptr<Request>*>(data);
        auto request = reference->lock();
        delete reference;
        return request;
    }

    void clearTimeout()
    {
        if (timeout) {
            // Destroying detaches the source from its context; the unref then drops the reference
            // kept in timeout.
            g_source_destroy(timeout);
            g_source_unref(timeout);
            timeout = nullptr;
        }
    }

    void stopClient()
    {
        // Does nothing before GetClient has supplied a path; no reply is awaited.
        if (connection && !clientPath.empty())
            g_dbus_connection_call(connection, kService, clientPath.c_str(), kClientInterface, "Stop", nullptr, nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    void setStatus(Status next)
    {
        status = next;
        if (changed)
            changed();
    }

    void giveUp(const char* why)
    {
        // Only a request still Waiting can give up; a failure after a position arrived is ignored.
        if (status != Status::Waiting)
            return;
        QBLogInfo("No position for the photograph: %s", why);
        clearTimeout();
        stopClient();
        setStatus(Status::Unavailable);
    }

    // Returns true for any error so the caller stops the chain. Cancellation, or a Request already
    // gone, frees the error without reporting it.
    static bool failed(GError* error, const std::shared_ptr<Request>& request, const char* step)
    {
        if (!error)
            return false;
        if (request && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            request->giveUp((std::string(step) + ": " + error->message).c_str());
        g_error_free(error);
        return true;
    }

    void start(unsigned timeoutMilliseconds)
    {
        // The timer covers the whole chain from the bus lookup on, started together with it.
        timeout = g_timeout_source_new(timeoutMilliseconds);
        g_source_set_callback(
            timeout,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Request*>(data);
                auto keep = self->shared_from_this();  // the change handler may drop the owner
                // The source is being removed by returning G_SOURCE_REMOVE, so the pointer is
                // cleared before giveUp, whose clearTimeout would otherwise destroy it a second
                // time.
                g_source_unref(self->timeout);
                self->timeout = nullptr;
                self->giveUp("the location service did not answer in time");
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        // Attached to the thread-default context, so it fires on the creating thread's loop like
        // the D-Bus replies.
        g_source_attach(timeout, g_main_context_get_thread_default());
        g_bus_get(systemBus ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, cancellable, onBus, weak());
    }

    static void onBus(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        auto request = take(data);
        if (failed(error, request, "no bus")) {
            return;
        }
        // The bus was obtained but nobody wants it any more, so its reference is dropped here.
        if (!request) {
            g_object_unref(connection);
            return;
        }
        // The connection's reference now belongs to the Request and is released in its destructor.
        request->connection = connection;
        g_dbus_connection_call(connection, kService, kManagerPath, kManagerInterface, "GetClient", nullptr,
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, request->cancellable, onClient, request->weak());
    }

    static void onClient(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto request = take(data);
        if (failed(error, request, "no location client") || !request) {
            if (reply)
                g_variant_unref(reply);
            return;
        }
        const gchar* path = nullptr;
        // "&o" borrows the string from the reply, so it is copied into clientPath before the reply
        // is released.
        g_variant_get(reply, "(&o)", &path);
        request->clientPath = path;
        g_variant_unref(reply);
        // Subscribed before Start is sent, so the first update cannot be missed.
        request->subscription = g_dbus_connection_signal_subscribe(request->connection, kService, kClientInterface,
            "LocationUpdated", request->clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onLocationUpdated,
            request->weak(), [](gpointer reference) { delete static_cast<std::weak_ptr<Request>*>(reference); });
        // Calls on one connection arrive in order: the settings before Start.
        request->setClientProperty("DesktopId", g_variant_new_string(request->desktopId.c_str()));
        // Property Set calls are sent without waiting; a failure in them is not reported.
        request->setClientProperty("RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyExact));
        g_dbus_connection_call(request->connection, kService, request->clientPath.c_str(), kClientInterface, "Start",
            nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, request->cancellable, onStarted, request->weak());
    }

    void setClientProperty(const char* name, GVariant* value)
    {
        g_dbus_connection_call(connection, kService, clientPath.c_str(), kProperties, "Set",
            g_variant_new("(ssv)", kClientInterface, name, value), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
            nullptr, nullptr);
    }

    static void onStarted(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto request = take(data);
        if (reply)
            g_variant_unref(reply);
        // Only a failure matters here; on success the position comes later through
        // LocationUpdated.
        failed(error, request, "the location client did not start");
    }

    static void onLocationUpdated(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto request = static_cast<std::weak_ptr<Request>*>(data)->lock();
        if (!request || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)")))
            return;
        const gchar* location = nullptr;
        // The signal carries the old and the new location paths; only the new one is read.
        g_variant_get(parameters, "(&o&o)", nullptr, &location);
        g_dbus_connection_call(connection, kService, location, kProperties, "GetAll",
            g_variant_new("(s)", kLocationInterface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1,
            request->cancellable, onLocation, request->weak());
    }

    static void onLocation(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto request = take(data);
        // Errors are freed here without calling giveUp, so the timer can still end the wait.
        if (error) {
            // A position that cannot be read leaves the last one (or the wait) as it was.
            g_error_free(error);
            return;
        }
        if (!request) {
            g_variant_unref(reply);
            return;
        }
        GVariant* values = g_variant_get_child_value(reply, 0);
        QBLocationFix fix;
        // Start at GeoClue's own unknown values, so a missing key and an unknown value end the
        // same way.
        double altitude = -DBL_MAX;
        double heading = -1;
        guint64 seconds = 0;
        guint64 microseconds = 0;
        // Both latitude and longitude are required; a missing Accuracy leaves horizontalAccuracy
        // at 0.
        const bool complete = g_variant_lookup(values, "Latitude", "d", &fix.latitude)
            && g_variant_lookup(values, "Longitude", "d", &fix.longitude);
        g_variant_lookup(values, "Accuracy", "d", &fix.horizontalAccuracy);
        g_variant_lookup(values, "Altitude", "d", &altitude);
        g_variant_lookup(values, "Heading", "d", &heading);
        const bool stamped = g_variant_lookup(values, "Timestamp", "(tt)", &seconds, &microseconds);
        g_variant_unref(values);
        g_variant_unref(reply);
        if (!complete)
            return;
        // GeoClue says "unknown" with -DBL_MAX for the altitude and -1 for the heading.
        if (altitude > -DBL_MAX)
            fix.altitude = altitude;
        if (heading >= 0)
            fix.heading = heading;
        // The microseconds are dropped; a missing or zero timestamp uses the current time.
        fix.timestamp = stamped && seconds > 0 ? static_cast<std::time_t>(seconds) : std::time(nullptr);
        request->fix = fix;
        // Clearing the timer stops a later giveUp. Each readable update replaces the fix and
        // reports Located again.
        request->clearTimeout();
        request->setStatus(Status::Located);
    }
};

QBLocationServices::QBLocationServices(std::string desktopId, unsigned timeoutMilliseconds, bool systemBus)
    : request_(std::make_shared<Request>())
{
    request_->desktopId = std::move(desktopId);
    request_->systemBus = systemBus;
    // The lookup starts at once; the first answer can come only from the main loop, after the
    // constructor returns.
    request_->start(timeoutMilliseconds);
}

QBLocationServices::~QBLocationServices() = default;

QBLocationServices::Status QBLocationServices::status() const
{
    return request_->status;
}

std::optional<QBLocationFix> QBLocationServices::location() const
{
    return request_->fix;
}

void QBLocationServices::setChangeHandler(std::function<void()> handler)
{
    // Replaces any earlier handler; a status change that happened before it was set is not
    // reported again.
    request_->changed = std::move(handler);
}
