/*
 * Draws anti-aliased polylines. It maps view points to framebuffer pixels, builds a triangle strip
 * of eight vertices per segment on every call, streams the strip into the vertex buffer through a
 * mapped write and draws it untransformed. drawLineFromSource is drawLineStripFromPoints with two
 * points.
 */
#include "common/QBKit/painting/QBLineDrawer.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/view/QBView.h"

#include <cmath>
#include <cstring>

std::vector<QBSmoothDrawerVertexStruct> QBLineDrawer::stripVertices(const std::vector<QBPoint>& pixels,
    double totalWidth)
{
    std::vector<QBSmoothDrawerVertexStruct> strip;
    if (pixels.size() < 2)
        return strip;
    // Eight vertices per segment; segments that are skipped push none.
    strip.reserve((pixels.size() - 1) * 8);
    const float w = static_cast<float>(totalWidth);
    for (size_t i = 0; i + 1 < pixels.size(); ++i) {
        const QBPoint a = pixels[i], b = pixels[i + 1];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!(length > 0))
            continue;  // a repeated point has no direction (and NaN none at all)
        const QBPoint u {(b.x - a.x) / length, (b.y - a.y) / length};
        // The half-width normal. For example, a rightward segment (u = (1, 0)) of total width 4
        // gives v = (0, -2).
        const QBPoint v {u.y * totalWidth / 2, -u.x * totalWidth / 2};
        // Both ends are extended by one pixel along the segment.
        const QBPoint s {a.x - u.x, a.y - u.y};
        const QBPoint e {b.x + u.x, b.y + u.y};
        auto push = [&strip](QBPoint p, double sign, QBPoint side, float offset, float intensity) {
            strip.push_back({{static_cast<float>(p.x + sign * side.x), static_cast<float>(p.y + sign * side.y)},
                offset, intensity});
        };
        // Each end has a pair at intensity 0 and a pair at intensity 1 at the same positions. The
        // triangles within a pair have no area, and the triangles that bridge to the next segment
        // run between intensity-0 pairs, so the joins do not show.
        push(s, -1, v, -w / 2, 0);
        push(s, +1, v, +w / 2, 0);
        push(s, -1, v, -w / 2, 1);
        push(s, +1, v, +w / 2, 1);
        push(e, -1, v, -w / 2, 1);
        push(e, +1, v, +w / 2, 1);
        push(e, -1, v, -w / 2, 0);
        push(e, +1, v, +w / 2, 0);
    }
    return strip;
}

void QBLineDrawer::drawLineFromSource(QBPoint source, QBPoint target, const QBView& view)
{
    drawLineStripFromPoints({source, target}, QBOverlayTarget::of(view));
}

void QBLineDrawer::drawLineStripFromPoints(const std::vector<QBPoint>& points, const QBView& view)
{
    drawLineStripFromPoints(points, QBOverlayTarget::of(view));
}

void QBLineDrawer::drawLineStripFromPoints(const std::vector<QBPoint>& points, const QBOverlayTarget& target)
{
    std::vector<QBPoint> pixels;
    pixels.reserve(points.size());
    for (const QBPoint& point : points)
        pixels.push_back(target.pixel(point));
    vertices_ = stripVertices(pixels, totalLineWidth());
    // An empty strip leaves the buffer unchanged and draws nothing.
    if (vertices_.empty())
        return;

    const size_t bytes = vertices_.size() * sizeof(QBSmoothDrawerVertexStruct);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer());
    // Reallocating with null data before mapping gives fresh storage for this frame's strip.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    void* mapped = glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    // When mapping fails, the buffer is unbound, an error is logged and nothing is drawn.
    if (!mapped) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        QBLogError("Could not map memory for QBLineDrawer triangle strip");
        return;
    }
    std::memcpy(mapped, vertices_.data(), bytes);
    glUnmapBufferOES(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The vertices are already in framebuffer pixels, so no translation is needed.
    drawStrip(target, QBMatrix4::identity());
}
