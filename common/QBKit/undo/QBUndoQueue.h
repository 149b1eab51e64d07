#pragma once
// A short history of whole pictures. Every accepted edit pushes the resulting
// picture; undo and redo give back an earlier or a later one. Entries are
// compressed (QBCompressedImage) so that a history of full-size photographs
// fits in memory, and with useDisk they move to files as soon as they are
// made. The editor keeps two: one for the working picture and one for the
// original.
//
// Entries are lossless (PNG) unless the queue is told otherwise: undo and
// redo give back exactly the picture that was pushed, so stepping through
// the history any number of times changes nothing, and an edit made after an
// undo builds on the picture as it was, not on a copy that lost a little at
// every step. That costs memory and time: about 3 to 4 times a JPEG at 0.95,
// 18 to 20 MB for a noisy 12-megapixel photograph against 5 to 7 MB, and a
// push takes several times as long on the worker (the undo benchmark reports
// both). A queue with lossless off makes JPEG entries at
// compressionQuality, for devices where memory matters more.
//
// Positions. `nextIndex` counts the entries up to and including the current
// picture; entries after it can be redone. Entry 0 is the base picture and is
// never undone past. A push cuts off the redo entries; when the queue is full
// the bottom entry goes, but only once the new entry exists, so a push whose
// compression fails leaves the history as it was (apart from the redo
// entries, which the new edit made obsolete anyway).
//
// Threads and GL. A push returns at once: compression and entry files are
// the work of the queue's own background thread, one push at a time, in the
// order the pushes were made. A push made while the previous one is still
// compressing waits for it, and so do pushCompressedImage, redo, clear and
// storeInPath, so that nothing overtakes a running push. Undo does not wait:
// during a push it steps back from the picture being pushed, which then
// becomes the redo entry. Everything that touches GL happens on the calling
// thread with its context current: pushTexture reads the texture back there
// (the only GL work of a push) and undo/redo make the texture there. The
// editor calls those on the main thread.
//
// Completions. A push reports its outcome once the entry has been appended
// (or the push given up), through the queue's main-thread dispatcher:
//     using MainThreadDispatcher = std::function<void(std::function<void()>)>;
// The worker hands the dispatcher a closure that calls the completion. The
// application's dispatcher posts it to the GLib main loop, so completions run
// on the main thread, in push order, where they may touch the interface and
// GL. Without a dispatcher (the default) the worker calls the completion
// itself on its own thread; it may then only do thread-safe work, and it may
// still call back into this queue. A dispatcher must not block waiting for
// the main thread: the main thread may be waiting for the same queue.
//
// Stored form (storeInPath / undoQueueNamed) under a base path P: each entry
// i as a compressed-image group P.i (P.i.plist, P.i.data, P.i.alpha), then
// the index P.plist, a property list naming the format and its version, the
// queue's fields and, per entry, its codec and the length and SHA-256 of
// each stream. Only this program reads it; histories stored before lossless
// entries existed (version 1, JPEG entries) still load. Loading refuses an
// index that is not exactly ours and groups whose streams or lengths differ
// from it; an entry whose bytes differ from their digest reads as lost when
// it is first used (undo, redo, first, peekCurrent give nothing, logged),
// like any damaged entry. Every entry takes its fingerprint once, when it is
// pushed, so that storing writes what it kept rather than hashing the
// history again.
//
// Disk storage of a queue named N: the directory QBUndoQueue/N in the
// documents directory, emptied whenever a queue of that name is made.
#include "common/QBKit/undo/QBUndoQueueType.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QBCompressedImage;
class QBImage;
class QBSerialWorker;
class QBTexture;
class QBUndoQueueElement;

class QBUndoQueue {
public:
    using Completion = std::function<void(bool success)>;
    using MainThreadDispatcher = std::function<void(std::function<void()>)>;

    // A queue of at most maximumSize entries; 0 makes a disabled queue that
    // ignores every push. Empties the disk storage of any queue of that name.
    static std::shared_ptr<QBUndoQueue> create(const std::string& name, unsigned long maximumSize,
        QBUndoQueueType type, MainThreadDispatcher dispatcher = nullptr);
    // Waits for a running push.
    virtual ~QBUndoQueue();
    QBUndoQueue(const QBUndoQueue&) = delete;
    QBUndoQueue& operator=(const QBUndoQueue&) = delete;

    // Records a new current picture; compression runs on the worker. The queue
    // shares the pixels until then: do not change them. A disabled queue drops
    // the push and never calls the completion.
    void pushImage(std::shared_ptr<const QBImage> image, bool discardAlpha, Completion completion);
    // Reads the texture back here (GL, the caller's thread) and pushes the
    // pixels, keeping alpha only when the texture uses its alpha channel.
    void pushTexture(QBTexture& texture, Completion completion);
    // Records an already compressed picture, synchronously, after any running
    // push; its fingerprint is taken on the calling thread. The queue shares
    // the picture: do not change it.
    void pushCompressedImage(std::shared_ptr<const QBCompressedImage> image);

    // The earlier / later picture, decompressed on the calling thread; null
    // when there is none or it cannot be decompressed or is damaged (the
    // position moves anyway: the entry is there, only its picture is lost).
    std::shared_ptr<QBImage> undoToImage();
    std::shared_ptr<QBImage> redoToImage();
    // The compressed form a push of this picture gets now (lossless, or JPEG
    // at compressionQuality); for pictures pushed already compressed
    // (pushCompressedImage). Null (logged) when it cannot be made.
    std::shared_ptr<QBCompressedImage> compressedImageForEntry(const QBImage& image, bool discardAlpha) const;

