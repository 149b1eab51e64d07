#include "common/QBKit/undo/QBUndoQueue.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/undo/QBSerialWorker.h"
#include "common/QBKit/undo/QBUndoQueueElement.h"
#include "common/QBKit/undo/QBUndoQueueIndex.h"
#include "platform/storage/QBPropertyList.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

constexpr const char* kDiskStorageDirectory = "QBUndoQueue";
// The editor's queues hold five entries; room for a few more is plenty, and
// a huge size read from a damaged file must not turn into a huge allocation.
constexpr unsigned long kReservedEntries = 16;

bool removeIfPresent(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
}

// Removes whatever files of the entry groups P.first … P.(end − 1) are
// there. By name rather than through each group's index: after a failed
// store, a group may be half written or its index may be what failed.
void removeEntryGroups(const std::filesystem::path& path, unsigned long first, unsigned long end)
{
    for (unsigned long i = first; i < end; ++i) {
        const auto group = QBUndoQueue::imageNameForIndex(i, path);
        removeIfPresent(QBCompressedImage::plistNameForPath(group));
        removeIfPresent(QBCompressedImage::dataNameForPath(group));
        removeIfPresent(QBCompressedImage::alphaNameForPath(group));
    }
}

// Leaves an empty directory at the path. A directory that is there already
// is emptied in place: removing and making it again would free and allocate
// a block for every queue made (every history loaded), which costs a
// synchronous discard on file systems mounted with it. Anything else there,
// a symbolic link too, is removed first.
bool makeEmptyDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(directory, error);
    if (std::filesystem::is_directory(status)) {
        for (const auto& entry : std::filesystem::directory_iterator(directory, error))
            std::filesystem::remove_all(entry.path(), error);
    } else if (std::filesystem::exists(status)) {
        std::filesystem::remove_all(directory, error);
    }
    return QBFileManager::createDirectoryIfDoesNotExist(directory);
}

// The disk storage of a new queue: emptied of whatever an earlier queue of
// the same name left there, and kept out of backups.
std::optional<std::filesystem::path> prepareDiskStorage(const std::string& name)
{
    auto directory = QBUndoQueue::pathForDiskStorageForQueueName(name);
    if (directory) {
        if (!makeEmptyDirectory(*directory))
            directory.reset();
        else
            QBFileManager::addSkipBackupAttributeToItemAt(*directory);
    }
    if (!directory)
        QBLogWarning("Could not create directory for QBUndoQueue disk storage.");
    return directory;
}

void deliver(const QBUndoQueue::MainThreadDispatcher& dispatcher, QBUndoQueue::Completion completion, bool success)
{
    if (!completion)
        return;
    if (dispatcher)
        dispatcher([completion = std::move(completion), success] { completion(success); });
    else
        completion(success);
}

}  // namespace

// Holds the push slot for a scope.
class QBUndoQueue::PushSlot {
public:
    explicit PushSlot(QBUndoQueue& queue) : queue_(queue) { queue_.acquirePushSlot(); }
    ~PushSlot() { queue_.releasePushSlot(); }
    PushSlot(const PushSlot&) = delete;
    PushSlot& operator=(const PushSlot&) = delete;

private:
    QBUndoQueue& queue_;
};

QBUndoQueue::QBUndoQueue(const std::string& name, unsigned long maximumSize, QBUndoQueueType type,
    MainThreadDispatcher dispatcher)
    : name_(name),
      size_(maximumSize),
      type_(maximumSize > 0 ? type : QBUndoQueueType::GLTexture),
      pathForDiskStorage_(prepareDiskStorage(name)),
      dispatcher_(std::move(dispatcher)),
      worker_(std::make_unique<QBSerialWorker>("QBUndoQueue"))
{
    entries_.reserve(std::min(size_, kReservedEntries));
}

std::shared_ptr<QBUndoQueue> QBUndoQueue::create(const std::string& name, unsigned long maximumSize,
    QBUndoQueueType type, MainThreadDispatcher dispatcher)
{
    return std::shared_ptr<QBUndoQueue>(new QBUndoQueue(name, maximumSize, type, std::move(dispatcher)));
}

// worker_ is the last member, so it goes first: a running push ends (and its
// completion is handed on) before the entries and their files go, and the
// queue stays whole for whatever that push still does.
QBUndoQueue::~QBUndoQueue() = default;

