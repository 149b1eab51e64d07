#pragma once
// The headless image pipeline: a photograph decoded upright and fitted to the
// device's limits, kept as a compressed picture group, restored from it, and
// written out as files a person can look at.
#include <filesystem>
#include <string>
#include <vector>

struct QBBatchResult {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<std::filesystem::path> written;
};

QBBatchResult QBRunBatchPipeline(const std::filesystem::path& photograph, const std::filesystem::path& outputDirectory);
