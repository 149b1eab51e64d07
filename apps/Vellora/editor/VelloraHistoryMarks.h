#pragma once
// Which entries of the working history are crops. It mirrors the working
// history's positions step for step (the same bounded push, undo and redo),
// so that undo and redo can tell exactly when a step leaves or enters a crop
// entry and must move the original history too. A crop need not change the
// picture's size (a mirror or a half turn), so the size cannot tell.
//
// Main thread only, like the history calls it mirrors. Stored beside the
// working history as a property list.
#include <filesystem>
#include <optional>
#include <vector>

class VelloraHistoryMarks {
public:
    explicit VelloraHistoryMarks(unsigned long maximumSize) : maximumSize_(maximumSize) {}

    void clear();
    // A push onto the working history: the redo entries go, the bottom entry
    // goes when full, and the new entry becomes the current one.
    void push(bool crop);
    // The step back from the current entry; true when that entry is a crop.
    // Nothing moves (and false) at the base entry.
    bool undo();
    // The step forward; true when the entry stepped into is a crop.
    bool redo();
    // Whether the step would cross a crop, without moving.
    bool undoCrossesCrop() const;
    bool redoCrossesCrop() const;

    bool isCrop(unsigned long index) const { return index < crops_.size() && crops_[index]; }
    unsigned long position() const { return position_; }
    unsigned long count() const { return crops_.size(); }
    unsigned long maximumSize() const { return maximumSize_; }

    bool storeInPath(const std::filesystem::path& path) const;
    // Null when missing, damaged or not ours.
    static std::optional<VelloraHistoryMarks> loadFromPath(const std::filesystem::path& path);

private:
    unsigned long maximumSize_;
    std::vector<bool> crops_;
    unsigned long position_ = 0;
};
