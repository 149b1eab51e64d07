#pragma once
// The index of a stored undo history, P.plist: a property list that names
// its format and version, holds the queue's fields and, for each entry group
// P.i, the fingerprint of the entry (QBUndoQueueFingerprint: the length and
// SHA-256 of each JPEG stream).
//
// The fingerprints are what make a stored history trustworthy: the groups
// are written before the index, but a store that is cut short, a file that
// was truncated or damaged later, or a group left over from another store
// all still look like compressed pictures. Loading refuses a history whose
// groups have other streams or other lengths than their fingerprints; the
// digests are compared when an entry is first used, so a damaged picture
// is never shown.
//
// Decoding reads only the keys below, each with exactly its own type;
// anything else in the file is ignored.
//
// Versions. 1: every entry is a JPEG group. 2 (written now): the queue says
// whether it makes lossless entries ("lossless") and every entry names its
// codec ("codec": "jpeg" or "png"). Both are read, so a history stored
// before lossless entries existed still loads; a program that knows only
// version 1 refuses a version 2 history rather than misreading its PNG
// entries as JPEG.
#include <nlohmann/json.hpp>

#include "common/QBKit/undo/QBUndoQueueFingerprint.h"
#include "common/QBKit/undo/QBUndoQueueType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct QBUndoQueueIndex {
    static constexpr const char* kFormat = "QBUndoQueue";
    static constexpr int64_t kVersion = 2;
    static constexpr int64_t kFirstReadableVersion = 1;

    std::string name;
    QBUndoQueueType type = QBUndoQueueType::GLTexture;
    unsigned long size = 0;
    bool useDisk = false;
    unsigned long nextIndex = 0;
    double compressionQuality = 0.95;
    // Version 1 histories predate the choice; they get the queue's default.
    bool lossless = true;
    bool bottomItemPurgedSinceClear = false;
    // One per entry, oldest first; the stored "count" is their number.
    std::vector<QBUndoQueueEntryFingerprint> entries;

    nlohmann::json encode() const;
    // Null when the value is not an index of this version; `problem` then
    // tells what is wrong, worded to follow "Could not load QBUndoQueue from
    // <path>, ".
    static std::optional<QBUndoQueueIndex> decode(const nlohmann::json& stored, std::string* problem = nullptr);

    // Whether a queue name can name a directory of its own: not empty, not
    // "." or "..", no "/". A name read from a file steers where the disk
    // storage is emptied, so nothing else may pass.
    static bool isPlainName(const std::string& name);
};
