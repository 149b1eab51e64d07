#pragma once
// The analytics tracker, kept on this machine: events (category, action,
// label, value) and the current screen name go to a pluggable sink, by
// default a JSON-lines file in the caches directory (analytics-events.jsonl,
// one object a line, moved to analytics-events.jsonl.1 past 1 MiB).
//
// An event line: {"hit":"event","time":"2024-05-01T10:00:00.000Z",
//   "category":"Global","action":"App Started","label":null,"value":null,"screen":null}
//
// Thread-safe.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class QBAnalyticsTracker {
public:
    using Sink = std::function<void(const nlohmann::json& hit)>;

    static constexpr const char* kEventsFileName = "analytics-events.jsonl";

    static QBAnalyticsTracker& defaultTracker();
    // Appends each hit as a line to file (0600), starting afresh past maxBytes.
    static Sink jsonLinesFileSink(std::filesystem::path file, size_t maxBytes = size_t(1) << 20);

    explicit QBAnalyticsTracker(Sink sink = nullptr);

    // Null: the default file sink.
    void setSink(Sink sink);
    void setScreenName(const std::optional<std::string>& name);
    std::optional<std::string> screenName() const;

    void sendEvent(const std::optional<std::string>& category, const std::optional<std::string>& action,
        const std::optional<std::string>& label, const std::optional<int64_t>& value);

private:
    mutable std::mutex mutex_;
    Sink sink_;
    std::optional<std::string> screenName_;
};

// One event to the default tracker; any part may be missing.
void QBTrackEvent(const std::optional<std::string>& category, const std::optional<std::string>& action,
    const std::optional<std::string>& label, const std::optional<int64_t>& value);
// Sets the default tracker's screen name, which the following events carry.
void QBTrackScreen(const std::optional<std::string>& name);
