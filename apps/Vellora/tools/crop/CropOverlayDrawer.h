#pragma once
// The crop rectangle over the canvas: its outline and rule-of-thirds grid as
// dark lines on a light halo (visible on any picture), and an L-shaped mark
// outside each corner showing where to grab it.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/painting/QBLineDrawer.h"

class QBView;

class CropOverlayDrawer {
public:
    static constexpr double kGridLineWidth = 2;    // points
    static constexpr double kShadowLineWidth = 6;  // points
    static constexpr double kCornerArm = 13;       // points, from the rectangle's corner

    // `frameBarOffset`: the corner marks' thickness, and how far outside the
    // rectangle they lie (points).
    explicit CropOverlayDrawer(double frameBarOffset);

    double frameBarOffset() const { return frameBarOffset_; }

    // Draws the grid and the corner marks of `cropBounds` (content points).
    void qbViewDrawGridForCropBounds(QBView& view, const QBRect& cropBounds);

private:
    void applyScale(double scale);

    double frameBarOffset_;
    double scale_ = 0;
    QBLineDrawer gridDrawer_;
    QBLineDrawer shadowDrawer_;
    QBLineDrawer cornerDrawer_;
};
