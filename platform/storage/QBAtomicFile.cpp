/*
 * Writes a whole file by creating a uniquely named temporary beside the target, writing and
 * flushing the bytes, then renaming it over the target, so a reader sees either the old content or
 * the new. The temporary's name is the target's name plus a marker and 16 random lowercase hex
 * digits; isTemporaryName recognises that shape so removeStaleTemporaries can clear temporaries
 * left by an interrupted process. Reading refuses anything but a regular file under a size cap,
 * and reads it whole. Errors go to an optional string built from errno.
 */
#include "platform/storage/QBAtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace QBAtomicFile {

namespace {

// Must be called straight after the failing call, before anything else can change errno; a null
// `error` means the caller wants no message.
void setError(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
}

constexpr const char* kTemporaryMarker = ".tmp-";
constexpr size_t kTemporaryDigits = 16;

std::string temporarySuffix()
{
    // One generator per thread, seeded once, so threads never share its state; each 64-bit draw
    // prints as exactly 16 lowercase hex digits, the form isTemporaryName accepts.
    static thread_local std::mt19937_64 generator(std::random_device {}());
    // Room for the 5-character marker, 16 digits and the terminator (22 bytes).
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%016llx", kTemporaryMarker, static_cast<unsigned long long>(generator()));
    return buffer;
}

}  // namespace

bool write(const std::filesystem::path& path, const void* bytes, size_t length, std::string* error, Access access)
{
    const std::filesystem::path temporary = path.string() + temporarySuffix();
    const mode_t mode = access == Access::Shared ? 0666 : 0600;  // the umask applies
    // O_EXCL makes a name collision fail instead of writing into a file that already exists.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, "cannot create " + temporary.string());
        return false;
    }
    const auto* cursor = static_cast<const unsigned char*>(bytes);
    size_t remaining = length;
    bool ok = true;
    while (remaining > 0) {
        // A short write just advances the cursor, and EINTR retries the same chunk.
        const ssize_t written = ::write(fd, cursor, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            setError(error, "cannot write " + temporary.string());
            ok = false;
            break;
        }
        cursor += written;
        remaining -= static_cast<size_t>(written);
    }
    // The data is flushed before the rename, so the target's name never moves to a file whose
    // bytes were not flushed.
    if (ok && ::fdatasync(fd) != 0) {
        setError(error, "cannot flush " + temporary.string());
        ok = false;
    }
    // The file is closed even after a failure; a close error is reported only when nothing failed
    // before, so the first message is kept.
    if (::close(fd) != 0 && ok) {
        setError(error, "cannot close " + temporary.string());
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error, "cannot rename to " + path.string());
        ok = false;
    }
    // On any failure the temporary is removed and the target is untouched; after a successful
    // rename the temporary name no longer exists.
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string* error, Access access)
{
    return write(path, bytes.data(), bytes.size(), error, access);
}

std::optional<std::vector<unsigned char>> read(const std::filesystem::path& path, size_t maxLength, std::string* error)
{
    // Without blocking: opening a FIFO or a device for reading can wait for
    // ever for a writer. Only a regular file is read, so the flag never
    // matters once it is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        setError(error, "cannot open " + path.string());
        return std::nullopt;
    }
    struct stat info {};
    // A FIFO, socket or device fails S_ISREG, and st_size is checked against maxLength before any
    // buffer is allocated.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > maxLength) {
        if (error)
            *error = "not a readable regular file of acceptable size: " + path.string();
        ::close(fd);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes before st_size is reached means the file shrank meanwhile, and the read
        // fails; bytes appended after fstat are not read.
        if (got <= 0) {
            setError(error, "cannot read " + path.string());
            ::close(fd);
            return std::nullopt;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return bytes;
}

bool isTemporaryName(const std::string& name)
{
    const size_t marker = std::strlen(kTemporaryMarker);
    // At least one character must come before the marker: with the 5-character marker and 16
    // digits the name needs 22 characters or more, e.g. "a.tmp-0123456789abcdef".
    if (name.size() <= marker + kTemporaryDigits)
        return false;
    const size_t digits = name.size() - kTemporaryDigits;
    if (name.compare(digits - marker, marker, kTemporaryMarker) != 0)
        return false;
    // Uppercase hex is refused because temporarySuffix prints the digits in lowercase.
    for (size_t i = digits; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

size_t removeStaleTemporaries(const std::filesystem::path& directory, std::chrono::seconds minimumAge)
{
    size_t removed = 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    // If the directory cannot be opened, the error_code overload yields an empty range and 0 is
    // returned.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::error_code entryError;
        // is_regular_file follows symlinks, so the is_symlink test is what keeps a link to a
        // regular file from being removed.
        if (!isTemporaryName(entry.path().filename().string()) || !entry.is_regular_file(entryError)
            || entry.is_symlink(entryError))
            continue;
        const auto changed = entry.last_write_time(entryError);
        // A change time in the future gives a negative age, so that file is kept.
        if (entryError || now - changed < minimumAge)
            continue;
        if (std::filesystem::remove(entry.path(), entryError))
            ++removed;
    }
    return removed;
}

}  // namespace QBAtomicFile
