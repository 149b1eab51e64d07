/*
 * Samples segments into evenly spaced points, clips segments to a rectangle, and turns a run of
 * sample points into a triangle strip with an estimate of the texel area it covers.
 */
#include "common/QBKit/painting/QBPainterStrip.h"

#include <algorithm>
#include <cmath>

void QBAppendSamplePoints(std::vector<QBPoint>& points, QBPoint p, QBPoint q, double step)
{
    const float dx = static_cast<float>(q.x - p.x), dy = static_cast<float>(q.y - p.y);
    const float d = std::sqrt(dx * dx + dy * dy);
    // Example: d = 10 and step 4 give n = 3 points at x = 0, 3.33 and 6.67, and q follows because
    // d > 1. With d = 0, n is still 1, so only p is appended.
    const int n = std::max(static_cast<int>(std::ceil(d / static_cast<float>(step))), 1);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        points.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
    if (d > 1)
        points.push_back(q);
}

bool QBClipSegmentToRect(QBPoint& p, QBPoint& q, const QBRect& bounds)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
        return false;
    // Liang-Barsky: the part of p + t (q - p), t in [0, 1], inside the bounds.
    const double dx = q.x - p.x, dy = q.y - p.y;
    double t0 = 0, t1 = 1;
    const double along[4] = {-dx, dx, -dy, dy};
    const double room[4] = {p.x - bounds.x, bounds.maxX() - p.x, p.y - bounds.y, bounds.maxY() - p.y};
    for (int k = 0; k < 4; ++k) {
        // A segment parallel to this edge is wholly outside when its start is beyond the edge;
        // otherwise this edge does not limit t.
        if (along[k] == 0) {
            if (room[k] < 0)
                return false;
            continue;
        }
        const double t = room[k] / along[k];
        // Entering through an edge raises t0 and leaving through one lowers t1. Example: p = (-5,
        // 0), q = (5, 0) and bounds x 0..10 give t0 = 0.5 from edge 0; edge 1 gives 1.5, so t1
        // stays 1, and the result is (0, 0) -> (5, 0).
        if (along[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The start is kept because p is overwritten before q is computed from it.
    const QBPoint start = p;
    p = {start.x + t0 * dx, start.y + t0 * dy};
    q = {start.x + t1 * dx, start.y + t1 * dy};
    return true;
}

QBPainterStrip QBBuildPainterStrip(const std::vector<QBPoint>& points, unsigned a, unsigned b, double pointSize,
    double scale, const QBPainterIntensity& intensity)
{
    QBPainterStrip strip;
    // An empty or out-of-range run yields no vertices and a zero estimate.
    if (points.empty() || b >= points.size() || a > b)
        return strip;
    // Half the strip's width in painter units: pointSize 40 at scale 2 gives 40 x 1.25 x 0.5 / 2 =
    // 12.5.
    const float r = static_cast<float>(pointSize * kQBBrushReach * 0.5 / scale);
    const float ax = static_cast<float>(points[a].x), ay = static_cast<float>(points[a].y);
    const float bx = static_cast<float>(points[b].x), by = static_cast<float>(points[b].y);
    float ux = bx - ax, uy = by - ay;
    const float length = std::sqrt(ux * ux + uy * uy);
    // A single point or a zero-length run has no direction, so the strip is laid along y.
    if (a == b || length == 0) {
        ux = 0;
        uy = 1;
    } else {
        ux /= length;
        uy /= length;
    }
    const float vx = uy * r, vy = -ux * r;  // to the side
    const float wx = ux * r, wy = uy * r;   // along, for the caps

    auto pair = [&](float cx, float cy, float centreX, float centreY, float along, float weight) {
        for (int side = 0; side < 2; ++side) {
            const float sign = side == 0 ? -1.0f : 1.0f;
            QBPainterVertex vertex {};
            vertex.position[0] = cx + sign * vx;
            vertex.position[1] = cy + sign * vy;
            vertex.texcoord[0] = static_cast<float>(side);
            vertex.texcoord[1] = along;
            vertex.centercoord[0] = centreX;
            vertex.centercoord[1] = centreY;
            for (int c = 0; c < 4; ++c)
                vertex.intensity[c] = intensity[c] * weight;
            strip.vertices.push_back(vertex);
        }
    };
    // The caps reach r beyond a and b, while their centercoord stays on a and b.
    const float sx = ax - wx, sy = ay - wy, ex = bx + wx, ey = by + wy;
    pair(sx, sy, ax, ay, 0.0f, 0.5f);
    // The integer division happens before the conversion: a = 0 and b = 4 give inner points 1..3,
    // each weighted 2, against 0.5 at each cap.
    const float inner = static_cast<float>((b - a + 1) / 2);
    for (unsigned i = a + 1; i < b; ++i)
        pair(static_cast<float>(points[i].x), static_cast<float>(points[i].y), static_cast<float>(points[i].x),
            static_cast<float>(points[i].y), 0.5f, inner);
    pair(ex, ey, bx, by, 1.0f, 0.5f);
    const float lengthX = ex - sx, lengthY = ey - sy;
    // Width in texels times the cap-to-cap length in texels. With r = 12.5, a = (0, 0) and b =
    // (10, 0), the length is 35 and the estimate is 40 x 1.25 x 2 x 35 = 3500.
    strip.pixelEstimate = static_cast<std::uint64_t>(
        std::llround(pointSize * kQBBrushReach * scale * std::sqrt(lengthX * lengthX + lengthY * lengthY)));
    return strip;
}
