#pragma once
// Where this application keeps its files, following the XDG base-directory
// rules. Each directory is "<XDG base>/<the application's folder>".
#include <filesystem>
#include <optional>

namespace QBXDGDirectories {

std::filesystem::path dataDirectory();    // documents
std::filesystem::path cacheDirectory();   // caches
std::filesystem::path configDirectory();  // user defaults
// What outlives a run but is no document and no cache: the stored editing
// session (unsaved work). XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path stateDirectory();
std::filesystem::path picturesDirectory(); // the user's photo library (XDG_PICTURES_DIR or ~/Pictures)

// `directory`, created if needed, that only its owner can enter (0700; an
// existing one of the user's own is made so). Empty when it cannot be
// created or belongs to somebody else.
std::optional<std::filesystem::path> privateDirectory(const std::filesystem::path& directory);

// Temporary files live in a private per-user directory inside the caches
// directory, so what a killed run left there is still there at the next
// start.
std::optional<std::filesystem::path> privateTemporaryDirectory();

}  // namespace QBXDGDirectories
