#pragma once
// One entry of an undo history: a compressed picture, held in memory or, on
// devices short of memory, moved at once to a file group of its own (see
// QBCompressedImage) and read back whenever it is needed.
//
// Every entry carries the fingerprint of its streams (QBUndoQueueFingerprint)
// and gives its picture out only when the streams match it, so a damaged
// picture is never shown: it reads as lost instead. A pushed entry takes the
// fingerprint from the streams it is made from; an entry read from a stored
// history gets it from the history's index, and its picture is compared with
// it when first used rather than when the history is loaded, which keeps
// loading as cheap as reading the files. Pictures read back from the entry's
// own files are compared on every read: each read is new bytes.
//
// Immutable once made apart from the outcome of that first comparison, so
// any thread may read it; the queue that holds it decides when it goes.
// Destroying an entry that lives on disk removes its files.
#include "common/QBKit/undo/QBUndoQueueFingerprint.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

class QBCompressedImage;

class QBUndoQueueElement {
public:
    // A picture in hand. Its fingerprint is taken here (a few milliseconds
    // for a full-size picture: the queue makes pushed entries on its
    // worker). With a directory, the picture is stored there under a new
    // unique name and only the name is kept. When that fails the error is
    // logged and the entry keeps the picture in memory instead: a history
    // entry is worth more than the memory it costs.
    QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
        const std::optional<std::filesystem::path>& directory);
    // A picture read from a stored history, with the fingerprint its index
    // gives for it; the two are compared when the picture is first used.
    QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
        const std::optional<std::filesystem::path>& directory, QBUndoQueueEntryFingerprint storedFingerprint);
    ~QBUndoQueueElement();
    QBUndoQueueElement(const QBUndoQueueElement&) = delete;
    QBUndoQueueElement& operator=(const QBUndoQueueElement&) = delete;

    // The picture held in memory, or a fresh read of the file group; null,
    // logged, when that fails or the picture does not match the fingerprint.
    // What is read is not kept: an entry on disk costs no memory between
    // reads.
    std::shared_ptr<const QBCompressedImage> image() const;
    // The same without the comparison, for storing the entry again together
    // with its fingerprint: damage then stays as detectable as it was.
    std::shared_ptr<const QBCompressedImage> uncheckedImage() const;
    // Null only when no digest could be made of a pushed picture.
    const std::optional<QBUndoQueueEntryFingerprint>& fingerprint() const { return fingerprint_; }
    // The base path of the file group while the entry lives on disk.
    const std::optional<std::filesystem::path>& filename() const { return filename_; }

private:
    enum class Check { pending, sound, damaged };

    QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
        const std::optional<std::filesystem::path>& directory,
        std::optional<QBUndoQueueEntryFingerprint> fingerprint, Check check);
    bool matchesFingerprint(const QBCompressedImage& image) const;
    void logMismatch() const;

    std::shared_ptr<const QBCompressedImage> image_;
    std::optional<std::filesystem::path> filename_;
    std::optional<QBUndoQueueEntryFingerprint> fingerprint_;
    // The outcome of comparing the picture held in memory with the
    // fingerprint; entries on disk compare each read instead.
    mutable std::atomic<Check> check_;
};
