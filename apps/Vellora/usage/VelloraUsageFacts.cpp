/*
 * Gathers device and installation facts for usage records from the environment and system files.
 * Locale variables give the language tag and the country, and /etc/machine-id becomes a
 * per-application identifier through HMAC-SHA256. The time zone comes from TZ, /etc/timezone or
 * the /etc/localtime link. A missing or unreadable source leaves its field empty rather than
 * failing.
 */
#include "apps/Vellora/usage/VelloraUsageFacts.h"

#include "platform/network/QBNetworkEncoding.h"
#include "platform/system/QBSystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef VELLORA_VERSION
// When the build defines no VELLORA_VERSION, both version facts carry this value.
#define VELLORA_VERSION "0.0.0"
#endif

namespace {

// The application's own key for deriving its device identifier from the
// machine id (not a secret: it only keeps the result apart from other
// applications' identifiers).
constexpr unsigned char kApplicationKey[16] = {0x6b, 0x2f, 0x91, 0x0e, 0xd4, 0x37, 0x4a, 0x58, 0x9c, 0x13, 0xe5, 0x7a,
    0x20, 0xb8, 0x4d, 0xc6};

std::string firstLocale()
{
    // LANGUAGE is a colon-separated priority list; the others hold one locale.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string text = value;
        text = text.substr(0, text.find(':'));
        if (!text.empty() && text != "C" && text != "POSIX" && text.rfind("C.", 0) != 0)
            return text;
    }
    return {};
}

std::optional<std::string> systemTimeZoneName()
{
    if (const char* tz = std::getenv("TZ"); tz && *tz)
        return std::string(*tz == ':' ? tz + 1 : tz);
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty())
        return name;
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string text = target.string();
        // A link to "/usr/share/zoneinfo/Europe/Vienna" yields the text after the 9-character
        // marker "zoneinfo/".
        const auto marker = text.find("zoneinfo/");
        if (marker != std::string::npos)
            return text.substr(marker + 9);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> VelloraUsageFacts::languageTagFromLocale(const std::string& locale)
{
    // "de_AT.UTF-8@euro" → "de-AT"; "fr" → "fr".
    std::string tag = locale.substr(0, locale.find_first_of(".@"));
    // An empty locale, which is what firstLocale returns when nothing qualifies, gives no tag.
    if (tag.empty() || tag == "C" || tag == "POSIX")
        return std::nullopt;
    for (auto& c : tag)
        if (c == '_')
            c = '-';
    return tag;
}

std::optional<std::string> VelloraUsageFacts::identifierForMachineId(const std::string& machineIdHex)
{
    if (machineIdHex.size() != 32)
        return std::nullopt;
    std::string machineId;
    // getline has already dropped the newline, so the line must be exactly 32 hex digits. Each
    // pair becomes one byte, giving 16 bytes, and a pair that is not hex gives no identifier.
    for (size_t i = 0; i < 32; i += 2) {
        unsigned value = 0;
        if (std::sscanf(machineIdHex.c_str() + i, "%2x", &value) != 1)
            return std::nullopt;
        machineId += static_cast<char>(value);
    }
    std::string digest = QBNetworkEncoding::hmacSha256(machineId,
        std::string(reinterpret_cast<const char*>(kApplicationKey), sizeof kApplicationKey));
    // Keeps the first 16 of the 32 digest bytes, the size of a UUID.
    digest.resize(16);
    // Sets the version nibble to 4: 0xA7 becomes 0x47.
    digest[6] = static_cast<char>((digest[6] & 0x0f) | 0x40);
    // Sets the top two bits to 10 (the variant): 0xFF becomes 0xBF.
    digest[8] = static_cast<char>((digest[8] & 0x3f) | 0x80);
    std::string hex = QBNetworkEncoding::hexLowercase(digest);
    for (auto& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The 32 uppercase hex digits are grouped 8-4-4-4-12 with dashes.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

VelloraUsageFacts VelloraUsageFacts::platformFacts()
{
    VelloraUsageFacts facts;
    std::ifstream machineIdFile("/etc/machine-id");
    std::string machineId;
    if (machineIdFile && std::getline(machineIdFile, machineId))
        facts.identifierForVendor = identifierForMachineId(machineId);
    const std::string locale = firstLocale();
    facts.preferredLanguage = languageTagFromLocale(locale);
    // Always "en", whatever the user's locale.
    facts.languageUsed = "en";
    if (facts.preferredLanguage) {
        const auto dash = facts.preferredLanguage->find('-');
        // The country is everything after the first dash: "de-AT" gives "AT", "zh-Hant-TW" gives
        // "Hant-TW", and "fr" gives none.
        if (dash != std::string::npos)
            facts.country = facts.preferredLanguage->substr(dash + 1);
    }
    facts.appVersion = VELLORA_VERSION;
    facts.appVersionShort = VELLORA_VERSION;
    facts.systemVersion = QBSystemInfo::systemVersion();
    facts.timeZoneName = systemTimeZoneName();
    return facts;
}
