#include "platform/storage/QBResources.h"

#include <cstdlib>
#include <system_error>

namespace QBResources {

namespace {

std::filesystem::path installedDirectory()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path().parent_path() / "share" / "vellora";
}

std::optional<std::filesystem::path> regularFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

}  // namespace

std::filesystem::path resourceDirectory()
{
    if (const char* fromEnvironment = std::getenv("VELLORA_RESOURCE_DIR"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::error_code error;
    if (auto installed = installedDirectory(); !installed.empty() && std::filesystem::is_directory(installed, error))
        return installed;
    return VELLORA_SOURCE_RESOURCE_DIR;
}

std::filesystem::path generatedResourceDirectory()
{
    if (const char* fromEnvironment = std::getenv("VELLORA_GENERATED_RESOURCE_DIR"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return VELLORA_GENERATED_RESOURCE_DIR;
}

std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type)
{
    const std::string fileName = type.empty() ? name : name + "." + type;
    if (auto path = regularFile(resourceDirectory() / fileName))
        return path;
    return regularFile(generatedResourceDirectory() / fileName);
}

}  // namespace QBResources
