/*
 * Builds the JSON event records that go to the stream service. One process-wide state, guarded by
 * a single mutex, holds the session id, an optional facts provider with its cached facts, and an
 * optional clock. Every record starts from commonFields, which reads the cached facts, the clock
 * and, when asked, the session id. eventNamed then sets the event name and merges in that event's
 * own fields. setFactsProvider clears the cache, so the next record asks the new provider.
 */
#include "apps/Vellora/usage/KinesisEventProducer.h"

#include "common/QBKit/device/QBDevice.h"
#include "platform/network/QBNetworkEncoding.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

struct ProducerState {
    std::mutex mutex;
    std::optional<std::string> sessionId;
    std::function<VelloraUsageFacts()> factsProvider;
    std::optional<VelloraUsageFacts> facts;
    KinesisEventProducer::Clock clock;
};

ProducerState& state()
{
    // A function-local static, created on first use and shared by every caller.
    static ProducerState shared;
    return shared;
}

nlohmann::json orNull(const std::optional<std::string>& value)
{
    // An absent value becomes JSON null, not a missing key.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

bool usesPlatformFacts()
{
    std::lock_guard lock(state().mutex);
    // True when no provider is installed, meaning the facts come from the platform.
    return !state().factsProvider;
}

VelloraUsageFacts currentFacts()
{
    auto& shared = state();
    std::function<VelloraUsageFacts()> provider;
    {
        std::lock_guard lock(shared.mutex);
        // Cached facts are returned as they are until setFactsProvider clears them.
        if (shared.facts)
            return *shared.facts;
        provider = shared.factsProvider;
    }
    // Asked outside the lock: the platform's facts may take a moment (the device profile).
    VelloraUsageFacts facts = provider ? provider() : VelloraUsageFacts::platformFacts();
    // If two callers miss the cache together, both compute their facts, each returns its own, and
    // the later store stays.
    std::lock_guard lock(shared.mutex);
    shared.facts = facts;
    return facts;
}

std::chrono::system_clock::time_point now()
{
    KinesisEventProducer::Clock clock;
    {
        std::lock_guard lock(state().mutex);
        clock = state().clock;
    }
    // Without a set clock the system clock is used.
    return clock ? clock() : std::chrono::system_clock::now();
}

}  // namespace

std::optional<std::string> KinesisEventProducer::sessionId()
{
    std::lock_guard lock(state().mutex);
    return state().sessionId;
}

void KinesisEventProducer::generateSessionId()
{
    // The UUID is made before taking the lock, so the lock is held only for the store.
    const std::string fresh = QBNetworkEncoding::randomUUID();
    std::lock_guard lock(state().mutex);
    state().sessionId = fresh;
}

void KinesisEventProducer::resetSessionId()
{
    std::lock_guard lock(state().mutex);
    state().sessionId.reset();
}

void KinesisEventProducer::setFactsProvider(std::function<VelloraUsageFacts()> provider)
{
    std::lock_guard lock(state().mutex);
    state().factsProvider = std::move(provider);
    // The cache is dropped so that facts from the old provider are never returned after a switch.
    state().facts.reset();
}

void KinesisEventProducer::setClock(Clock clock)
{
    std::lock_guard lock(state().mutex);
    state().clock = std::move(clock);
}

std::string KinesisEventProducer::timestampString(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    // Whole milliseconds, rounded down also before 1970.
    const auto milliseconds = floor<std::chrono::milliseconds>(sinceEpoch);
    const std::time_t seconds = static_cast<std::time_t>(floor<std::chrono::seconds>(milliseconds).count());
    const int millisecond = static_cast<int>((milliseconds - floor<std::chrono::seconds>(milliseconds)).count());
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
        utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millisecond);
    return buffer;
}

nlohmann::json KinesisEventProducer::commonFields(bool includeSessionId)
{
    const VelloraUsageFacts facts = currentFacts();
    // "event" is a null placeholder that eventNamed overwrites. event_id is new for every record.
    // A missing advertising identifier falls back to kZeroUUID.
    nlohmann::json fields = {
        {"event", nullptr},
        {"version", 1},
        {"event_id", QBNetworkEncoding::randomUUID()},
        {"advertising_id", facts.advertisingIdentifier.value_or(kZeroUUID)},
        {"id_for_vendor", orNull(facts.identifierForVendor)},
        {"device_timestamp", timestampString(now())},
    };
    // session_id is null when none was generated or it has been reset.
    if (includeSessionId)
        fields["session_id"] = orNull(sessionId());
    return fields;
}

nlohmann::json KinesisEventProducer::eventNamed(const std::string& name, const nlohmann::json& fields,
    bool includeSessionId)
{
    nlohmann::json record = commonFields(includeSessionId);
    record["event"] = name;
    // Event fields overwrite common fields with the same key. Fields that are not a JSON object
    // are ignored, leaving only the common ones.
    if (fields.is_object())
        for (const auto& [key, value] : fields.items())
            record[key] = value;
    return record;
}

nlohmann::json KinesisEventProducer::featureStarted(const std::string& featureName)
{
    return eventNamed("feature_started", {{"feature_name", featureName}});
}

nlohmann::json KinesisEventProducer::featureEnded(const std::string& featureName, bool accepted, double usageDuration)
{
    return eventNamed("feature_ended", {{"feature_name", featureName}, {"accepted", accepted}, {"usage_duration", usageDuration}});
}

