// The GeoClue2 client against a stand-in service on a private session bus:
// a position that comes, a service that is not there, one that never finds
// a position, and a client dropped while it asks. None of them may block.
#include "platform/camera/QBLocationServices.h"

#include <gio/gio.h>
#include "platform/camera/tests/QBCameraTestLoop.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>

namespace {

// The order of interfaces here matters: the constructor picks them by position, with 0 for
// Manager, 1 for Client and 2 for Location.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <method name="Start"/>
    <method name="Stop"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <signal name="LocationUpdated"><arg type="o"/><arg type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";

// The three GeoClue objects on a connection of their own, owning the name.
class StandInGeoClue {
public:
    // Opens a connection of its own to the session bus address, which points at the private bus
    // once it is up. With the message-bus flag the connection registers on the bus, so it can own
    // names and emit signals there.
    explicit StandInGeoClue(bool sendsLocation) : sendsLocation_(sendsLocation)
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection_ = g_dbus_connection_new_for_address_sync(address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // One vtable serves all three objects; the handlers tell the calls apart by method or
        // property name.
        static const GDBusInterfaceVTable vtable = {&StandInGeoClue::method, &StandInGeoClue::getProperty,
            &StandInGeoClue::setProperty, {}};
        // Each object is registered with its interface from the parsed XML, picked by index.
        // Reordering the XML without changing these indexes would expose the wrong interface.
        for (auto [path, index] : {std::pair {"/org/freedesktop/GeoClue2/Manager", 0},
                 std::pair {"/org/freedesktop/GeoClue2/Client/1", 1},
                 std::pair {"/org/freedesktop/GeoClue2/Location/1", 2}})
            g_dbus_connection_register_object(connection_, path, node_->interfaces[index], &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<StandInGeoClue*>(self)->owned_ = true; },
            nullptr, this, nullptr);
        // Blocks on the loop until the name is owned, so a client created next finds the service
        // already on the bus.
        QBCameraRunUntil([this] { return owned_; });
    }
    ~StandInGeoClue()
    {
        // Gives up the name and closes this connection, so the next test starts with no service on
        // the bus.
        g_bus_unown_name(owner_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_dbus_node_info_unref(node_);
    }

    // What the client wrote into the Client properties, and how many Start and Stop calls arrived.
    std::string desktopId;
    guint32 accuracy = 0;
    int starts = 0;
    int stops = 0;

private:
    // GetClient always hands out the one client path. Every other method gets an empty reply
    // before it is counted.
    static void method(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* name,
        GVariant*, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<StandInGeoClue*>(data);
        const std::string method = name;
        if (method == "GetClient") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/freedesktop/GeoClue2/Client/1"));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (method == "Stop")
            ++self->stops;
        if (method == "Start") {
            ++self->starts;
            // The signal follows the reply to Start on the same connection, so the client sees
            // Start succeed first. Its new-location path is the registered Location object.
            if (self->sendsLocation_)
                g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/GeoClue2/Client/1",
                    "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                    g_variant_new("(oo)", "/", "/org/freedesktop/GeoClue2/Location/1"), nullptr);
        }
    }
    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
        GError**, gpointer)
    {
        const std::string property = name;
        if (property == "Latitude")
            return g_variant_new_double(-33.8568);
        if (property == "Longitude")
            return g_variant_new_double(151.2153);
        if (property == "Accuracy")
            return g_variant_new_double(12.5);
        if (property == "Altitude")
            return g_variant_new_double(-DBL_MAX);  // unknown
        if (property == "Heading")
            return g_variant_new_double(45);
        // The timestamp pair is seconds and microseconds; the test expects the whole seconds,
        // 1700000000, in the fix.
        if (property == "Timestamp")
            return g_variant_new("(tt)", guint64(1700000000), guint64(250000));
        if (property == "DesktopId")
            return g_variant_new_string("");
        // Any other property read, such as the requested accuracy level, answers 0.
        return g_variant_new_uint32(0);
    }
    // DesktopId is kept as written. Every other write, which here can only be
    // RequestedAccuracyLevel, is stored as a 32-bit unsigned accuracy, and each write succeeds.
    static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
        GVariant* value, GError**, gpointer data)
    {
        auto* self = static_cast<StandInGeoClue*>(data);
        if (std::string(name) == "DesktopId")
            self->desktopId = g_variant_get_string(value, nullptr);
        else
            self->accuracy = g_variant_get_uint32(value);
        return TRUE;
    }

    bool sendsLocation_;
    bool owned_ = false;
    guint owner_ = 0;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
};

