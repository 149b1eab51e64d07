#pragma once
// What a stored session keeps in its index about each of its pictures: for
// each JPEG stream (and for the imported file's bytes) its length and
// SHA-256, the same fingerprint a stored history keeps for its entries. The
// picture files are written before the index, and a file damaged or replaced
// after the store still looks like a picture; with the digest it is refused
// instead of shown.
#include "common/QBKit/undo/QBUndoQueueFingerprint.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace VelloraPictureDigest {

// {"data": {"length", "sha256"}, "alpha": {…}}, each stream only when present.
nlohmann::json encode(const QBUndoQueueEntryFingerprint& fingerprint);
// Null when the value is not such a dictionary with a well-formed digest for
// at least the picture's data stream (every stored picture has one).
std::optional<QBUndoQueueEntryFingerprint> decode(const nlohmann::json& stored);

// The same for a plain byte buffer (the imported file): {"length", "sha256"}.
std::optional<QBUndoQueueStreamFingerprint> ofBytes(const std::vector<unsigned char>& bytes);
nlohmann::json encodeStream(const QBUndoQueueStreamFingerprint& stream);
std::optional<QBUndoQueueStreamFingerprint> decodeStream(const nlohmann::json& stored);

}  // namespace VelloraPictureDigest
