/*
 * Implements the history entry. The two public constructors lead into one private constructor,
 * which may store the picture as a file group and drop the in-memory copy. image() gives a picture
 * out only when it matches the fingerprint. For a picture held in memory it keeps the outcome of
 * that comparison; for an entry on disk it compares every read. The destructor removes the entry's
 * files.
 */
#include "common/QBKit/undo/QBUndoQueueElement.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/image/QBCompressedImage.h"

// A pushed picture is fingerprinted from the streams in hand, so it starts as sound. A null
// picture gets no fingerprint.
QBUndoQueueElement::QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
    const std::optional<std::filesystem::path>& directory)
    : QBUndoQueueElement(image, directory, image ? QBUndoQueueEntryFingerprint::of(*image) : std::nullopt,
          Check::sound)
{
}

// An entry from a stored history starts as pending, so its first image() call hashes the picture
// and compares it.
QBUndoQueueElement::QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
    const std::optional<std::filesystem::path>& directory, QBUndoQueueEntryFingerprint storedFingerprint)
    : QBUndoQueueElement(std::move(image), directory, std::move(storedFingerprint), Check::pending)
{
}

QBUndoQueueElement::QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
    const std::optional<std::filesystem::path>& directory, std::optional<QBUndoQueueEntryFingerprint> fingerprint,
    Check check)
    : image_(std::move(image)), fingerprint_(std::move(fingerprint)), check_(check)
{
    // Without a directory or a picture the entry stays as it is: no filename, and image_ is
    // whatever was passed.
    if (!directory || !image_)
        return;
    const std::filesystem::path filename = *directory / QBFileManager::uniqueFilenameWithPrefix("", "");
    // On success the memory copy is dropped, so a set filename_ always comes with a null image_.
    // image() and uncheckedImage() test image_ first and rely on this. On failure filename_ stays
    // unset.
    if (image_->storeInPath(filename)) {
        filename_ = filename;
        image_.reset();
    } else {
        QBLogError("Could not store QBUndoQueueElement on disk: %s", filename.c_str());
    }
}

QBUndoQueueElement::~QBUndoQueueElement()
{
    // Only entries that live on disk own files. A failed removal can only be logged here.
    if (filename_ && !QBCompressedImage::removeCompressedImageNamed(*filename_))
        QBLogWarning("Could not remove QBUndoQueueElement from %s", filename_->c_str());
}

// Used by image() on the picture in memory and on each disk read. It is false only when a
// fingerprint exists and a stream differs from it.
bool QBUndoQueueElement::matchesFingerprint(const QBCompressedImage& image) const
{
    // Without a fingerprint (no digest could be made) there is nothing to compare.
    return !fingerprint_ || fingerprint_->matches(image);
}

void QBUndoQueueElement::logMismatch() const
{
    if (filename_)
        QBLogError("Could not use QBUndoQueueElement from %s, the picture does not match its fingerprint",
            filename_->c_str());
    else
        QBLogError("Could not use QBUndoQueueElement, the picture does not match its fingerprint");
}

std::shared_ptr<const QBCompressedImage> QBUndoQueueElement::image() const
{
    // The outcome is stored in check_, so a pending stored entry is hashed once. Two threads
    // racing here compute the same outcome from the same immutable picture, so the order of their
    // stores does not matter.
    if (image_) {
        Check check = check_.load();
        if (check == Check::pending) {
            check = matchesFingerprint(*image_) ? Check::sound : Check::damaged;
            check_.store(check);
        }
        if (check == Check::sound)
            return image_;
        logMismatch();
        return nullptr;
    }
    // An entry on disk has no cached outcome: each read is compared again. A failed read comes
    // back as null without the mismatch log.
    auto read = uncheckedImage();
    if (!read || matchesFingerprint(*read))
        return read;
    logMismatch();
    return nullptr;
}

std::shared_ptr<const QBCompressedImage> QBUndoQueueElement::uncheckedImage() const
{
    // image_ is returned whenever it is set, and also when there is no file; the result is then
    // null.
    if (image_ || !filename_)
        return image_;
    return QBCompressedImage::compressedImageNamed(*filename_);
}
