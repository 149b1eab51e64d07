/*
 * Derives the application's directories from the XDG environment variables, falling back to fixed
 * places under HOME, and appends the application's folder to each. The pictures folder comes from
 * XDG_PICTURES_DIR, else from user-dirs.dirs in the config base, else ~/Pictures.
 * privateDirectory() creates a directory and hands it back only if it is a real directory owned by
 * the effective user with mode 0700.
 */
#include "platform/storage/QBXDGDirectories.h"

#include "common/QBKit/base/QBApplicationIdentity.h"
#include "platform/storage/QBAtomicFile.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QBXDGDirectories {

namespace {

constexpr const char* kApplicationFolder = QBApplicationIdentity::kFolder;

std::filesystem::path homeDirectory()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the system temporary directory.
    return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

// An XDG variable counts only when it is an absolute path.
std::filesystem::path baseFrom(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return std::filesystem::path(value);
    // Example: XDG_CACHE_HOME=cache is relative and is ignored, giving $HOME/.cache.
    return homeDirectory() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path dataDirectory()
{
    return baseFrom("XDG_DATA_HOME", ".local/share") / kApplicationFolder;
}

std::filesystem::path cacheDirectory()
{
    return baseFrom("XDG_CACHE_HOME", ".cache") / kApplicationFolder;
}

std::filesystem::path configDirectory()
{
    return baseFrom("XDG_CONFIG_HOME", ".config") / kApplicationFolder;
}

std::filesystem::path stateDirectory()
{
    return baseFrom("XDG_STATE_HOME", ".local/state") / kApplicationFolder;
}

std::filesystem::path picturesDirectory()
{
    const char* value = std::getenv("XDG_PICTURES_DIR");
    if (value && value[0] == '/')
        return value;
    // user-dirs.dirs holds lines such as XDG_PICTURES_DIR="$HOME/Bilder".
    // Read like every other file we did not write: a regular file of a sane
    // size only, never waiting on a FIFO.
    const auto bytes = QBAtomicFile::read(baseFrom("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs", size_t(64) << 10);
    std::istringstream dirs(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(dirs, line)) {
        // Only lines that start with the key and end in a quote count. The value is what lies
        // between the quotes.
        if (line.rfind(key, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0)
            return homeDirectory() / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        // Any other relative value is skipped, and the next line is tried.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return homeDirectory() / "Pictures";
}

std::optional<std::filesystem::path> privateDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    // Creating a directory that already exists is no error, so an existing directory passes on to
    // the checks below.
    std::filesystem::create_directories(directory, error);
    if (error)
        return std::nullopt;
    struct stat info {};
    // lstat, not stat: a symbolic link in place of the directory is refused, as is a directory
    // owned by another user.
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    // Only the permission bits are compared. A directory that is already 0700 is left as it is;
    // anything else is changed to 0700.
    if ((info.st_mode & 0777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
        return std::nullopt;
    return directory;
}

std::optional<std::filesystem::path> privateTemporaryDirectory()
{
    return privateDirectory(cacheDirectory() / "tmp");
}

}  // namespace QBXDGDirectories
