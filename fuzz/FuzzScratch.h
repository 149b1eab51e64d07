#pragma once
// A private folder for targets whose reader takes a path: created once per
// process (in TMPDIR, a memory file system where there is one), removed at exit.
#include <filesystem>

namespace FuzzScratch {

const std::filesystem::path& folder();

}  // namespace FuzzScratch
