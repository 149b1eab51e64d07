/*
 * Checks the JSON usage records built by KinesisEventProducer and the helpers behind them. Each
 * event kind must carry the common identification fields plus exactly its own. Absent facts must
 * become explicit nulls, and each session id generation must yield a new id. The tests also pin
 * how device tokens, export methods, timestamps, locale tags and vendor identifiers are formatted.
 * The fixture's UsageTestFacts installs fixed facts and a fixed clock into the producer and clears
 * its session id, so every TEST_F starts without a session and with predictable identifiers and
 * timestamps. The plain TEST cases call formatting functions directly, with ScopedTimeZone pinning
 * the local zone where it matters.
 */
#include "apps/Vellora/usage/KinesisEventProducer.h"
#include "apps/Vellora/usage/tests/UsageTestSupport.h"
#include "platform/network/QBNetworkEncoding.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using nlohmann::json;

class KinesisEventProducerTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it; its lifetime is what keeps the fixed
    // facts, the fixed clock and the empty session in place.
    UsageTestFacts testFacts;
};

// Fields expected in every record whatever its event; session_id is added per case because device
// info and device token records lack it.
const std::set<std::string> kCommonKeys = {"event", "version", "event_id", "advertising_id", "id_for_vendor",
    "device_timestamp"};

// Collects only top-level keys, which is what the exact key-set comparison needs.
std::set<std::string> keysOf(const json& record)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.insert(key);
    return keys;
}

// Accepts the 8-4-4-4-12 layout: exactly 36 characters, dashes at indexes 8, 13, 18 and 23, and
// hexadecimal digits of either case everywhere else; the version digit is not checked here.
bool isUUID(const json& value)
{
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast to unsigned char keeps isxdigit defined for bytes above 0x7f, which a plain
        // char may hold as negative values.
        if (dash != (text[i] == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(text[i]))))
            return false;
    }
    return true;
}

