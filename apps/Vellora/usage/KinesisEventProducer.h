#pragma once
// Builds the usage records, one JSON object per event: the common fields
// first, the event's own fields merged over them. A value that is missing
// goes out as JSON null, never as an absent field.
//
// Class operations only. Process-wide: the session identifier (null until
// the first foreground entry), and, for tests, the facts and the clock.
#include "apps/Vellora/usage/VelloraUsageFacts.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class KinesisEventProducer {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static std::optional<std::string> sessionId();
    // A fresh random session identifier, for the foreground period starting now.
    static void generateSessionId();

    // Tests: the facts the records report (default: VelloraUsageFacts::platformFacts(),
    // asked once), the clock (default: the system clock), and a session
    // identifier back to null. Null restores the default.
    static void setFactsProvider(std::function<VelloraUsageFacts()> provider);
    static void setClock(Clock clock);
    static void resetSessionId();

    // The fields every record carries; "session_id" only where asked for.
    static nlohmann::json commonFields(bool includeSessionId);
    static nlohmann::json eventNamed(const std::string& name, const nlohmann::json& fields, bool includeSessionId = true);

    static nlohmann::json featureStarted(const std::string& featureName);
    static nlohmann::json featureEnded(const std::string& featureName, bool accepted, double usageDuration);
    static nlohmann::json appForeground(bool isNewInstance);
    static nlohmann::json appBackground(double usageDuration);
    static nlohmann::json imageLoaded(unsigned long width, unsigned long height, const std::optional<std::string>& imageId);
    static nlohmann::json imageExported(unsigned long width, unsigned long height, long exportMethod);
    static nlohmann::json pushReceived(const nlohmann::json& payload);
    static nlohmann::json cameraOpened();
    static nlohmann::json undoPressed();
    static nlohmann::json redoPressed();
    static nlohmann::json comparePressed();
    static nlohmann::json interstitialShown(const std::optional<std::string>& name);
    static nlohmann::json interstitialDismissed(const std::optional<std::string>& name,
        const std::optional<std::string>& reason, double duration);
    static nlohmann::json interstitialSkipped(const std::optional<std::string>& name, const std::optional<std::string>& reason);
    static nlohmann::json deviceInfoLog();
    static nlohmann::json deviceTokens(const std::vector<unsigned char>& deviceToken);

    // The export method's name (0 "Facebook" … 8 "Open In"); "" for other numbers.
    static std::string exportedToName(long exportMethod);
    // Lower-case hex, two digits a byte, a space after every 4 bytes but the last.
    static std::string deviceTokenString(const std::vector<unsigned char>& deviceToken);
    // "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC.
    static std::string timestampString(std::chrono::system_clock::time_point time);

    static constexpr const char* kZeroUUID = "00000000-0000-0000-0000-000000000000";
};
