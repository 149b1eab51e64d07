/*
 * Keeps two texture undo histories, a working one for edits and an original one, plus crop marks
 * that follow the working history entry for entry. Both queues are created on first use and
 * dropped by reset, which bumps a generation so completions of earlier pushes are ignored. Push
 * completions come back on the main thread; a failed store disables undo, and a completion that is
 * still current posts the change callback through a liveness flag. Work that depends on the base
 * entry waits in whenBaseEntryReady until its push completes. Undo and redo step the working
 * history and step the original only across a crop or a size change, and all three can be stored
 * to and restored from files.
 */
#include "apps/Vellora/editor/VelloraHistories.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBTexture.h"

VelloraHistories::VelloraHistories(unsigned long depth, std::function<void()> changed)
    : depth_(depth), changed_(std::move(changed)), marks_(depth), alive_(std::make_shared<bool>(true))
{
}

// Clearing the shared flag makes pending later() work and push completions return without touching
// this object.
VelloraHistories::~VelloraHistories()
{
    *alive_ = false;
}

QBUndoQueue::MainThreadDispatcher VelloraHistories::dispatcher()
{
    // Push completions come back on the main thread, in push order.
    return [](std::function<void()> work) { QBMainThread::post(std::move(work)); };
}

void VelloraHistories::later(std::function<void()> work)
{
    // The posted work holds only a weak reference to the flag, so it is skipped once the histories
    // are destroyed.
    QBMainThread::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        const auto live = alive.lock();
        if (live && *live)
            work();
    });
}

std::shared_ptr<QBUndoQueue> VelloraHistories::working()
{
    // Created on first use, and again after reset() dropped it.
    if (!working_)
        working_ = QBUndoQueue::create(kUndoQueueName, depth_, QBUndoQueueType::GLTexture, dispatcher());
    return working_;
}

std::shared_ptr<QBUndoQueue> VelloraHistories::original()
{
    if (!original_)
        original_ = QBUndoQueue::create(kUndoQueueOriginalName, depth_, QBUndoQueueType::GLTexture, dispatcher());
    return original_;
}

bool VelloraHistories::canUndo()
{
    // After a storage error undo stays off even if the queue still holds entries.
    if (disabledDueToErrors_)
        return false;
    auto queue = working();
    if (queue->canUndo())
        return true;
    // The history cannot go back to the imported photograph: undo offers to
    // reload it instead.
    return queue->bottomItemPurgedSinceClear() || changeNotInHistory_;
}

void VelloraHistories::reset()
{
    // Bumping the generation makes completions of pushes made before this reset ignore their
    // results.
    ++generation_;
    working_.reset();
    original_.reset();
    marks_.clear();
    baseEntryPending_ = false;
    afterBaseEntry_.clear();
    disabledDueToErrors_ = false;
    changeNotInHistory_ = false;
    if (changed_)
        changed_();
}

QBUndoQueue::Completion VelloraHistories::pushCompletion()
{
    // The captured generation ties the completion to the histories that existed when the push was
    // made.
    const unsigned generation = generation_;
    return [this, alive = std::weak_ptr<bool>(alive_), generation](bool success) {
        const auto live = alive.lock();
        // Nothing is recorded once the object is gone or the histories have been reset since the
        // push.
        if (!live || !*live || !current(generation))
            return;
        if (!success) {
            QBLogError("Failed to store texture in undo queue, disabling undo functionality");
            disabledDueToErrors_ = true;
        }
        // The change callback runs on a later main-thread turn rather than inside the queue's
        // completion.
        later([this] {
            if (changed_)
                changed_();
        });
    };
}

// ---- Entries ----

void VelloraHistories::pushBaseEntry(std::shared_ptr<const QBImage> picture)
{
    pushBaseEntryThrough([this, picture = std::move(picture)](QBUndoQueue::Completion done) {
        original()->pushImage(picture, true, std::move(done));
    });
}

void VelloraHistories::pushBaseEntry(QBTexture& picture)
{
    pushBaseEntryThrough(
        [this, &picture](QBUndoQueue::Completion done) { original()->pushTexture(picture, std::move(done)); });
}

void VelloraHistories::pushBaseEntryThrough(const std::function<void(QBUndoQueue::Completion)>& pushOriginal)
{
    // Until the original push completes, whenBaseEntryReady queues work instead of running it.
    baseEntryPending_ = true;
    const unsigned generation = generation_;
    auto completion = pushCompletion();
    pushOriginal([this, alive = std::weak_ptr<bool>(alive_), generation, completion](bool success) {
        // The shared completion logs a failure and posts a change notice; on success it is called
        // again below, after the working history gets its entry.
        completion(success);
        const auto live = alive.lock();
        if (!live || !*live || !current(generation))
            return;
        if (success) {
            // Both histories start with the same entry, compressed once.
            working()->pushCompressedImage(original()->first());
            // The base entry is not a crop, so its mark is false.
            marks_.push(false);
            completion(true);
        }
        // Waiting work runs whether the push succeeded or not.
        baseEntryPending_ = false;
        // Taken out of the member before running, so work that resets or pushes again cannot alter
        // the list being iterated.
        auto waiting = std::move(afterBaseEntry_);
        afterBaseEntry_.clear();
        for (auto& work : waiting)
            work();
    });
}

