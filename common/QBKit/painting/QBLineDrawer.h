#pragma once
// Anti-aliased polylines with a shadow over the canvas (a crop's grid and
// frame, the line between a patch's source and target). The strip is built
// again on every draw: lines follow the fingers.
#include "common/QBKit/painting/QBSmoothDrawer.h"

class QBLineDrawer : public QBSmoothDrawer {
public:
    // Points are view points of the canvas (top-left origin).
    void drawLineFromSource(QBPoint source, QBPoint target, const QBView& view);
    void drawLineStripFromPoints(const std::vector<QBPoint>& points, const QBView& view);
    void drawLineStripFromPoints(const std::vector<QBPoint>& points, const QBOverlayTarget& target);

    // The strip of a polyline given in framebuffer pixels: eight vertices per
    // segment, each end pushed out by a pixel, the joins invisible. Fewer than
    // two points (or only repeated ones) give none.
    static std::vector<QBSmoothDrawerVertexStruct> stripVertices(const std::vector<QBPoint>& pixels, double totalWidth);
};