void QBUndoQueue::setMainThreadDispatcher(MainThreadDispatcher dispatcher)
{
    std::lock_guard lock(lock_);
    dispatcher_ = std::move(dispatcher);
}

void QBUndoQueue::setCompressionQuality(double quality)
{
    if (std::isnan(quality))
        return;
    compressionQuality_ = std::clamp(quality, 0.0, 1.0);
}

unsigned long QBUndoQueue::nextIndex() const
{
    std::lock_guard lock(lock_);
    return nextIndex_;
}

bool QBUndoQueue::bottomItemPurgedSinceClear() const
{
    std::lock_guard lock(lock_);
    return bottomItemPurgedSinceClear_;
}

std::vector<std::shared_ptr<const QBUndoQueueElement>> QBUndoQueue::entries() const
{
    std::lock_guard lock(lock_);
    return {entries_.begin(), entries_.end()};
}

std::optional<std::filesystem::path> QBUndoQueue::entryDirectory(bool toDisk) const
{
    return toDisk ? pathForDiskStorage_ : std::nullopt;
}

void QBUndoQueue::acquirePushSlot()
{
    // On the worker thread (a completion that pushes, stores or redoes on its
    // own queue) the slot can be held by a push whose job is queued behind
    // the one running here: run that job now instead of waiting for it
    // forever. Such a job may also be queued while this thread waits, so a
    // queued push wakes the waiters too.
    const bool onWorker = worker_->isWorkerThread();
    std::unique_lock lock(slotMutex_);
    for (;;) {
        if (!slotTaken_) {
            slotTaken_ = true;
            return;
        }
        if (onWorker && worker_->hasQueuedJobs()) {
            lock.unlock();
            worker_->runNextJobHere();
            lock.lock();
            continue;
        }
        slotFreed_.wait(lock);
    }
}

void QBUndoQueue::releasePushSlot()
{
    {
        std::lock_guard lock(slotMutex_);
        slotTaken_ = false;
    }
    slotFreed_.notify_all();
}

void QBUndoQueue::waitForRunningPush()
{
    PushSlot slot(*this);
}

void QBUndoQueue::cutRedoEntriesLocked(Entries& dropped)
{
    if (nextIndex_ < entries_.size()) {
        dropped.insert(dropped.end(), entries_.begin() + static_cast<long>(nextIndex_), entries_.end());
        entries_.resize(nextIndex_);
    }
}

std::shared_ptr<QBCompressedImage> QBUndoQueue::compressImage(const QBImage& image, double quality, bool discardAlpha)
{
    if (lossless_)
        return QBCompressedImage::losslessImageFromMat(image.image, discardAlpha);
    return image.compressedImageWithQuality(quality, discardAlpha);
}

std::shared_ptr<QBCompressedImage> QBUndoQueue::compressedImageForEntry(const QBImage& image, bool discardAlpha) const
{
    if (lossless_)
        return QBCompressedImage::losslessImageFromMat(image.image, discardAlpha);
    return image.compressedImageWithQuality(compressionQuality_, discardAlpha);
}

void QBUndoQueue::pushImage(std::shared_ptr<const QBImage> image, bool discardAlpha, Completion completion)
{
    if (size_ == 0)
        return;
    acquirePushSlot();
    Entries dropped;
    {
        std::lock_guard lock(lock_);
        cutRedoEntriesLocked(dropped);
        if (entries_.size() >= size_) {
            setAside_ = entries_.front();
            entries_.erase(entries_.begin());
        } else {
            ++nextIndex_;
        }
    }
    const double quality = compressionQuality_;
    const bool toDisk = useDisk_;
    worker_->async([this, image = std::move(image), discardAlpha, quality, toDisk,
                       completion = std::move(completion)]() mutable {
        finishPush(std::move(image), discardAlpha, quality, toDisk, std::move(completion));
    });
    // A completion of this queue waiting for the slot on the worker thread
    // has to run this job itself: tell it there is one.
    {
        std::lock_guard lock(slotMutex_);
    }
    slotFreed_.notify_all();
}

