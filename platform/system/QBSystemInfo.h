#pragma once
// Facts about the host that the device profile reports.
#include <cstdint>
#include <optional>
#include <string>

namespace QBSystemInfo {

struct MemoryStatistics {
    uint64_t availableBytes = 0;  // what can be had without swapping (MemAvailable)
    uint64_t totalBytes = 0;
};

// Empty when /proc/meminfo cannot be read.
std::optional<MemoryStatistics> memoryStatistics();

// The hardware model: the device tree's model on boards, the DMI product name
// on PCs, else "Linux".
std::string hardwareModel();

// VERSION_ID of the operating system ("12"), else the kernel release.
std::string systemVersion();

// Numeric, dot-separated comparison: -1, 0 or 1 ("12.10" > "12.9").
int compareVersions(const std::string& a, const std::string& b);

}  // namespace QBSystemInfo
