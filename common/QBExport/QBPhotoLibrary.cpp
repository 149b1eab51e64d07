/*
 * Writes encoded pictures into an album folder so that each appears complete and under a fresh
 * name. addPicture creates the folder, then writes and syncs the bytes into a hidden mkostemp file
 * in that same folder. It then tries the names stem, stem (2) and so on up to stem (999), moving
 * the file in with a step that fails rather than replace an existing name. Every failure removes
 * the temporary file and reports strerror text through the optional error string.
 */
#include "common/QBExport/QBPhotoLibrary.h"

#include "platform/storage/QBXDGDirectories.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes every byte, retrying short writes and interruptions.
bool writeAll(int fd, const unsigned char* bytes, size_t length)
{
    // write may take fewer bytes than asked, so the pointer and count advance by what was written.
    // EINTR repeats the same write, and any other error stops with errno left set for the caller.
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    // Dots separate hour, minute and second, so the generated file name holds no colons.
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return text;
}

// Moves `from` to `to` unless `to` exists. Hard links are the atomic way
// that works everywhere local; folders on file systems without them (a FAT
// card) take an exclusive reservation that the rename then replaces.
bool moveIntoPlaceWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to, int* error)
{
    // link refuses with EEXIST when the target name exists, so a taken name is never replaced.
    // Once linked, the temporary name is simply dropped.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        *error = EEXIST;
        return false;
    }
    // O_EXCL creates the placeholder only if no file has the name yet. The rename that follows
    // then replaces only this empty file of its own.
    const int reservation = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (reservation < 0) {
        *error = errno;
        return false;
    }
    ::close(reservation);
    // If the rename fails, the placeholder is removed so no empty file stays under the picture's
    // name.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        *error = errno;
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

}  // namespace

QBPhotoLibrary::QBPhotoLibrary(std::filesystem::path albumDirectory)
    : album_(std::move(albumDirectory))
{
}

std::filesystem::path QBPhotoLibrary::defaultAlbumDirectory(const std::string& albumName)
{
    return QBXDGDirectories::picturesDirectory() / albumName;
}

std::optional<std::filesystem::path> QBPhotoLibrary::addPicture(const std::vector<unsigned char>& encoded,
    const std::string& baseName, const std::string& extension, std::string* error) const
{
    const auto fail = [&](int code) -> std::optional<std::filesystem::path> {
        if (error)
            *error = std::strerror(code);
        return std::nullopt;
    };
    std::error_code created;
    std::filesystem::create_directories(album_, created);
    if (created)
        return fail(created.value());

    std::string temporary = (album_ / ".incoming-XXXXXX").string();
    // The temporary file lives in the album itself, so the later link or rename stays on one file
    // system.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    ::fchmod(fd, 0644);
    // fsync runs before the file gets its visible name. errno is saved here because close could
    // overwrite it.
    const bool written = writeAll(fd, encoded.data(), encoded.size()) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        // When the write succeeded but close failed, the saved errno says nothing useful, so EIO
        // is reported instead.
        return fail(written ? EIO : writeError);
    }

    const std::string stem = baseName + " " + timestamp();
    // Only EEXIST moves on to the next numbered name; any other error ends the attempt at once.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name = attempt == 1 ? stem : stem + " (" + std::to_string(attempt) + ")";
        const auto target = album_ / (name + "." + extension);
        int moveError = 0;
        if (moveIntoPlaceWithoutReplacing(temporary, target, &moveError))
            return target;
        if (moveError != EEXIST) {
            ::unlink(temporary.c_str());
            return fail(moveError);
        }
    }
    ::unlink(temporary.c_str());
    // All names from stem to stem (999) are taken, so the result is EEXIST.
    return fail(EEXIST);
}