void QBUndoQueue::finishPush(std::shared_ptr<const QBImage> image, bool discardAlpha, double quality, bool toDisk,
    Completion completion)
{
    std::shared_ptr<QBCompressedImage> compressed = image ? compressImage(*image, quality, discardAlpha) : nullptr;
    image.reset();
    // The entry's files are written before the lock is taken: undo on the
    // main thread must not wait for the disk.
    std::shared_ptr<QBUndoQueueElement> element;
    if (compressed)
        element = std::make_shared<QBUndoQueueElement>(std::move(compressed), entryDirectory(toDisk));

    std::shared_ptr<QBUndoQueueElement> dropped;
    MainThreadDispatcher dispatcher;
    {
        std::lock_guard lock(lock_);
        if (element) {
            entries_.push_back(element);
            if (setAside_) {
                dropped = std::move(setAside_);
                bottomItemPurgedSinceClear_ = true;
            }
        } else {
            if (nextIndex_ > entries_.size())
                --nextIndex_;
            if (setAside_) {
                entries_.insert(entries_.begin(), std::move(setAside_));
                ++nextIndex_;
            }
        }
        setAside_.reset();
        dispatcher = dispatcher_;
    }
    if (!element)
        QBLogWarning("Could not push texture to undo queue");
    dropped.reset();
    releasePushSlot();
    // Last: the completion may drop the last reference to this queue.
    deliver(dispatcher, std::move(completion), element != nullptr);
}

void QBUndoQueue::pushTexture(QBTexture& texture, Completion completion)
{
    if (size_ == 0)
        return;
    // The read-back is the only part of a push that needs GL.
    std::shared_ptr<const QBImage> image = texture.qbImage();
    pushImage(std::move(image), !texture.useAlphaChannel, std::move(completion));
}

void QBUndoQueue::pushCompressedImage(std::shared_ptr<const QBCompressedImage> image)
{
    if (size_ == 0)
        return;
    if (!image) {
        QBLogWarning("Could not push compressed image to undo queue: no image");
        return;
    }
    auto element = std::make_shared<QBUndoQueueElement>(std::move(image), entryDirectory(useDisk_));
    // After a running push, never before it: the history keeps the order in
    // which the pictures were pushed.
    PushSlot slot(*this);
    Entries dropped;
    std::lock_guard lock(lock_);
    cutRedoEntriesLocked(dropped);
    if (entries_.size() >= size_) {
        dropped.push_back(entries_.front());
        entries_.erase(entries_.begin());
        bottomItemPurgedSinceClear_ = true;
    } else {
        ++nextIndex_;
    }
    entries_.push_back(std::move(element));
}

bool QBUndoQueue::canUndoLocked() const
{
    return nextIndex_ >= 2 && !entries_.empty();
}

bool QBUndoQueue::canUndo() const
{
    std::lock_guard lock(lock_);
    return canUndoLocked();
}

bool QBUndoQueue::canRedo() const
{
    std::lock_guard lock(lock_);
    return nextIndex_ < entries_.size();
}

std::shared_ptr<QBImage> QBUndoQueue::decompress(const std::shared_ptr<QBUndoQueueElement>& element,
    const char* failureMessage)
{
    const auto compressed = element->image();
    cv::Mat pixels = compressed ? compressed->decompressMat() : cv::Mat();
    if (pixels.empty()) {
        QBLogWarning("%s", failureMessage);
        return nullptr;
    }
    return QBImage::createWithMat(pixels, false);
}

std::shared_ptr<QBImage> QBUndoQueue::undoToImage()
{
    std::shared_ptr<QBUndoQueueElement> element;
    {
        std::lock_guard lock(lock_);
        if (!canUndoLocked())
            return nullptr;
        --nextIndex_;
        element = entries_[nextIndex_ - 1];
    }
    return decompress(element, "Could not undo due to decomrpession failure");
}

std::shared_ptr<QBImage> QBUndoQueue::redoToImage()
{
    PushSlot slot(*this);
    std::shared_ptr<QBUndoQueueElement> element;
    {
        std::lock_guard lock(lock_);
        if (nextIndex_ >= entries_.size())
            return nullptr;
        element = entries_[nextIndex_];
        ++nextIndex_;
    }
    return decompress(element, "Could not redo due to decomrpession failure");
}

std::shared_ptr<QBTexture> QBUndoQueue::undo()
{
    auto image = undoToImage();
    return image ? textureFromImage(*image) : nullptr;
}

