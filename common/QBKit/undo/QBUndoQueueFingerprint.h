#pragma once
// What a history entry's streams must be: their codec and, for each stream
// of the compressed picture, its length and its SHA-256.
//
// An entry takes its fingerprint once, from the streams in hand, when it is
// made by a push (on the history's worker, beside the compression); a
// stored history keeps it in its index. Checking splits in two: the presence
// and lengths of the streams cost nothing and are checked whenever the files
// are read; the digest is checked when the picture is first used.
#include "common/QBKit/image/QBCompressedImage.h"

#include <cstdint>
#include <optional>
#include <vector>

struct QBUndoQueueStreamFingerprint {
    uint64_t length = 0;
    std::vector<uint8_t> sha256;
    bool operator==(const QBUndoQueueStreamFingerprint&) const = default;
};

struct QBUndoQueueEntryFingerprint {
    static constexpr size_t kSHA256Length = 32;

    QBCompressedImageCodec codec = QBCompressedImageCodec::JPEG;
    std::optional<QBUndoQueueStreamFingerprint> data;
    std::optional<QBUndoQueueStreamFingerprint> alpha;
    bool operator==(const QBUndoQueueEntryFingerprint&) const = default;

    // Null only when no digest could be made.
    static std::optional<QBUndoQueueEntryFingerprint> of(const QBCompressedImage& image);

    // The same codec, the same streams with the same lengths: what a
    // truncated file, a missing stream or most foreign groups fail, without
    // hashing anything.
    bool hasShapeOf(const QBCompressedImage& image) const;
    // The same streams byte for byte (as far as SHA-256 tells).
    bool matches(const QBCompressedImage& image) const;
};
