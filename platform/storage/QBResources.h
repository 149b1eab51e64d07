#pragma once
// Application resources (pictures, help pages, the device-dependent values)
// are read by name from the resource directory: $VELLORA_RESOURCE_DIR when
// set, else the installed share/vellora beside the executable's prefix, else
// the source tree the program was built from.
#include <filesystem>
#include <optional>
#include <string>

namespace QBResources {

std::filesystem::path resourceDirectory();
// "DeviceDependent", "plist" → <dir>/DeviceDependent.plist, or nothing when absent.
std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type);

}  // namespace QBResources
