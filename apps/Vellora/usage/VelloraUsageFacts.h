#pragma once
// What the usage records say about the device and the installation. The
// platform fills these in once per process (platformFacts); tests give their
// own. A fact the platform cannot give stays empty and goes out as JSON null.
#include <optional>
#include <string>
#include <vector>

struct VelloraUsageFacts {
    // Linux has no advertising identifier: records then carry the zero UUID.
    std::optional<std::string> advertisingIdentifier;
    // A per-application device identifier (see platformFacts).
    std::optional<std::string> identifierForVendor;
    // The device profile's type string. platformFacts leaves it empty: the
    // device profile may need GL to answer, so the device report asks it
    // itself, on the thread that reports.
    std::optional<std::string> deviceType;
    std::optional<std::string> preferredLanguage;  // "de-AT": the user's first language
    std::optional<std::string> languageUsed;       // the language the interface is shown in
    std::optional<std::string> appVersion;
    std::optional<std::string> appVersionShort;
    std::optional<std::string> country;            // "AT"
    bool advertisingTrackingEnabled = false;
    std::optional<std::string> systemVersion;
    std::optional<std::string> timeZoneName;       // "Europe/Vienna"
    std::optional<std::vector<unsigned char>> purchaseReceipt;  // no store receipts on Linux

    // From the environment and the system:
    // - languages from LANGUAGE, LC_ALL, LC_MESSAGES, LANG ("de_AT.UTF-8" → "de-AT");
    //   languageUsed is "en" while the interface has no translations;
    // - identifierForVendor is derived from /etc/machine-id and a key of this
    //   application (HMAC-SHA256, shaped as a version 4 UUID), so it is stable
    //   for the machine but says nothing about the machine id to anyone else;
    // - the time zone from TZ, /etc/timezone or the /etc/localtime link.
    static VelloraUsageFacts platformFacts();

    // Pieces of platformFacts, for tests.
    static std::optional<std::string> languageTagFromLocale(const std::string& locale);
    static std::optional<std::string> identifierForMachineId(const std::string& machineIdHex);
};
