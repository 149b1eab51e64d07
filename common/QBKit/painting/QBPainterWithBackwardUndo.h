#pragma once
// A painter whose strokes can be undone and redone one at a time by painting
// backwards: undo paints the stroke again with weight -1 (its segments in
// reverse order, every strip emitted backwards), which takes away exactly
// what the stroke added, because nothing is clamped (the mask's values range
// over -2e10 .. 2e10). Redo paints the stroke once more.
//
// Exact on a float mask up to the rounding of its stored values (a half-float
// mask keeps 11 significant bits); a byte mask clamps what it stores to
// 0 .. 1 and cannot take back what was clamped away.
#include "common/QBKit/painting/QBPainter.h"

class QBPainterWithBackwardUndo : public QBPainter {
public:
    static constexpr double kMinimumValue = -2e10;
    static constexpr double kMaximumValue = 2e10;

    QBPainterWithBackwardUndo(QBSize size, std::shared_ptr<QBTexture> image, double sigma, const QBBrush& painter,
        const QBBrush& eraser, double painterSize, double eraserSize, bool highBytePrecision,
        std::shared_ptr<QBTexture> maskTexture);

    bool canUndo() const { return currentStrokeIndex() > 0; }
    bool canRedo() const { return currentStrokeIndex() < strokes().size(); }
    // Each ends a stroke under way first; nothing happens when not possible
    // or while the painter is detached.
    void undo();
    void redo();

    // The stroke painted backwards: same mode, sizes and intensity, its
    // segments in reverse order, the points of each segment in their own order.
    static QBPainterStroke reversedStroke(const QBPainterStroke& stroke);
};