// A session bus of the tests' own for the whole run.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Starting the test bus sets the session bus address in the environment, which the service
        // and the clients then connect to.
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    void TearDown() override
    {
        g_test_dbus_stop(bus_);
        g_object_unref(bus_);
    }

private:
    GTestDBus* bus_ = nullptr;
};

// Registering at static initialisation makes gtest bring the bus up before any test and tear it
// down after all of them. gtest owns the environment object.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

}  // namespace

TEST(QBLocationServices, PositionFromTheServiceWithTheApplicationsName)
{
    StandInGeoClue service(true);
    // The 60-second timeout is far longer than the test waits, so only the service's position can
    // end Waiting here.
    QBLocationServices location("vellora-test", 60000, false);
    int changes = 0;
    location.setChangeHandler([&] { ++changes; });
    EXPECT_EQ(location.status(), QBLocationServices::Status::Waiting);
    ASSERT_TRUE(QBCameraRunUntil([&] { return location.status() != QBLocationServices::Status::Waiting; }));
    ASSERT_EQ(location.status(), QBLocationServices::Status::Located);
    // The handler runs exactly once, for the change to Located.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service.desktopId, "vellora-test");
    // The client is expected to write accuracy level 8 and to call Start once.
    EXPECT_EQ(service.accuracy, 8u);
    EXPECT_EQ(service.starts, 1);
    const auto fix = location.location();
    ASSERT_TRUE(fix);
    EXPECT_DOUBLE_EQ(fix->latitude, -33.8568);
    EXPECT_DOUBLE_EQ(fix->longitude, 151.2153);
    EXPECT_DOUBLE_EQ(fix->horizontalAccuracy, 12.5);
    // The service reports -DBL_MAX for altitude, which must come out as no altitude at all.
    EXPECT_FALSE(fix->altitude);
    ASSERT_TRUE(fix->heading);
    EXPECT_DOUBLE_EQ(*fix->heading, 45);
    EXPECT_EQ(fix->timestamp, 1700000000);
}

// Each row: a service that does not give a position; the client gives up
// (before its own long timeout where the service is missing) and stops the
// service's client when it had one.
TEST(QBLocationServices, NoPositionEndsAsUnavailable)
{
    struct Case {
        const char* name;
        bool service;
        unsigned timeout;
        int stops;
    };
    const Case cases[] = {
        {"no service on the bus", false, 60000, 0},
        {"a service that never finds one", true, 300, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::unique_ptr<StandInGeoClue> service;
        if (test.service)
            service = std::make_unique<StandInGeoClue>(false);
        QBLocationServices location("vellora-test", test.timeout, false);
        ASSERT_TRUE(QBCameraRunUntil([&] { return location.status() != QBLocationServices::Status::Waiting; }));
        EXPECT_EQ(location.status(), QBLocationServices::Status::Unavailable);
        EXPECT_FALSE(location.location());
        if (service) {
            // Stop reaches the service asynchronously after the timeout, so the test waits for it
            // before checking the exact count.
            ASSERT_TRUE(QBCameraRunUntil([&] { return service->stops >= test.stops; }));
            EXPECT_EQ(service->stops, test.stops);
        }
    }
}

TEST(QBLocationServices, DroppedWhileAskingStopsTheServiceClientAndCallsNothing)
{
    StandInGeoClue service(false);
    int changes = 0;
    {
        QBLocationServices location("vellora-test", 60000, false);
        location.setChangeHandler([&] { ++changes; });
        // Waits until the service has been started, so a client exists on the service side to be
        // stopped.
        ASSERT_TRUE(QBCameraRunUntil([&] { return service.starts == 1; }));
    }
    // Stop still arrives after the object is gone, showing that destruction stops the service's
    // client.
    ASSERT_TRUE(QBCameraRunUntil([&] { return service.stops == 1; }));
    // A short pause gives any late answer the chance to reach the change handler; none may.
    QBCameraRunUntil([] { return false; }, 0.2);
    EXPECT_EQ(changes, 0);
}
