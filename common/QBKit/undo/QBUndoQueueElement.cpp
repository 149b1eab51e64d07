#include "QBKit/undo/QBUndoQueueElement.h"

#include "QBKit/base/QBLogger.h"
#include "QBKit/device/QBFileManager.h"
#include "QBKit/image/QBCompressedImage.h"

QBUndoQueueElement::QBUndoQueueElement(std::shared_ptr<const QBCompressedImage> image,
    const std::optional<std::filesystem::path>& directory)
    : image_(std::move(image))
{
    if (!directory || !image_)
        return;
    const std::filesystem::path filename = *directory / QBFileManager::uniqueFilenameWithPrefix("", "");
    if (image_->storeInPath(filename)) {
        filename_ = filename;
        image_.reset();
    } else {
        QBLogError("Could not store QBUndoQueueElement on disk: %s", filename.c_str());
    }
}

QBUndoQueueElement::~QBUndoQueueElement()
{
    if (filename_ && !QBCompressedImage::removeCompressedImageNamed(*filename_))
        QBLogWarning("Could not remove QBUndoQueueElement from %s", filename_->c_str());
}

std::shared_ptr<const QBCompressedImage> QBUndoQueueElement::image() const
{
    if (image_ || !filename_)
        return image_;
    return QBCompressedImage::compressedImageNamed(*filename_);
}