TEST_F(KinesisEventProducerTest, EveryRecordHasTheCommonFieldsAndExactlyItsOwn)
{
    // A session must exist before the cases run, because every case marked as carrying a session
    // expects session_id to equal this one.
    KinesisEventProducer::generateSessionId();
    const std::string session = *KinesisEventProducer::sessionId();
    // Six bytes, so the expected text shows one full group of four followed by a shorter group of
    // two.
    const std::vector<unsigned char> token = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02};
    const struct {
        const char* event;
        std::function<json()> make;
        json ownFields;
        bool carriesSession;
    } cases[] = {
        {"feature_started", [] { return KinesisEventProducer::featureStarted("Smooth"); }, {{"feature_name", "Smooth"}}, true},
        {"feature_ended", [] { return KinesisEventProducer::featureEnded("Crop", true, 12.5); },
            {{"feature_name", "Crop"}, {"accepted", true}, {"usage_duration", 12.5}}, true},
        {"app_foreground", [] { return KinesisEventProducer::appForeground(true); }, {{"is_new_instance", true}}, true},
        {"app_background", [] { return KinesisEventProducer::appBackground(90.0); }, {{"usage_duration", 90.0}}, true},
        {"image_loaded", [] { return KinesisEventProducer::imageLoaded(1024, 768, "file:///home/u/Pictures/a%20b.jpg"); },
            {{"image_width", 1024u}, {"image_height", 768u}, {"image_id", "file:///home/u/Pictures/a%20b.jpg"}}, true},
        {"image_exported", [] { return KinesisEventProducer::imageExported(800, 600, 6); },
            {{"image_width", 800u}, {"image_height", 600u}, {"exported_to", "Camera Roll"}}, true},
        {"push_received", [] { return KinesisEventProducer::pushReceived({{"pushID", "p-17"}, {"aps", {{"alert", "Hi"}}}}); },
            {{"push_id", "p-17"}, {"push_content", json({{"pushID", "p-17"}, {"aps", {{"alert", "Hi"}}}}).dump()}}, true},
        {"camera_opened", [] { return KinesisEventProducer::cameraOpened(); }, json::object(), true},
        {"undo_pressed", [] { return KinesisEventProducer::undoPressed(); }, json::object(), true},
        {"redo_pressed", [] { return KinesisEventProducer::redoPressed(); }, json::object(), true},
        {"compare_pressed", [] { return KinesisEventProducer::comparePressed(); }, json::object(), true},
        {"interstitial_shown", [] { return KinesisEventProducer::interstitialShown("promo"); }, {{"name", "promo"}}, true},
        {"interstitial_dismissed", [] { return KinesisEventProducer::interstitialDismissed("promo", "closed", 3.25); },
            {{"name", "promo"}, {"reason", "closed"}, {"duration", 3.25}}, true},
        {"interstitial_skipped", [] { return KinesisEventProducer::interstitialSkipped("promo", "offline"); },
            {{"name", "promo"}, {"reason", "offline"}}, true},
        {"device_info_log", [] { return KinesisEventProducer::deviceInfoLog(); },
            {{"device", "QBDeviceLinuxSoftwareRenderer"}, {"preferred_language", "de-AT"}, {"language_used", "en"},
                {"app_version", "1.4.2"}, {"app_version_short", "1.4"}, {"country", "AT"},
                {"is_advertising_tracking_enabled", false}, {"ios_version", "12"}, {"timezone", "Europe/Vienna"},
                {"purchase_receipt", nullptr}},
            false},
        {"device_tokens", [&token] { return KinesisEventProducer::deviceTokens(token); },
            {{"device_token", "deadbeef 0102"}}, false},
    };
    std::set<std::string> eventIds;
    for (const auto& example : cases) {
        SCOPED_TRACE(example.event);
        // Each record is built inside the loop by its own call, so each gets its own event_id.
        const json record = example.make();
        EXPECT_EQ(record["event"], example.event);
        EXPECT_TRUE(record["version"].is_number_integer());
        EXPECT_EQ(record["version"], 1);
        EXPECT_TRUE(isUUID(record["event_id"])) << record["event_id"];
        // Collected so the check after the loop can tell whether any two records shared an id.
        eventIds.insert(record["event_id"].get<std::string>());
        EXPECT_EQ(record["advertising_id"], "00000000-0000-0000-0000-000000000000");
        // id_for_vendor and device_timestamp come straight from UsageTestFacts::sampleFacts and
        // sampleTime.
        EXPECT_EQ(record["id_for_vendor"], "6F9619FF-8B86-4011-B42D-00C04FC964FF");
        EXPECT_EQ(record["device_timestamp"], "2015-08-30T12:36:00.250Z");

        std::set<std::string> expectedKeys = kCommonKeys;
        // Cases without a session must omit session_id entirely; a null session_id key would still
        // fail the key-set comparison below.
        if (example.carriesSession) {
            expectedKeys.insert("session_id");
            EXPECT_EQ(record["session_id"], session);
        }
        for (const auto& [key, value] : example.ownFields.items()) {
            expectedKeys.insert(key);
            // nlohmann's == compares numbers by value across signed, unsigned and floating kinds,
            // so a signed 1024 would pass here; the type check that follows is what pins the kind.
            EXPECT_EQ(record[key], value) << key;
            // Same JSON types as well: whole numbers stay unsigned, durations stay fractional.
            EXPECT_EQ(record[key].type(), value.type()) << key;
        }
        // Exact equality of key sets: an unexpected extra field fails just as a missing one does.
        EXPECT_EQ(keysOf(record), expectedKeys);
    }
    // A set drops duplicates, so its size equals the case count only if every record's event_id
    // differed.
    EXPECT_EQ(eventIds.size(), std::size(cases)) << "a fresh event_id per record";
}

