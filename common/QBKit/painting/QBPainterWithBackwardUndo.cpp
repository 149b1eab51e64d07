/*
 * Undo paints the stroke being removed again with weight -1 and its strips in reverse order, then
 * puts the weight and the strip order back; redo paints the stored stroke once more as it is. Both
 * move the current stroke index that the base painter keeps. Both also end any stroke under way
 * before they check whether they can act.
 */
#include "common/QBKit/painting/QBPainterWithBackwardUndo.h"

#include <algorithm>

QBPainterWithBackwardUndo::QBPainterWithBackwardUndo(QBSize size, std::shared_ptr<QBTexture> image, double sigma,
    const QBBrush& painter, const QBBrush& eraser, double painterSize, double eraserSize, bool highBytePrecision,
    std::shared_ptr<QBTexture> maskTexture)
    : QBPainter(size, std::move(image), sigma, painter, eraser, painterSize, eraserSize, highBytePrecision,
        std::move(maskTexture))
{
    enableAlternateTexture();
    setMinValue(kMinimumValue);
    setMaxValue(kMaximumValue);
}

QBPainterStroke QBPainterWithBackwardUndo::reversedStroke(const QBPainterStroke& stroke)
{
    QBPainterStroke reversed;
    reversed.mode = stroke.mode;
    reversed.pointSize = stroke.pointSize;
    reversed.stepSize = stroke.stepSize;
    reversed.intensity = stroke.intensity;
    reversed.affectedPixels = stroke.affectedPixels;
    reversed.points.reserve(stroke.points.size());
    reversed.segments.reserve(stroke.segments.size());
    // Segments are walked from last to first. `k-- > 0` tests before it decrements, so segment 0
    // is included and an empty stroke gives no points and no segments. Example: 6 points with
    // segments {2, 5}: k = 1 copies points 3..5 and pushes 2, then k = 0 copies points 0..2 and
    // pushes 5.
    for (size_t k = stroke.segments.size(); k-- > 0;) {
        const auto [first, last] = stroke.segmentRange(k);
        reversed.points.insert(reversed.points.end(), stroke.points.begin() + first, stroke.points.begin() + last + 1);
        // The new segment ends at the last point copied so far.
        reversed.segments.push_back(static_cast<unsigned>(reversed.points.size() - 1));
    }
    return reversed;
}

void QBPainterWithBackwardUndo::undo()
{
    if (duringStroke())
        endStroke();
    if (!canUndo() || !attached())
        return;
    // canUndo has made sure the index is above 0, so this cannot wrap. The index is lowered before
    // painting, so the stroke painted backwards is the one being removed.
    const unsigned index = currentStrokeIndex() - 1;
    setCurrentStrokeIndex(index);
    const QBPainterStroke reversed = reversedStroke(strokes()[index]);
    const double savedWeight = weight();
    setWeight(-1);
    setReverseStripOrder(true);
    paintStrokes({reversed});
    setReverseStripOrder(false);
    // The weight and strip order are restored, so later strokes paint forwards with the caller's
    // weight.
    setWeight(savedWeight);
}

void QBPainterWithBackwardUndo::redo()
{
    if (duringStroke())
        endStroke();
    if (!canRedo() || !attached())
        return;
    const unsigned index = currentStrokeIndex();
    paintStrokes({strokes()[index]});
    // The index moves only after the stroke has been painted.
    setCurrentStrokeIndex(index + 1);
}
