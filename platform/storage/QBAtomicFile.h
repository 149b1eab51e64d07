#pragma once
// Whole-file writes that never leave a half-written file in place of a good
// one: the bytes go to a temporary file beside the target, are flushed to
// disk, and the temporary is renamed over the target.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QBAtomicFile {

bool write(const std::filesystem::path& path, const void* bytes, size_t length, std::string* error = nullptr);
bool write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string* error = nullptr);

// The whole file, or nothing when it cannot be read. maxLength guards against
// reading something absurdly large by mistake.
std::optional<std::vector<unsigned char>> read(const std::filesystem::path& path, size_t maxLength = size_t(1) << 31,
    std::string* error = nullptr);

}  // namespace QBAtomicFile
