#pragma once
// Self-describing stored values: nlohmann::json in memory, property lists on
// disk (binary when written, binary or XML when read).
//
// Types survive the round trip: null, bool, signed integers, doubles, strings,
// byte buffers (json binary), arrays and dictionaries. Property lists have no
// null, so null is stored as the one-entry dictionary {"QBNull": true}.
// Property-list integers carry no sign; values are read back as signed 64-bit.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QBPropertyList {

// What any stored list of ours stays well below: longer files, lists nested
// deeper than 64 containers or holding more values are refused unparsed.
constexpr size_t kMaxLength = size_t(16) << 20;
constexpr size_t kMaxValues = size_t(1) << 20;

std::vector<unsigned char> encode(const nlohmann::json& value);
std::optional<nlohmann::json> decode(const unsigned char* bytes, size_t length, std::string* error = nullptr);

// Written atomically.
bool writeFile(const std::filesystem::path& path, const nlohmann::json& value, std::string* error = nullptr);
std::optional<nlohmann::json> readFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace QBPropertyList
