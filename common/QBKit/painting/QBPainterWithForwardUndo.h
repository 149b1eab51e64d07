#pragma once
// A painter whose strokes can be undone and redone one at a time by painting
// forwards: undo starts from a snapshot of the mask taken at an earlier
// stroke and paints the strokes after it again. Two snapshots are kept, an
// early and a recent one; the recent one moves up once the strokes after it
// have touched more than snapshotPixelThreshold() pixels (estimated) and are
// more than two, and the one it replaces becomes the early one. An undo
// before both snapshots paints everything again from a cleared mask and
// takes new snapshots on the way. Redo paints the next stroke once more.
//
// The result is the mask that painting the strokes in effect from a cleared
// mask gives, whatever the mask's precision.
#include "common/QBKit/painting/QBPainter.h"

#include <cstdint>

class QBPainterWithForwardUndo : public QBPainter {
public:
    static constexpr std::uint64_t kSnapshotPixelThreshold = 100000000;

    QBPainterWithForwardUndo(QBSize size, std::shared_ptr<QBTexture> image, double sigma, const QBBrush& painter,
        const QBBrush& eraser, double painterSize, double eraserSize, bool highBytePrecision,
        std::shared_ptr<QBTexture> maskTexture);

    bool canUndo() const { return currentStrokeIndex() > 0; }
    bool canRedo() const { return currentStrokeIndex() < strokes().size(); }
    // Each ends a stroke under way first; nothing happens when not possible
    // or while the painter is detached.
    void undo();
    void redo();

    void endStroke() override;
    void reset() override;

    // The masks after the first earlySnapshotIndex() and recentSnapshotIndex() strokes.
    const std::shared_ptr<QBTexture>& earlySnapshotTexture() const { return earlySnapshotTexture_; }
    const std::shared_ptr<QBTexture>& recentSnapshotTexture() const { return recentSnapshotTexture_; }
    unsigned earlySnapshotIndex() const { return earlySnapshotIndex_; }
    unsigned recentSnapshotIndex() const { return recentSnapshotIndex_; }

    // How many estimated pixels the strokes after the recent snapshot must
    // touch before it moves up (kSnapshotPixelThreshold by default).
    std::uint64_t snapshotPixelThreshold() const { return snapshotPixelThreshold_; }
    void setSnapshotPixelThreshold(std::uint64_t pixels) { snapshotPixelThreshold_ = pixels; }

private:
    void updateSnapshots();
    void snapshotMaskInto(const std::shared_ptr<QBTexture>& snapshot);
    void copyIntoMask(const std::shared_ptr<QBTexture>& snapshot);
    void paintStrokesInRange(unsigned first, unsigned end);
    std::uint64_t affectedPixelsOf(unsigned index) const;

    std::shared_ptr<QBTexture> earlySnapshotTexture_;
    std::shared_ptr<QBTexture> recentSnapshotTexture_;
    unsigned earlySnapshotIndex_ = 0;
    unsigned recentSnapshotIndex_ = 0;
    std::uint64_t snapshotPixelThreshold_ = kSnapshotPixelThreshold;
};