TEST_F(KinesisEventProducerTest, MissingValuesGoOutAsNull)
{
    // Default-constructed facts leave every optional fact empty, and the provider hands them to
    // each record built afterwards.
    testFacts.setFacts(VelloraUsageFacts {});
    const json info = KinesisEventProducer::deviceInfoLog();
    for (const char* key : {"device", "preferred_language", "language_used", "app_version", "app_version_short", "country",
             "ios_version", "timezone", "purchase_receipt", "id_for_vendor"}) {
        // A missing key stops the test here, before is_null is asked of a value operator[] would
        // not find.
        ASSERT_TRUE(info.contains(key)) << key;
        EXPECT_TRUE(info[key].is_null()) << key;
    }
    // The tracking flag is the one device fact expected as plain false rather than null.
    EXPECT_EQ(info["is_advertising_tracking_enabled"], false);

    // Before the first foreground entry there is no session.
    const json started = KinesisEventProducer::featureStarted("Tones");
    // Present but null, unlike device info and token records, which leave the key out.
    ASSERT_TRUE(started.contains("session_id"));
    EXPECT_TRUE(started["session_id"].is_null());

    // All four records are built when the array is initialized, under the empty facts, before any
    // check runs.
    const struct {
        const char* name;
        json record;
        const char* key;
    } nulls[] = {
        {"image without a source", KinesisEventProducer::imageLoaded(1, 1, std::nullopt), "image_id"},
        {"push without an identifier", KinesisEventProducer::pushReceived({{"aps", {}}}), "push_id"},
        {"interstitial without a name", KinesisEventProducer::interstitialShown(std::nullopt), "name"},
        {"dismissal without a reason", KinesisEventProducer::interstitialDismissed("x", std::nullopt, 1), "reason"},
    };
    for (const auto& example : nulls) {
        ASSERT_TRUE(example.record.contains(example.key)) << example.name;
        EXPECT_TRUE(example.record[example.key].is_null()) << example.name;
    }

    // A receipt, when there is one, is standard Base64.
    auto withReceipt = UsageTestFacts::sampleFacts();
    // Worked example: the first three bytes give the 6-bit values 62, 63, 60 and 0, written as
    // "+/8A"; the last byte 0x41 gives "QQ" plus two padding characters, and the '+' and '/'
    // confirm the standard alphabet rather than the URL-safe one.
    withReceipt.purchaseReceipt = std::vector<unsigned char> {0xfb, 0xff, 0x00, 0x41};
    testFacts.setFacts(withReceipt);
    // The producer asks the provider again on this call, so the receipt set just above is what
    // gets encoded.
    EXPECT_EQ(KinesisEventProducer::deviceInfoLog()["purchase_receipt"], "+/8AQQ==");
}

TEST_F(KinesisEventProducerTest, EventFieldsReplaceCommonOnesOfTheSameName)
{
    // The event's own fields are laid over the common ones: version 1 becomes 2 and the generated
    // event_id becomes "mine", while the event name and timestamp still come from the producer.
    const json record = KinesisEventProducer::eventNamed("custom", {{"version", 2}, {"event_id", "mine"}, {"extra", 1}});
    EXPECT_EQ(record["event"], "custom");
    EXPECT_EQ(record["version"], 2);
    EXPECT_EQ(record["event_id"], "mine");
    EXPECT_EQ(record["extra"], 1);
    EXPECT_EQ(record["device_timestamp"], "2015-08-30T12:36:00.250Z");
}

TEST_F(KinesisEventProducerTest, EachForegroundGetsAFreshSession)
{
    // Empty because UsageTestFacts reset the session when the fixture was built.
    EXPECT_FALSE(KinesisEventProducer::sessionId());
    KinesisEventProducer::generateSessionId();
    const auto first = KinesisEventProducer::sessionId();
    ASSERT_TRUE(first);
    EXPECT_TRUE(isUUID(*first));
    // Records built after a generation carry that same id until the next generateSessionId.
    EXPECT_EQ(KinesisEventProducer::undoPressed()["session_id"], *first);
    KinesisEventProducer::generateSessionId();
    // Compares the optionals: a second generation must give a different id rather than reuse the
    // first.
    EXPECT_NE(KinesisEventProducer::sessionId(), first);
}

TEST_F(KinesisEventProducerTest, PushContentIsThePayloadAsJSONText)
{
    const json payload = {{"pushID", 42}, {"aps", {{"alert", "Neue Filter ✨"}, {"badge", 1}}}, {"url", "lumiq1://mailbox"}};
    const json record = KinesisEventProducer::pushReceived(payload);
    // A numeric pushID must come out as a JSON string holding its digits.
    EXPECT_EQ(record["push_id"], "42") << "a numeric identifier is sent as its text";
    ASSERT_TRUE(record["push_content"].is_string());
    // Parsing instead of comparing text keeps the check independent of key order and escaping in
    // the serialized form, including the non-ASCII alert text.
    EXPECT_EQ(json::parse(record["push_content"].get<std::string>()), payload);
}

TEST(KinesisEventProducerFormatTest, DeviceTokensAreHexInGroupsOfFourBytes)
{
    const struct {
        std::vector<unsigned char> token;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{0x00, 0x0f, 0xa0, 0xff}, "000fa0ff"},
        {{0x01, 0x02, 0x03, 0x04, 0xab, 0xcd}, "01020304 abcd"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "01020304 05060708"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "01020304 05060708 09"},
    };
    // Each byte becomes two lower-case hex digits, leading zeros kept, with a space after every
    // fourth byte: nine bytes give groups of 8, 8 and 2 digits, and an empty token gives an empty
    // string with no stray space.
    for (const auto& example : cases)
        EXPECT_EQ(KinesisEventProducer::deviceTokenString(example.token), example.text);
}