std::shared_ptr<QBTexture> QBUndoQueue::redo()
{
    auto image = redoToImage();
    return image ? textureFromImage(*image) : nullptr;
}

std::shared_ptr<QBTexture> QBUndoQueue::textureFromImage(const QBImage& image) const
{
    switch (type_) {
    case QBUndoQueueType::GLTexture: return QBGLTexture::createWithQBImage(image);
    case QBUndoQueueType::CachedTexture: return QBCachedTexture::createWithQBImage(image);
    default:
        QBLogWarning("Could not initialize texture from image, invalid queue type: %lu",
            static_cast<unsigned long>(type_));
        return nullptr;
    }
}

std::shared_ptr<const QBCompressedImage> QBUndoQueue::first() const
{
    std::shared_ptr<QBUndoQueueElement> element;
    {
        std::lock_guard lock(lock_);
        if (entries_.empty())
            return nullptr;
        element = entries_.front();
    }
    return element->image();
}

std::shared_ptr<const QBCompressedImage> QBUndoQueue::peekCurrent() const
{
    std::shared_ptr<QBUndoQueueElement> element;
    {
        std::lock_guard lock(lock_);
        if (nextIndex_ < 1 || nextIndex_ > entries_.size())
            return nullptr;
        element = entries_[nextIndex_ - 1];
    }
    return element->image();
}

void QBUndoQueue::clear()
{
    PushSlot slot(*this);
    Entries dropped;
    std::lock_guard lock(lock_);
    dropped.swap(entries_);
    nextIndex_ = 0;
    bottomItemPurgedSinceClear_ = false;
}

std::optional<std::filesystem::path> QBUndoQueue::pathForDiskStorageForQueueName(const std::string& name)
{
    if (!QBUndoQueueIndex::isPlainName(name))
        return std::nullopt;
    auto base = QBFileManager::pathForDirectory(kDiskStorageDirectory, QBBaseDirectoryDocuments);
    if (!base)
        return std::nullopt;
    return *base / name;
}

std::filesystem::path QBUndoQueue::plistNameForPath(const std::filesystem::path& path)
{
    return path.string() + ".plist";
}

std::filesystem::path QBUndoQueue::imageNameForIndex(unsigned long index, const std::filesystem::path& path)
{
    return path.string() + "." + std::to_string(index);
}

bool QBUndoQueue::storeInPath(const std::filesystem::path& path)
{
    // A running push first: its entry is counted in nextIndex already, so a
    // history stored without it would claim a picture it does not hold.
    PushSlot slot(*this);
    QBUndoQueueIndex index;
    Entries elements;
    {
        // Only undo can change anything while the slot is held, and only
        // nextIndex: a snapshot is the history as it stands now.
        std::lock_guard lock(lock_);
        elements = entries_;
        index.name = name_;
        index.type = type_;
        index.size = size_;
        index.useDisk = useDisk_;
        index.nextIndex = std::min<unsigned long>(nextIndex_, entries_.size());
        index.compressionQuality = compressionQuality_;
        index.lossless = lossless_;
        index.bottomItemPurgedSinceClear = bottomItemPurgedSinceClear_;
    }

    const auto indexPath = plistNameForPath(path);
    // What an earlier store left here: its groups beyond our count go once
    // the new index is in place.
    unsigned long previousCount = 0;
    if (auto previous = QBPropertyList::readFile(indexPath)) {
        if (auto decoded = QBUndoQueueIndex::decode(*previous))
            previousCount = decoded->entries.size();
    }
    // The old index goes before any group is overwritten: an interrupted
    // store then leaves no history rather than an old index over new groups.
    if (!removeIfPresent(indexPath)) {
        QBLogError("Could not store QBUndoQueue at %s: failed to store plist", path.c_str());
        return false;
    }
    for (unsigned long i = 0; i < elements.size(); ++i) {
        // The fingerprint the entry has kept since it was made: hashing every
        // stream again would cost more than writing it. The picture goes
        // unchecked for the same reason; a damaged one stays detectable,
        // stored as it is beside the fingerprint it fails.
        const auto image = elements[i]->uncheckedImage();
        auto fingerprint = elements[i]->fingerprint();
        if (image && !fingerprint)
            fingerprint = QBUndoQueueEntryFingerprint::of(*image);
        // Streams of other lengths (an entry file cut short on disk) would
        // make a history that does not load: better no history at all.
        if (!image || !fingerprint || !fingerprint->hasShapeOf(*image)
            || !image->storeInPath(imageNameForIndex(i, path))) {
            QBLogError("Could not store QBUndoQueue at %s: failed to store compressed image", path.c_str());
            // The earlier store's groups go too: its index is gone already.
            removeEntryGroups(path, 0, std::max(i, previousCount));
            return false;
        }
        index.entries.push_back(std::move(*fingerprint));
    }
    std::string error;
    if (!QBPropertyList::writeFile(indexPath, index.encode(), &error)) {
        QBLogError("Could not store QBUndoQueue at %s: failed to store plist", path.c_str());
        removeEntryGroups(path, 0, std::max<unsigned long>(elements.size(), previousCount));
        return false;
    }
    removeEntryGroups(path, elements.size(), previousCount);
    return true;
}

