/*
 * Finds the application's resource files. The resource directory comes from an environment
 * variable, else from the share folder of an installed copy next to the running executable, else
 * from the source directory fixed at build time. Generated resources come from their own variable
 * or a build-time directory, and pathForResource looks in the resource directory first, then the
 * generated one.
 */
#include "platform/storage/QBResources.h"

#include "common/QBKit/base/QBApplicationIdentity.h"

#include <cstdlib>
#include <system_error>

namespace QBResources {

namespace {

std::filesystem::path installedDirectory()
{
    std::error_code error;
    // /proc/self/exe names the running executable on Linux; for /usr/bin/app this yields
    // /usr/share followed by the application folder.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path().parent_path() / "share" / QBApplicationIdentity::kFolder;
}

// <the application's prefix><suffix>, e.g. VELLORA_RESOURCE_DIR.
const char* environment(const char* suffix)
{
    return std::getenv((std::string(QBApplicationIdentity::kEnvironmentPrefix) + suffix).c_str());
}

std::optional<std::filesystem::path> regularFile(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code form makes a missing or unreadable path count as absent instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

}  // namespace

std::filesystem::path resourceDirectory()
{
    // A non-empty variable wins without any check that its directory exists.
    if (const char* fromEnvironment = environment("_RESOURCE_DIR"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::error_code error;
    if (auto installed = installedDirectory(); !installed.empty() && std::filesystem::is_directory(installed, error))
        return installed;
    return QBApplicationIdentity::kSourceResourceDirectory;
}

std::filesystem::path generatedResourceDirectory()
{
    if (const char* fromEnvironment = environment("_GENERATED_RESOURCE_DIR"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return QB_BUILD_GENERATED_RESOURCE_DIR;
}

std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type)
{
    // An empty type means name is already the full file name.
    const std::string fileName = type.empty() ? name : name + "." + type;
    if (auto path = regularFile(resourceDirectory() / fileName))
        return path;
    return regularFile(generatedResourceDirectory() / fileName);
}

}  // namespace QBResources