TEST(KinesisEventProducerFormatTest, ExportMethodsHaveTheirNames)
{
    const char* names[] = {"Facebook", "Facebook Messenger", "Twitter", "Tumblr", "Flickr", "Mail", "Camera Roll",
        "Instagram", "Open In"};
    // Methods 0 to 8 map to these names in order; imageExported uses the same mapping, as method 6
    // gave "Camera Roll" in the first test.
    for (long method = 0; method < 9; ++method)
        EXPECT_EQ(KinesisEventProducer::exportedToName(method), names[method]);
    // Out-of-range methods, negative ones included, give an empty name instead of failing.
    for (long method : {-1L, 9L, 100L})
        EXPECT_EQ(KinesisEventProducer::exportedToName(method), "") << method;
}

TEST(KinesisEventProducerFormatTest, TimestampsAreUTCWithMilliseconds)
{
    // Whatever the local zone.
    ScopedTimeZone zone("Pacific/Auckland");
    using Time = std::chrono::system_clock::time_point;
    // Worked cases: 1440938160123999 microseconds shows as .123, so sub-millisecond digits are
    // cut, not rounded up to .124; 999 ms keeps all three digits; -500 ms lands half a second
    // before the epoch, so the seconds are floored and the fraction reads 500 rather than a
    // negative value.
    const struct {
        Time time;
        const char* text;
    } cases[] = {
        {Time(std::chrono::seconds(0)), "1970-01-01T00:00:00.000Z"},
        {Time(std::chrono::microseconds(1440938160123999)), "2015-08-30T12:36:00.123Z"},
        {Time(std::chrono::milliseconds(951782400999)), "2000-02-29T00:00:00.999Z"},
        {Time(std::chrono::milliseconds(-500)), "1969-12-31T23:59:59.500Z"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(KinesisEventProducer::timestampString(example.time), example.text);
}

TEST(VelloraUsageFactsTest, LanguageAndVendorIdentifierFromThePlatform)
{
    const struct {
        const char* locale;
        std::optional<std::string> tag;
    } locales[] = {
        {"de_AT.UTF-8", "de-AT"}, {"fr", "fr"}, {"sr_RS@latin", "sr-RS"}, {"C", std::nullopt}, {"", std::nullopt},
    };
    // A POSIX locale name loses its encoding suffix after '.' and its modifier after '@', and its
    // underscore becomes a hyphen; the C locale and an empty name give no tag.
    for (const auto& example : locales)
        EXPECT_EQ(VelloraUsageFacts::languageTagFromLocale(example.locale), example.tag) << example.locale;

    // Takes a machine id of 32 hex digits and returns a UUID-shaped identifier.
    const auto identifier = VelloraUsageFacts::identifierForMachineId("b08dfa6083e7567a1921a715000001fb");
    ASSERT_TRUE(identifier);
    EXPECT_TRUE(isUUID(*identifier)) << *identifier;
    // Index 14 is the first digit of the third group, the UUID version, expected to be 4.
    EXPECT_EQ((*identifier)[14], '4');
    EXPECT_EQ(identifier, VelloraUsageFacts::identifierForMachineId("b08dfa6083e7567a1921a715000001fb")) << "stable";
    // Changing only the last digit of the machine id must change the identifier.
    EXPECT_NE(identifier, VelloraUsageFacts::identifierForMachineId("b08dfa6083e7567a1921a715000001fc"));
    // The machine id itself does not show through.
    std::string compact = *identifier;
    std::erase(compact, '-');
    // With dashes removed, the identifier must not contain the machine id's first eight digits in
    // upper case.
    EXPECT_EQ(compact.find("B08DFA60"), std::string::npos);
    EXPECT_FALSE(VelloraUsageFacts::identifierForMachineId("not-a-machine-id"));
    // Still 32 characters long but not all hex, so length alone is not enough to be accepted.
    EXPECT_FALSE(VelloraUsageFacts::identifierForMachineId("zz8dfa6083e7567a1921a715000001fb"));
}

}  // namespace