std::shared_ptr<QBUndoQueue> QBUndoQueue::undoQueueNamed(const std::filesystem::path& path,
    MainThreadDispatcher dispatcher)
{
    auto stored = QBPropertyList::readFile(plistNameForPath(path));
    if (!stored) {
        QBLogError("Could not load QBUndoQueue from %s, plist not found", path.c_str());
        return nullptr;
    }
    std::string problem;
    auto index = QBUndoQueueIndex::decode(*stored, &problem);
    if (!index) {
        QBLogError("Could not load QBUndoQueue from %s, %s", path.c_str(), problem.c_str());
        return nullptr;
    }
    // Every picture is read and its streams' presence and lengths checked
    // before the queue is made: making it empties the disk storage of its
    // name, which a failed load must not do. The digests are compared when
    // an entry is first used (QBUndoQueueElement): hashing every stream here
    // would cost several times the reading.
    std::vector<std::shared_ptr<const QBCompressedImage>> images;
    images.reserve(index->entries.size());
    for (unsigned long i = 0; i < index->entries.size(); ++i) {
        auto image = QBCompressedImage::compressedImageNamed(imageNameForIndex(i, path));
        if (!image) {
            QBLogError("Could not load QBUndoQueue from %s, failed to load compressed image", path.c_str());
            return nullptr;
        }
        if (!index->entries[i].hasShapeOf(*image)) {
            QBLogError("Could not load QBUndoQueue from %s, compressed image %lu does not match the index",
                path.c_str(), i);
            return nullptr;
        }
        images.push_back(std::move(image));
    }

    auto queue = create(index->name, index->size, index->type, std::move(dispatcher));
    queue->setUseDisk(index->useDisk);
    queue->setCompressionQuality(index->compressionQuality);
    queue->setLossless(index->lossless);
    const auto directory = queue->entryDirectory(index->useDisk);
    Entries entries;
    entries.reserve(images.size());
    for (size_t i = 0; i < images.size(); ++i)
        entries.push_back(
            std::make_shared<QBUndoQueueElement>(std::move(images[i]), directory, std::move(index->entries[i])));
    std::lock_guard lock(queue->lock_);
    queue->entries_ = std::move(entries);
    queue->nextIndex_ = index->nextIndex;
    queue->bottomItemPurgedSinceClear_ = index->bottomItemPurgedSinceClear;
    return queue;
}

bool QBUndoQueue::removeUndoQueueNamed(const std::filesystem::path& path)
{
    const auto indexPath = plistNameForPath(path);
    auto stored = QBPropertyList::readFile(indexPath);
    if (!stored) {
        QBLogWarning("Could not remove QBUndoQueue from %s, plist not found", path.c_str());
        return false;
    }
    // Only an index of ours says which groups belong to the history.
    std::string problem;
    auto index = QBUndoQueueIndex::decode(*stored, &problem);
    if (!index) {
        QBLogWarning("Could not remove QBUndoQueue from %s, %s", path.c_str(), problem.c_str());
        return false;
    }
    for (unsigned long i = 0; i < index->entries.size(); ++i)
        QBCompressedImage::removeCompressedImageNamed(imageNameForIndex(i, path));
    std::error_code error;
    if (!std::filesystem::remove(indexPath, error)) {
        QBLogWarning("Could not remove QBUndoQueue from %s, failed to delete plist", path.c_str());
        return false;
    }
    return true;
}
