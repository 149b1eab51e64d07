#pragma once
// The user's photo library on this desktop: an album folder in the XDG
// Pictures directory. A picture is added under a new name (never replacing
// an earlier one) and appears whole or not at all: the bytes go to a hidden
// temporary file in the album, which is then linked in under the new name.
// Stateless apart from its folder; usable from any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QBPhotoLibrary {
public:
    explicit QBPhotoLibrary(std::filesystem::path albumDirectory);
    // "<Pictures>/<albumName>" (the Pictures directory of the user's XDG
    // user-dirs settings, ~/Pictures when none is set).
    static std::filesystem::path defaultAlbumDirectory(const std::string& albumName);

    const std::filesystem::path& albumDirectory() const { return album_; }

    // Adds the encoded picture as "<baseName> <yyyy-mm-dd hh.mm.ss>.<extension>",
    // with " (2)", " (3)", ... before the extension when that name is taken.
    // The album folder is created when missing. nullopt with a reason for
    // the user when it cannot be written (no space, no permission).
    std::optional<std::filesystem::path> addPicture(const std::vector<unsigned char>& encoded,
        const std::string& baseName, const std::string& extension, std::string* error = nullptr) const;

private:
    std::filesystem::path album_;
};