void VelloraHistories::whenBaseEntryReady(std::function<void()> work)
{
    // Runs at once when no base entry is pending, including before any was ever pushed.
    if (baseEntryPending_)
        afterBaseEntry_.push_back(std::move(work));
    else
        work();
}

void VelloraHistories::pushEdit(QBTexture& picture)
{
    // Once disabled, edits are neither stored nor marked, so marks and queue stay in step.
    if (disabledDueToErrors_)
        return;
    working()->pushTexture(picture, pushCompletion());
    // The mark is pushed at once, while the texture is still being stored.
    marks_.push(false);
}

void VelloraHistories::restartFrom(const std::shared_ptr<QBTexture>& originalPicture,
    const std::shared_ptr<QBTexture>& workingPicture, bool changed)
{
    // reset() notifies the change callback before the new entries exist.
    reset();
    // With either texture missing both histories stay empty.
    if (!originalPicture || !workingPicture)
        return;
    // One entry per history, one non-crop mark, matching the working history's position.
    original()->pushTexture(*originalPicture, pushCompletion());
    working()->pushTexture(*workingPicture, pushCompletion());
    marks_.push(false);
    // The histories cannot go back to the imported photograph: undo offers
    // to reload it instead when the picture had been changed.
    changeNotInHistory_ = changed;
}

// ---- Crop ----

bool VelloraHistories::pushCropEntry(QBUndoQueue& queue, const QBImage& image, const char* failureMessage)
{
    // In the form the queue gives its own pushes: a crop is undone and redone
    // as exactly as any other edit.
    auto compressed = queue.compressedImageForEntry(image, true);
    // A failed compression disables undo and leaves the queue and the marks untouched.
    if (!compressed) {
        QBLogError("%s", failureMessage);
        disabledDueToErrors_ = true;
        return false;
    }
    queue.pushCompressedImage(std::move(compressed));
    return true;
}

void VelloraHistories::croppedOriginalTexture(const QBImage& image)
{
    pushCropEntry(*original(), image, "Failed to store original texture in undo queue, disabling undo functionality");
}

void VelloraHistories::croppedWorkingTexture(const QBImage& image)
{
    // The crop mark is pushed only when the working entry was stored, keeping marks at the queue's
    // position.
    if (pushCropEntry(*working(), image, "Failed to store working texture in undo queue, disabling undo functionality"))
        marks_.push(true);
}

// ---- Undo and redo ----

std::shared_ptr<QBImage> VelloraHistories::move(QBUndoQueue& queue, VelloraUndoOperation operation)
{
    return operation == VelloraUndoOperation::Redo ? queue.redoToImage() : queue.undoToImage();
}

void VelloraHistories::step(VelloraUndoOperation operation, const std::function<bool()>& stepWorking,
    const std::function<void()>& stepOriginal)
{
    // Whether this step crosses a crop is read before the marks move, since it concerns the entry
    // being stepped over.
    const bool undo = operation == VelloraUndoOperation::Undo;
    auto queue = working();
    // The marks follow the working history step for step; should they ever
    // disagree with it, the size change is all there is to go by.
    const bool marksInStep = marks_.position() == queue->nextIndex();
    const unsigned long before = queue->nextIndex();
    const bool crossesCrop = undo ? marks_.undoCrossesCrop() : marks_.redoCrossesCrop();
    const bool sizeChanged = stepWorking();
    // The working history moved, so the marks move with it.
    if (queue->nextIndex() != before) {
        if (undo)
            marks_.undo();
        else
            marks_.redo();
    } else if (marksInStep) {
        // Nothing moved and the marks agree with the queue: there was nothing to step, so the
        // original stays.
        return;
    }
    // Undoing across a crop mark steps the original too; when marks and queue disagree, only a
    // reported size change decides.
    if (marksInStep ? crossesCrop : sizeChanged)
        stepOriginal();
}

// ---- Stored form ----

void VelloraHistories::storeInFiles(const VelloraHistoryFiles& files, const std::function<bool()>& stillWanted) const
{
    // A missing or unreadable history is handled at recovery.
    if (stillWanted() && working_) {
        // stillWanted is asked before each history, so an abandoned store can stop between the
        // working and original files; a queue never created is not written.
        working_->storeInPath(files.working);
        marks_.storeInPath(files.marks);
    }
    if (stillWanted() && original_)
        original_->storeInPath(files.original);
}

bool VelloraHistories::restoreFrom(const VelloraHistoryFiles& files)
{
    // Everything is loaded and checked first; the members change only when all three pass, so a
    // failed restore leaves the current histories as they were.
    auto marks = VelloraHistoryMarks::loadFromPath(files.marks);
    if (!marks)
        return false;
    auto working = QBUndoQueue::undoQueueNamed(files.working, dispatcher());
    // The working queue must carry its own name and stand at the position the marks recorded.
    if (!working || working->name() != kUndoQueueName || working->nextIndex() != marks->position())
        return false;
    auto original = QBUndoQueue::undoQueueNamed(files.original, dispatcher());
    // The original queue is checked only by name, not by position.
    if (!original || original->name() != kUndoQueueOriginalName)
        return false;
    working_ = std::move(working);
    original_ = std::move(original);
    marks_ = std::move(*marks);
    return true;
}
