#pragma once
// One entry of an undo history: a compressed picture, held in memory or, on
// devices short of memory, moved at once to a file group of its own (see
// QBCompressedImage) and read back whenever it is needed.
//
// Immutable once made, so any thread may read it; the queue that holds it
// decides when it goes. Destroying an entry that lives on disk removes its
// files.
#include <filesystem>
#include <memory>
#include <optional>

class QBCompressedImage;

class QBUndoQueueElement {
public:
    // With a directory, the picture is stored there under a new unique name
    // and only the name is kept. When that fails the error is logged and the
    // entry keeps the picture in memory instead: a history entry is worth more
    // than the memory it costs.
    QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
        const std::optional<std::filesystem::path>& directory);
    ~QBUndoQueueElement();
    QBUndoQueueElement(const QBUndoQueueElement&) = delete;
    QBUndoQueueElement& operator=(const QBUndoQueueElement&) = delete;

    // The picture held in memory, or a fresh read of the file group (null,
    // logged, when that fails). What is read is not kept: an entry on disk
    // costs no memory between reads.
    std::shared_ptr<const QBCompressedImage> image() const;
    // The base path of the file group while the entry lives on disk.
    const std::optional<std::filesystem::path>& filename() const { return filename_; }

private:
    std::shared_ptr<const QBCompressedImage> image_;
    std::optional<std::filesystem::path> filename_;
};
