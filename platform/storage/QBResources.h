#pragma once
// Application resources (pictures, help pages, the device-dependent values)
// are read by name from the resource directory: $<PREFIX>_RESOURCE_DIR when
// set (VELLORA_RESOURCE_DIR for Vellora), else the installed share/<folder>
// beside the executable's prefix, else the source tree the program was built
// from (see QBApplicationIdentity).
//
// Resources the build makes (the scrambled export settings; later icons and
// the like) live in a second search root, looked at only when the resource
// directory has no such file: $<PREFIX>_GENERATED_RESOURCE_DIR when set, else
// the build tree's generated-resources directory. An installed copy puts
// them beside the others in share/<folder>, where the first root finds them.
#include <filesystem>
#include <optional>
#include <string>

namespace QBResources {

std::filesystem::path resourceDirectory();
// Where the build writes the resources it makes.
std::filesystem::path generatedResourceDirectory();
// "DeviceDependent", "plist" → <dir>/DeviceDependent.plist from the resource
// directory, else from the generated-resource directory; nothing when absent
// from both.
std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type);

}  // namespace QBResources