    // The same as a new texture of `type`; GL, on the calling thread.
    std::shared_ptr<QBTexture> undo();
    std::shared_ptr<QBTexture> redo();
    bool canUndo() const;
    bool canRedo() const;

    // Entry 0's picture; the current picture. Null when there is none.
    std::shared_ptr<const QBCompressedImage> first() const;
    std::shared_ptr<const QBCompressedImage> peekCurrent() const;

    void clear();

    // Writes the whole history under the base path; waits for a running push
    // first, so the stored history holds every entry it counts. A failed
    // store leaves no entry group and no index behind.
    bool storeInPath(const std::filesystem::path& path);
    // A queue read back from a stored history, or null (logged) when the
    // history is missing, damaged, of another version or not ours. Makes the
    // queue only once everything has been read and checked, so a failed load
    // leaves the disk storage of a live queue of the same name alone. The
    // stored files stay; the caller removes them.
    static std::shared_ptr<QBUndoQueue> undoQueueNamed(const std::filesystem::path& path,
        MainThreadDispatcher dispatcher = nullptr);
    static bool removeUndoQueueNamed(const std::filesystem::path& path);

    // Null when the name cannot name a directory of its own (empty, ".",
    // "..", or with a "/"): a stored history must not steer the removal of
    // the disk storage to somewhere else.
    static std::optional<std::filesystem::path> pathForDiskStorageForQueueName(const std::string& name);
    static std::filesystem::path plistNameForPath(const std::filesystem::path& path);
    static std::filesystem::path imageNameForIndex(unsigned long index, const std::filesystem::path& path);

    // A new texture of `type` from the picture; GL, on the calling thread.
    std::shared_ptr<QBTexture> textureFromImage(const QBImage& image) const;

    const std::string& name() const { return name_; }
    unsigned long size() const { return size_; }
    QBUndoQueueType type() const { return type_; }
    bool useDisk() const { return useDisk_; }
    // Applies to entries made from now on.
    void setUseDisk(bool useDisk) { useDisk_ = useDisk; }
    double compressionQuality() const { return compressionQuality_; }
    // Clamped to [0, 1]; a value that is not a number is ignored. Applies to
    // pushes made from now on, when they are not lossless.
    void setCompressionQuality(double quality);
    // Whether entries are lossless (true after creation). Applies to pushes
    // compressed from now on.
    bool lossless() const { return lossless_; }
    void setLossless(bool lossless) { lossless_ = lossless; }
    unsigned long nextIndex() const;
    bool bottomItemPurgedSinceClear() const;
    // Null when the directory could not be made; entries then stay in memory.
    const std::optional<std::filesystem::path>& pathForDiskStorage() const { return pathForDiskStorage_; }

    void setMainThreadDispatcher(MainThreadDispatcher dispatcher);

protected:
    QBUndoQueue(const std::string& name, unsigned long maximumSize, QBUndoQueueType type,
        MainThreadDispatcher dispatcher);

    // Compresses a pushed picture, as compressedImageForEntry does with the
    // quality in force when the push was made; runs on the worker thread. A subclass that
    // overrides it must call waitForRunningPush() in its own destructor, so
    // that no push runs into a half-destroyed object.
    virtual std::shared_ptr<QBCompressedImage> compressImage(const QBImage& image, double quality, bool discardAlpha);
    // Returns once no push is running.
    void waitForRunningPush();
    // The entries, oldest first (a snapshot).
    std::vector<std::shared_ptr<const QBUndoQueueElement>> entries() const;

private:
    using Entries = std::vector<std::shared_ptr<QBUndoQueueElement>>;
    class PushSlot;

    void acquirePushSlot();
    void releasePushSlot();
    void finishPush(std::shared_ptr<const QBImage> image, bool discardAlpha, double quality, bool toDisk,
        Completion completion);
    // Under lock_: drops the redo entries into `dropped`, whose files then go
    // outside the lock.
    void cutRedoEntriesLocked(Entries& dropped);
    bool canUndoLocked() const;
    std::optional<std::filesystem::path> entryDirectory(bool toDisk) const;
    static std::shared_ptr<QBImage> decompress(const std::shared_ptr<QBUndoQueueElement>& element,
        const char* failureMessage);

    const std::string name_;
    const unsigned long size_;
    const QBUndoQueueType type_;
    std::optional<std::filesystem::path> pathForDiskStorage_;
    std::atomic<bool> useDisk_ {false};
    std::atomic<double> compressionQuality_ {0.95};
    std::atomic<bool> lossless_ {true};

    // The push slot: held by a push from its index step until its entry is
    // appended (or the push given up); redo, clear, pushCompressedImage and
    // storeInPath take it too, so none of them overtakes a running push.
    // A flag under a mutex rather than std::binary_semaphore: the semaphore
    // of libstdc++ 12 can miss a wake-up and leave a waiter asleep with the
    // slot free (seen under the concurrency test).
    std::mutex slotMutex_;
    // Signalled when the slot is given back and when a push job is queued.
    std::condition_variable slotFreed_;
    bool slotTaken_ = false;

    // The queue lock: guards the entries, the positions and the dispatcher.
    mutable std::mutex lock_;
    Entries entries_;
    unsigned long nextIndex_ = 0;
    bool bottomItemPurgedSinceClear_ = false;
    // The bottom entry of a full queue while a push runs: out of reach of
    // undo, back at the bottom if the push fails, gone once it succeeds.
    std::shared_ptr<QBUndoQueueElement> setAside_;
    MainThreadDispatcher dispatcher_;

    // Last: destroyed first, so that a running push ends before the rest goes.
    std::unique_ptr<QBSerialWorker> worker_;
};
