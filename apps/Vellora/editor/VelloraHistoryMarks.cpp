/*
 * Keeps one crop flag per working-history entry plus a position: the count of entries up to and
 * including the current one, so the current entry is at index position - 1. push, undo and redo
 * move that position as the working history moves. storeInPath writes a property list with format,
 * version, maximum size, position and flags, and loadFromPath checks each of them.
 */
#include "apps/Vellora/editor/VelloraHistoryMarks.h"

#include "platform/storage/QBPropertyList.h"

#include <nlohmann/json.hpp>

namespace {
constexpr const char* kFormat = "VelloraHistoryMarks";
constexpr int kVersion = 1;
// Far above any history depth the editor uses: a damaged file must not
// turn into a huge allocation.
constexpr unsigned long kLargestStoredSize = 1024;
}  // namespace

void VelloraHistoryMarks::clear()
{
    crops_.clear();
    position_ = 0;
}

void VelloraHistoryMarks::push(bool crop)
{
    // With a zero maximum nothing is recorded: the position stays 0, so undo, redo and isCrop all
    // answer false.
    if (maximumSize_ == 0)
        return;
    // Cutting back to the position drops the redo entries; when full the bottom entry goes and the
    // position stays. With maximum 3, flags [f,t,f] at position 3 become [t,f,t] after push(true);
    // at position 2 they become [f,t,t] at position 3.
    crops_.resize(position_);
    if (crops_.size() >= maximumSize_)
        crops_.erase(crops_.begin());
    else
        ++position_;
    crops_.push_back(crop);
}

bool VelloraHistoryMarks::undoCrossesCrop() const
{
    // Position 1 is the base entry, which undo never leaves; a step back leaves the current entry
    // at index position - 1.
    return position_ >= 2 && isCrop(position_ - 1);
}

bool VelloraHistoryMarks::redoCrossesCrop() const
{
    // The entry a redo enters is at index position.
    return position_ < crops_.size() && isCrop(position_);
}

bool VelloraHistoryMarks::undo()
{
    if (position_ < 2)
        return false;
    const bool crop = undoCrossesCrop();
    --position_;
    return crop;
}

bool VelloraHistoryMarks::redo()
{
    if (position_ >= crops_.size())
        return false;
    const bool crop = redoCrossesCrop();
    ++position_;
    return crop;
}

bool VelloraHistoryMarks::storeInPath(const std::filesystem::path& path) const
{
    nlohmann::json crops = nlohmann::json::array();
    for (const bool crop : crops_)
        crops.push_back(crop);
    const nlohmann::json index = {
        {"format", kFormat},
        {"version", kVersion},
        {"maximumSize", static_cast<int64_t>(maximumSize_)},
        {"position", static_cast<int64_t>(position_)},
        {"crops", crops},
    };
    return QBPropertyList::writeFile(path, index);
}

std::optional<VelloraHistoryMarks> VelloraHistoryMarks::loadFromPath(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto index = QBPropertyList::readFile(path);
    if (!index || !index->is_object() || index->value("format", "") != kFormat || index->value("version", 0) != kVersion)
        return std::nullopt;
    const auto maximumSize = index->find("maximumSize");
    const auto position = index->find("position");
    const auto crops = index->find("crops");
    if (maximumSize == index->end() || !maximumSize->is_number_integer() || position == index->end()
        || !position->is_number_integer() || crops == index->end() || !crops->is_array())
        return std::nullopt;
    const int64_t size = maximumSize->get<int64_t>();
    const int64_t at = position->get<int64_t>();
    // Accepted: a maximum of 1 to kLargestStoredSize, no more flags than the maximum, and a
    // position from 0 to the flag count. With maximum 20 and 5 flags, positions 0 to 5 pass.
    if (size <= 0 || static_cast<unsigned long>(size) > kLargestStoredSize || crops->size() > static_cast<size_t>(size)
        || at < 0 || static_cast<size_t>(at) > crops->size())
        return std::nullopt;
    VelloraHistoryMarks marks(static_cast<unsigned long>(size));
    for (const auto& crop : *crops) {
        // One non-boolean flag rejects the whole file.
        if (!crop.is_boolean())
            return std::nullopt;
        marks.crops_.push_back(crop.get<bool>());
    }
    marks.position_ = static_cast<unsigned long>(at);
    return marks;
}
