#pragma once
// Where this application keeps its files, following the XDG base-directory
// rules. Each directory is "<XDG base>/vellora".
#include <filesystem>
#include <optional>

namespace QBXDGDirectories {

std::filesystem::path dataDirectory();    // documents
std::filesystem::path cacheDirectory();   // caches
std::filesystem::path configDirectory();  // user defaults
std::filesystem::path picturesDirectory(); // the user's photo library (XDG_PICTURES_DIR or ~/Pictures)

// Temporary files live in a per-user directory that only its owner can enter
// (0700). It persists across runs, because the stored editing session lives
// there. Empty when it cannot be created or is not private.
std::optional<std::filesystem::path> privateTemporaryDirectory();

}  // namespace QBXDGDirectories
