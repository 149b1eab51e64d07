/*
 * Reads facts about the host from /proc, /sys and /etc/os-release, each with a fixed fallback when
 * the file is missing or holds no value. Version strings are split on dots into numbers so they
 * compare numerically rather than as text.
 */
#include "platform/system/QBSystemInfo.h"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <vector>

namespace QBSystemInfo {

namespace {

std::string firstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Trailing NUL bytes, newlines and spaces are stripped; device-tree strings end in a NUL,
    // which getline keeps.
    while (!line.empty() && (line.back() == '\0' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::vector<long> versionParts(const std::string& version)
{
    std::vector<long> parts;
    std::stringstream stream(version);
    std::string part;
    while (std::getline(stream, part, '.')) {
        try {
            // stol reads leading digits, so "3b" gives 3. A part with no leading number counts as
            // 0: "12.rc" gives 12, 0.
            parts.push_back(std::stol(part));
        } catch (...) {
            parts.push_back(0);
        }
    }
    return parts;
}

}  // namespace

std::optional<MemoryStatistics> memoryStatistics()
{
    std::ifstream in("/proc/meminfo");
    if (!in)
        return std::nullopt;
    MemoryStatistics statistics;
    bool haveTotal = false, haveAvailable = false;
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    // Each line is "Key: number kB"; the rest of the line, the unit, is read and skipped. The loop
    // stops at the first line without a number.
    while (in >> key >> kilobytes) {
        std::getline(in, unit);
        if (key == "MemTotal:") {
            statistics.totalBytes = kilobytes * 1024;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            statistics.availableBytes = kilobytes * 1024;
            haveAvailable = true;
        }
    }
    // Both keys must appear. Values are in kibibytes: "MemTotal: 2048 kB" gives 2097152 bytes.
    if (!haveTotal || !haveAvailable)
        return std::nullopt;
    return statistics;
}

std::string hardwareModel()
{
    for (const char* path : {"/proc/device-tree/model", "/sys/class/dmi/id/product_name"}) {
        std::string model = firstLine(path);
        if (!model.empty())
            return model;
    }
    return "Linux";
}

std::string systemVersion()
{
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VERSION_ID=", 0) == 0) {
            // 11 is the length of "VERSION_ID="; surrounding quotes are removed, so "12" in quotes
            // becomes 12.
            std::string value = line.substr(11);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (!value.empty())
                return value;
        }
    }
    struct utsname names {};
    // With no usable VERSION_ID this is the kernel release, or "0" if uname fails.
    return uname(&names) == 0 ? names.release : "0";
}

int compareVersions(const std::string& a, const std::string& b)
{
    const auto left = versionParts(a), right = versionParts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Missing parts count as 0, so "12" equals "12.0", and "12.10" beats "12.9" because 10 >
        // 9.
        const long l = i < left.size() ? left[i] : 0, r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

}  // namespace QBSystemInfo
