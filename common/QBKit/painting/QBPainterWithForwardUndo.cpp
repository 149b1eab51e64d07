/*
 * Keeps two copies of the mask, each with the number of strokes it stands for; undo copies the
 * nearest one at or below the target back into the mask and paints again the strokes between.
 * endStroke and redo call updateSnapshots, which moves the recent snapshot up by swapping the two
 * textures. reset, and the fallback in undo, rebuild both snapshots. Each snapshot texture must
 * hold the mask after exactly its index's strokes, since every undo relies on that.
 */
#include "common/QBKit/painting/QBPainterWithForwardUndo.h"

#include "common/QBKit/texture/QBCachedTexture.h"

#include <utility>

namespace {

// Texel for texel: nearest sampling at texel centres, no blending.
void copyTexture(const std::shared_ptr<QBTexture>& from, const std::shared_ptr<QBTexture>& to)
{
    // The source's filters are saved and put back, so the copy leaves its sampling as it was.
    // Blending is turned off and left off.
    const GLenum min = from->minFilterInterpolation(), mag = from->magFilterInterpolation();
    from->setMinFilterInterpolation(GL_NEAREST);
    from->setMagFilterInterpolation(GL_NEAREST);
    glDisable(GL_BLEND);
    from->cloneToTexture(to);
    from->setMinFilterInterpolation(min);
    from->setMagFilterInterpolation(mag);
}

}  // namespace

QBPainterWithForwardUndo::QBPainterWithForwardUndo(QBSize size, std::shared_ptr<QBTexture> image, double sigma,
    const QBBrush& painter, const QBBrush& eraser, double painterSize, double eraserSize, bool highBytePrecision,
    std::shared_ptr<QBTexture> maskTexture)
    : QBPainter(size, std::move(image), sigma, painter, eraser, painterSize, eraserSize, highBytePrecision,
        std::move(maskTexture))
{
    enableAlternateTexture();
    const auto& mask = contentTexture();
    // Both snapshots start at index 0 as copies of the mask as it is now, with its size, precision
    // and byte-precision flag.
    for (auto* snapshot : {&earlySnapshotTexture_, &recentSnapshotTexture_}) {
        *snapshot = QBCachedTexture::createAndAllocate(mask->size(), mask->precision());
        (*snapshot)->useHighPrecisionByte = mask->useHighPrecisionByte;
        snapshotMaskInto(*snapshot);
    }
}

void QBPainterWithForwardUndo::snapshotMaskInto(const std::shared_ptr<QBTexture>& snapshot)
{
    copyTexture(contentTexture(), snapshot);
}

void QBPainterWithForwardUndo::copyIntoMask(const std::shared_ptr<QBTexture>& snapshot)
{
    copyTexture(snapshot, contentTexture());
}

std::uint64_t QBPainterWithForwardUndo::affectedPixelsOf(unsigned index) const
{
    // An index past the last stroke counts as zero. This lets updateSnapshots sum through current
    // inclusive, even when current equals the stroke count.
    return index < strokes().size() ? strokes()[index].affectedPixels : 0;
}

void QBPainterWithForwardUndo::paintStrokesInRange(unsigned first, unsigned end)
{
    // An empty or inverted range paints nothing; otherwise the range is copied into a new vector
    // for paintStrokes.
    if (first < end)
        paintStrokes(std::vector<QBPainterStroke>(strokes().begin() + first, strokes().begin() + end));
}

void QBPainterWithForwardUndo::endStroke()
{
    QBPainter::endStroke();
    // The snapshots are checked only after the base has ended the stroke.
    updateSnapshots();
}

void QBPainterWithForwardUndo::reset()
{
    QBPainter::reset();
    // Both snapshots take the mask as reset leaves it, and both indexes go back to 0.
    snapshotMaskInto(earlySnapshotTexture_);
    snapshotMaskInto(recentSnapshotTexture_);
    earlySnapshotIndex_ = 0;
    recentSnapshotIndex_ = 0;
}

void QBPainterWithForwardUndo::updateSnapshots()
{
    const unsigned current = currentStrokeIndex();
    // After an undo below the recent snapshot, current is below recentSnapshotIndex_. Nothing
    // moves until current climbs back up to it.
    if (!attached() || current < recentSnapshotIndex_)
        return;
    std::uint64_t pixels = 0;
    for (unsigned index = recentSnapshotIndex_; index <= current; ++index)
        pixels += affectedPixelsOf(index);
    // Both conditions are needed to move. With recent 3, current 5 stays whatever the pixel sum;
    // current 6 (6 - 3 = 3 > 2) moves once the sum passes the threshold.
    if (pixels <= snapshotPixelThreshold_ || current - recentSnapshotIndex_ <= 2)
        return;
    // The recent snapshot becomes the early one; the early one's texture
    // takes the mask as the new recent snapshot.
    std::swap(earlySnapshotTexture_, recentSnapshotTexture_);
    earlySnapshotIndex_ = recentSnapshotIndex_;
    snapshotMaskInto(recentSnapshotTexture_);
    recentSnapshotIndex_ = current;
}

void QBPainterWithForwardUndo::undo()
{
    if (duringStroke())
        endStroke();
    if (!canUndo() || !attached())
        return;
    const unsigned index = currentStrokeIndex() - 1;
    setCurrentStrokeIndex(index);
    // The new index is the stroke count wanted. The recent snapshot holds the mask after
    // recentSnapshotIndex_ strokes, so strokes recentSnapshotIndex_ .. index-1 are painted on it.
    // When the two are equal, the copy alone restores the mask.
    if (recentSnapshotIndex_ <= index) {
        copyIntoMask(recentSnapshotTexture_);
        paintStrokesInRange(recentSnapshotIndex_, index);
        return;
    }
    // The recent index is left above index here.
    if (earlySnapshotIndex_ <= index) {
        copyIntoMask(earlySnapshotTexture_);
        paintStrokesInRange(earlySnapshotIndex_, index);
        return;
    }
    // Before both snapshots: paint everything again from a cleared mask, and
    // take both snapshots where enough work lies between them and the index.
    std::uint64_t pixels = 0;
    unsigned start = index;
    bool found = false;
    // The walk goes down from index, summing strokes start..index, and stops at the highest start
    // with enough work after it. Example: index 10, threshold first passed at start 6 (10 - 6 = 4
    // > 2). Reaching 0 first leaves start 0.
    for (;;) {
        pixels += affectedPixelsOf(start);
        if (pixels > snapshotPixelThreshold_ && index - start > 2) {
            found = true;
            break;
        }
        if (start == 0)
            break;
        --start;
    }
    // The mask is cleared, and strokes 0..start-1 rebuild the mask after start strokes; both
    // snapshots then take it.
    clearTextures();
    if (found)
        paintStrokesInRange(0, start);
    else
        start = 0;
    earlySnapshotIndex_ = recentSnapshotIndex_ = start;
    snapshotMaskInto(earlySnapshotTexture_);
    snapshotMaskInto(recentSnapshotTexture_);
    // Strokes start..index-1 finish the undo.
    paintStrokesInRange(start, index);
}

void QBPainterWithForwardUndo::redo()
{
    if (duringStroke())
        endStroke();
    if (!canRedo() || !attached())
        return;
    const unsigned index = currentStrokeIndex();
    // Unlike undo, redo paints onto the mask as it is, without a snapshot.
    paintStrokesInRange(index, index + 1);
    setCurrentStrokeIndex(index + 1);
    updateSnapshots();
}
