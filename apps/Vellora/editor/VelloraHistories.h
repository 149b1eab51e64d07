#pragma once
// The editor's two histories: the working picture's and the original
// picture's, with the crop marks of the working one. Every working entry
// carries a mark; a crop pushes both histories and marks its working entry.
// Undo and redo move the original history exactly when the step leaves or
// enters a marked entry (a mirror-only or half-turn crop keeps the size, so
// the size cannot tell).
//
// The histories are made on first read and dropped by reset(); completions
// of pushes onto dropped histories are ignored. A failed push turns undo off
// until the next reset. The Crop tool hands its pictures straight to the
// histories (VelloraCropDelegate), and the Filters tool reads the original
// history here (VelloraFiltersDelegate).
//
// Main thread only (pushTexture and the steps read and make GL textures
// there), except storeInFiles(), which the session store calls on the
// background worker while the main thread is idle.
#include "common/QBKit/undo/QBUndoQueue.h"
#include "apps/Vellora/editor/VelloraHistoryMarks.h"
#include "apps/Vellora/editor/VelloraToolDelegates.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QBImage;
class QBTexture;

enum class VelloraUndoOperation { Undo, Redo };

// Where a stored session keeps the histories.
struct VelloraHistoryFiles {
    std::filesystem::path working;
    std::filesystem::path original;
    std::filesystem::path marks;
};

class VelloraHistories : public VelloraCropDelegate, public VelloraFiltersDelegate {
public:
    static constexpr const char* kUndoQueueName = "lumiq.undoQueue";
    static constexpr const char* kUndoQueueOriginalName = "lumiq.undoQueueOriginal";

    // Histories of at most `depth` entries each. `changed` runs whenever what
    // undo and redo can do may have changed: at once from reset(), and on a
    // later turn of the main loop once a push has landed.
    VelloraHistories(unsigned long depth, std::function<void()> changed);
    ~VelloraHistories() override;
    VelloraHistories(const VelloraHistories&) = delete;
    VelloraHistories& operator=(const VelloraHistories&) = delete;

    // The working and the original history, made on first read.
    std::shared_ptr<QBUndoQueue> working();
    std::shared_ptr<QBUndoQueue> original();
    // Whether the working entry at `index` is a crop.
    bool isCrop(unsigned long index) const { return marks_.isCrop(index); }
    // A push failed: nothing more is pushed and undo is off until reset().
    bool disabledDueToErrors() const { return disabledDueToErrors_; }
    // The pictures hold a change the histories cannot go back past (they were
    // restarted from a stored session): undo offers to reload the original.
    bool changeNotInHistory() const { return changeNotInHistory_; }

    // Whether undo can do something: step back, or offer to reload the
    // original where the history cannot reach the imported photograph.
    bool canUndo();

    // Drops both histories (then `changed`).
    void reset();
    // A completion for a push onto the current histories: a failure turns
    // undo off; either way `changed` follows on a later turn.
    QBUndoQueue::Completion pushCompletion();

    // The imported photograph as the base entry of the original history and,
    // sharing its compressed form, of the working history. The texture form
    // reads the texture back here.
    void pushBaseEntry(std::shared_ptr<const QBImage> picture);
    void pushBaseEntry(QBTexture& picture);
    // Runs `work` once the working history has its base entry (at once when
    // no base entry is on its way).
    void whenBaseEntryReady(std::function<void()> work);
    // An accepted edit onto the working history (nothing while undo is off).
    void pushEdit(QBTexture& working);
    // Starts both histories again from the pictures in hand (a stored session
    // whose histories could not be read); nothing more when either is
    // missing. `changed` says whether those pictures differ from the
    // imported photograph.
    void restartFrom(const std::shared_ptr<QBTexture>& original, const std::shared_ptr<QBTexture>& working,
        bool changed);

    // One undo or redo across both histories. `stepWorking` moves the working
    // history by `operation` and shows its picture, returning whether the
    // picture's size changed; `stepOriginal` moves the original history. The
    // original moves exactly when the step crosses a crop entry (should the
    // marks ever disagree with the working history, when the size changed).
    void step(VelloraUndoOperation operation, const std::function<bool()>& stepWorking,
        const std::function<void()>& stepOriginal);
    // Moves `queue` one step; the picture stepped to, or null.
    static std::shared_ptr<QBImage> move(QBUndoQueue& queue, VelloraUndoOperation operation);

    // Stores the histories that exist (none is made for it), each only while
    // `stillWanted` holds. On the background worker.
    void storeInFiles(const VelloraHistoryFiles& files, const std::function<bool()>& stillWanted) const;
    // Takes over stored histories; false (and nothing changes) unless both
    // are there, ours, and the marks match the working history's position.
    bool restoreFrom(const VelloraHistoryFiles& files);

    // VelloraCropDelegate: a crop's pictures; the working entry is marked.
    void croppedOriginalTexture(const QBImage& image) override;
    void croppedWorkingTexture(const QBImage& image) override;
    // VelloraFiltersDelegate
    bool disableApplyInFiltersViewController() override { return disabledDueToErrors_; }
    std::shared_ptr<QBUndoQueue> originalImageUndoQueue() override { return original(); }

private:
    static QBUndoQueue::MainThreadDispatcher dispatcher();
    void later(std::function<void()> work);
    void pushBaseEntryThrough(const std::function<void(QBUndoQueue::Completion)>& pushOriginal);
    bool pushCropEntry(QBUndoQueue& queue, const QBImage& image, const char* failureMessage);
    bool current(unsigned generation) const { return generation == generation_; }

    unsigned long depth_;
    std::function<void()> changed_;
    std::shared_ptr<QBUndoQueue> working_;
    std::shared_ptr<QBUndoQueue> original_;
    VelloraHistoryMarks marks_;
    // Bumped by reset(): completions of dropped histories are ignored.
    unsigned generation_ = 0;
    bool baseEntryPending_ = false;
    std::vector<std::function<void()>> afterBaseEntry_;
    bool disabledDueToErrors_ = false;
    bool changeNotInHistory_ = false;
    std::shared_ptr<bool> alive_;
};
