#pragma once
// Whole-file writes that never leave a half-written file in place of a good
// one: the bytes go to a temporary file beside the target, are flushed to
// disk, and the temporary is renamed over the target.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QBAtomicFile {

// Who may read the file: the session's own files are the user's alone; a
// picture the user saves somewhere is readable as the user's umask allows,
// like any file the user makes.
enum class Access { Private, Shared };

bool write(const std::filesystem::path& path, const void* bytes, size_t length, std::string* error = nullptr,
    Access access = Access::Private);
bool write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string* error = nullptr,
    Access access = Access::Private);

// The whole file, or nothing when it cannot be read. Only a regular file is
// read (a FIFO, socket or device is refused at once, never waited on), and
// only when it is at most maxLength bytes long.
std::optional<std::vector<unsigned char>> read(const std::filesystem::path& path, size_t maxLength = size_t(1) << 31,
    std::string* error = nullptr);

// Removes the temporary files write() left in `directory` (not below it)
// when the process ended during a write: regular files named
// "<name>.tmp-<16 hex digits>" last changed at least `minimumAge` ago (a
// younger one may belong to a write another process is doing right now).
// Answers how many went.
size_t removeStaleTemporaries(const std::filesystem::path& directory, std::chrono::seconds minimumAge);
// Whether `name` is one write() gives its temporary files.
bool isTemporaryName(const std::string& name);

}  // namespace QBAtomicFile