nlohmann::json KinesisEventProducer::appForeground(bool isNewInstance)
{
    return eventNamed("app_foreground", {{"is_new_instance", isNewInstance}});
}

nlohmann::json KinesisEventProducer::appBackground(double usageDuration)
{
    return eventNamed("app_background", {{"usage_duration", usageDuration}});
}

nlohmann::json KinesisEventProducer::imageLoaded(unsigned long width, unsigned long height,
    const std::optional<std::string>& imageId)
{
    return eventNamed("image_loaded", {{"image_width", width}, {"image_height", height}, {"image_id", orNull(imageId)}});
}

nlohmann::json KinesisEventProducer::imageExported(unsigned long width, unsigned long height, long exportMethod)
{
    return eventNamed("image_exported",
        {{"image_width", width}, {"image_height", height}, {"exported_to", exportedToName(exportMethod)}});
}

nlohmann::json KinesisEventProducer::pushReceived(const nlohmann::json& payload)
{
    nlohmann::json pushId = nullptr;
    // A string pushID is kept as it is, and any other non-null value is stored as its JSON text.
    // When pushID is missing or null, push_id is null.
    if (payload.is_object() && payload.contains("pushID")) {
        const auto& value = payload["pushID"];
        if (value.is_string())
            pushId = value;
        else if (!value.is_null())
            pushId = value.dump();
    }
    nlohmann::json content = nullptr;
    // The whole payload is stored as one JSON text string, with invalid UTF-8 replaced. A null
    // payload gives null.
    if (!payload.is_null())
        content = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return eventNamed("push_received", {{"push_id", pushId}, {"push_content", content}});
}

nlohmann::json KinesisEventProducer::cameraOpened() { return eventNamed("camera_opened", nlohmann::json::object()); }
nlohmann::json KinesisEventProducer::undoPressed() { return eventNamed("undo_pressed", nlohmann::json::object()); }
nlohmann::json KinesisEventProducer::redoPressed() { return eventNamed("redo_pressed", nlohmann::json::object()); }
nlohmann::json KinesisEventProducer::comparePressed() { return eventNamed("compare_pressed", nlohmann::json::object()); }

nlohmann::json KinesisEventProducer::interstitialShown(const std::optional<std::string>& name)
{
    return eventNamed("interstitial_shown", {{"name", orNull(name)}});
}

nlohmann::json KinesisEventProducer::interstitialDismissed(const std::optional<std::string>& name,
    const std::optional<std::string>& reason, double duration)
{
    return eventNamed("interstitial_dismissed", {{"name", orNull(name)}, {"reason", orNull(reason)}, {"duration", duration}});
}

nlohmann::json KinesisEventProducer::interstitialSkipped(const std::optional<std::string>& name,
    const std::optional<std::string>& reason)
{
    return eventNamed("interstitial_skipped", {{"name", orNull(name)}, {"reason", orNull(reason)}});
}

nlohmann::json KinesisEventProducer::deviceInfoLog()
{
    VelloraUsageFacts facts = currentFacts();
    // The device type is looked up only when the facts come from the platform. A provider that
    // leaves it empty gets null.
    if (!facts.deviceType && usesPlatformFacts())
        facts.deviceType = QBDevice::currentDevice().deviceTypeString();
    nlohmann::json receipt = nullptr;
    if (facts.purchaseReceipt)
        receipt = QBNetworkEncoding::base64Encode(
            std::string(reinterpret_cast<const char*>(facts.purchaseReceipt->data()), facts.purchaseReceipt->size()));
    // false: device records never carry session_id.
    return eventNamed("device_info_log",
        {
            {"device", orNull(facts.deviceType)},
            {"preferred_language", orNull(facts.preferredLanguage)},
            {"language_used", orNull(facts.languageUsed)},
            {"app_version", orNull(facts.appVersion)},
            {"app_version_short", orNull(facts.appVersionShort)},
            {"country", orNull(facts.country)},
            {"is_advertising_tracking_enabled", facts.advertisingTrackingEnabled},
            {"ios_version", orNull(facts.systemVersion)},
            {"timezone", orNull(facts.timeZoneName)},
            {"purchase_receipt", receipt},
        },
        false);
}

nlohmann::json KinesisEventProducer::deviceTokens(const std::vector<unsigned char>& deviceToken)
{
    return eventNamed("device_tokens", {{"device_token", deviceTokenString(deviceToken)}}, false);
}

std::string KinesisEventProducer::exportedToName(long exportMethod)
{
    static const char* const names[] = {"Facebook", "Facebook Messenger", "Twitter", "Tumblr", "Flickr", "Mail",
        "Camera Roll", "Instagram", "Open In"};
    // An index outside the table gives an empty string.
    if (exportMethod < 0 || exportMethod >= static_cast<long>(std::size(names)))
        return "";
    return names[exportMethod];
}

std::string KinesisEventProducer::deviceTokenString(const std::vector<unsigned char>& deviceToken)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < deviceToken.size(); ++i) {
        // A space goes before every fourth byte, and each byte is written as two lower-case hex
        // digits. For example, bytes 0a ff 00 01 20 give "0aff0001 20".
        if (i > 0 && i % 4 == 0)
            text += ' ';
        text += digits[deviceToken[i] >> 4];
        text += digits[deviceToken[i] & 0xf];
    }
    return text;
}
