#pragma once
// An anti-aliased circle outline with a shadow over the canvas (the circles
// of Red Eye and Patch). The ring is built once per radius.
#include "common/QBKit/painting/QBSmoothDrawer.h"

class QBCircleDrawer : public QBSmoothDrawer {
public:
    static constexpr double kMinimumSegments = 100;
    static constexpr double kMaximumSegments = 16000;

    // Framebuffer pixels; 0 draws nothing.
    double radius() const { return radius_; }
    void setRadius(double radius);
    void setLineWidth(double width) override;
    void setShadowRadius(double radius) override;

    // The centre is a view point of the canvas (top-left origin).
    void drawCircleCenteredAt(QBPoint center, const QBView& view);
    void drawCircleCenteredAt(QBPoint center, const QBOverlayTarget& target);

    // The ring around the origin: 2πr segments (at least 100, at most
    // 16000), clockwise, closing with an overlap; an outer and an inner
    // vertex per step.
    static std::vector<QBSmoothDrawerVertexStruct> ringVertices(double radius, double totalWidth);

private:
    void rebuild();

    double radius_ = 0;
    bool uploaded_ = false;
};
