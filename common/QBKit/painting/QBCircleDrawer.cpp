/*
 * Draws a circle outline as a triangle strip of alternating outer and inner vertices around the
 * origin. The strip is built when the radius, line width or shadow radius changes, uploaded to the
 * vertex buffer on the next draw, and drawn translated to the centre's framebuffer pixel.
 * uploaded_ links the rebuild to the upload, so each rebuild is sent to the GPU once.
 */
#include "common/QBKit/painting/QBCircleDrawer.h"

#include "common/QBKit/view/QBView.h"

#include <algorithm>
#include <cmath>

std::vector<QBSmoothDrawerVertexStruct> QBCircleDrawer::ringVertices(double radius, double totalWidth)
{
    std::vector<QBSmoothDrawerVertexStruct> ring;
    // Rejects zero, negative, NaN and infinite radii; NaN fails the > 0 test.
    if (!(radius > 0) || !std::isfinite(radius))
        return ring;
    // About one segment per pixel of circumference: radius 10 gives 62.8, raised to 100, and
    // radius 5000 gives 31416, capped at 16000.
    const double segments = std::clamp(2 * M_PI * radius, kMinimumSegments, kMaximumSegments);
    const double step = -6.2831854820251465 / segments;  // clockwise
    const double outer = radius + totalWidth / 2, inner = radius - totalWidth / 2;
    const float w = static_cast<float>(totalWidth);
    // The loop runs floor(segments) + 2 times, with two vertices each time.
    ring.reserve(2 * (static_cast<size_t>(segments) + 2));
    // One step past the full turn, so the ring closes with an overlap.
    for (double k = 0; k <= segments + 1; k += 1) {
        const double angle = k * step;
        const double c = std::cos(angle), s = std::sin(angle);
        ring.push_back({{static_cast<float>(outer * c), static_cast<float>(outer * s)}, w / 2, 1});
        ring.push_back({{static_cast<float>(inner * c), static_cast<float>(inner * s)}, -w / 2, 1});
    }
    return ring;
}

void QBCircleDrawer::setRadius(double radius)
{
    // An unchanged radius keeps the built ring and skips the re-upload.
    if (radius == radius_)
        return;
    radius_ = radius;
    rebuild();
}

void QBCircleDrawer::setLineWidth(double width)
{
    QBSmoothDrawer::setLineWidth(width);
    rebuild();
}

void QBCircleDrawer::setShadowRadius(double radius)
{
    QBSmoothDrawer::setShadowRadius(radius);
    rebuild();
}

void QBCircleDrawer::rebuild()
{
    vertices_ = ringVertices(radius_, totalLineWidth());
    // The next draw re-sends the vertices.
    uploaded_ = false;
}

void QBCircleDrawer::drawCircleCenteredAt(QBPoint center, const QBView& view)
{
    drawCircleCenteredAt(center, QBOverlayTarget::of(view));
}

void QBCircleDrawer::drawCircleCenteredAt(QBPoint center, const QBOverlayTarget& target)
{
    // A radius of 0, or a radius that built no ring, draws nothing.
    if (radius_ == 0 || vertices_.empty())
        return;
    if (!uploaded_) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer());
        glBufferData(GL_ARRAY_BUFFER,
            static_cast<GLsizeiptr>(vertices_.size() * sizeof(QBSmoothDrawerVertexStruct)), vertices_.data(),
            GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        uploaded_ = true;
    }
    const QBPoint pixel = target.pixel(center);
    // The ring is built around the origin, so the translation alone places it.
    drawStrip(target, QBMatrix4::translation(static_cast<float>(pixel.x), static_cast<float>(pixel.y), 0));
}
