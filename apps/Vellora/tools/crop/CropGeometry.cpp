/*
 * Rectangle arithmetic for the crop tool in content coordinates. It covers hit-testing handles,
 * dragging sides and corners with or without a fixed ratio, moving, pinching, quarter turns,
 * mirroring and conversion to unit coordinates. The drag and pinch functions take the minimal size
 * from minimalCropRectangleSize and end by clipping to the content box. Ratios are width over
 * height throughout.
 */
#include "apps/Vellora/tools/crop/CropGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CropGeometry {

namespace {

// Marks an edge whose span the point is outside of; it can never beat the reach.
constexpr double kFar = std::numeric_limits<double>::infinity();

// A corner moves two sides and an edge handle moves one. CropCornerMove and CropCornerNone move
// none.
bool movesLeft(CropCorner c) { return c == CropCornerTopLeft || c == CropCornerBottomLeft || c == CropCornerLeft; }
bool movesRight(CropCorner c) { return c == CropCornerTopRight || c == CropCornerBottomRight || c == CropCornerRight; }
bool movesTop(CropCorner c) { return c == CropCornerTopLeft || c == CropCornerTopRight || c == CropCornerTop; }
bool movesBottom(CropCorner c) { return c == CropCornerBottomLeft || c == CropCornerBottomRight || c == CropCornerBottom; }

QBRect fromSides(double x0, double y0, double x1, double y1)
{
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Dividing by the zoom scale keeps the minimum the same size on screen; a non-positive scale
// counts as 1. With side m, ratio 2 gives {2m, m}, ratio 0.5 gives {m, 2m}, and no ratio gives a
// square.
QBSize minimalCropRectangleSize(double initialZoomScale, double fixedRatio)
{
    const double m = kMinimalSide / (initialZoomScale > 0 ? initialZoomScale : 1);
    if (fixedRatio <= 0)
        return {m, m};
    if (fixedRatio > 1)
        return {m * fixedRatio, m};
    return {m, m / fixedRatio};
}

// The inset b comes from the shorter side. Within the inset box d×e, the ratio is fitted and
// centred by growing one inset. Example: with W=1000, H=500 and an inset of 50, d=900 and e=400.
// Ratio 1 is not above 2.25, so b=50+(900-400)/2=300, giving 400×400 at (300,50).
QBRect resetCropRectangleToRatio(QBSize content, double ratio)
{
    const double W = content.width, H = content.height;
    double b = kInitialInset * std::min(W, H);
    double c = b;
    if (ratio > 0) {
        const double d = W - 2 * b, e = H - 2 * b;
        if (e > 0 && ratio > d / e)
            c = b + (e - d / ratio) / 2;
        else
            b = b + (d - e * ratio) / 2;
    }
    return {b, c, W - 2 * b, H - 2 * c};
}

CropCorner cornerAtPoint(const QBRect& rect, QBPoint p, double reach)
{
    const double x0 = rect.x, y0 = rect.y, x1 = rect.maxX(), y1 = rect.maxY();
    // The default comes from the inclusive containment test; the edges and corners below override
    // it.
    CropCorner handle = (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) ? CropCornerMove : CropCornerNone;

    const bool betweenSides = p.x > x0 && p.x < x1;
    const bool betweenTopAndBottom = p.y > y0 && p.y < y1;
    const struct {
        CropCorner edge;
        double distance;
    } edges[] = {
        {CropCornerTop, betweenSides ? std::abs(p.y - y0) : kFar},
        {CropCornerBottom, betweenSides ? std::abs(p.y - y1) : kFar},
        {CropCornerLeft, betweenTopAndBottom ? std::abs(p.x - x0) : kFar},
        {CropCornerRight, betweenTopAndBottom ? std::abs(p.x - x1) : kFar},
    };
    // An edge counts only when the point lies strictly between the two sides across it. The
    // nearest edge strictly within reach wins, and on a tie the first edge listed wins.
    double best = reach;
    for (const auto& edge : edges)
        if (edge.distance < best) {
            best = edge.distance;
            handle = edge.edge;
        }

    const struct {
        CropCorner corner;
        QBPoint at;
    } corners[] = {
        {CropCornerTopLeft, {x0, y0}},
        {CropCornerTopRight, {x1, y0}},
        {CropCornerBottomLeft, {x0, y1}},
        {CropCornerBottomRight, {x1, y1}},
    };
    // The corners restart from the reach, so any corner in reach wins even over a nearer edge. For
    // rect (0,0,100,100), reach 10 and point (5,3), Top wins among the edges at 3, but TopLeft at
    // about 5.83 takes over.
    float bestCorner = static_cast<float>(reach);
    for (const auto& corner : corners) {
        const float dx = static_cast<float>(p.x - corner.at.x), dy = static_cast<float>(p.y - corner.at.y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < bestCorner) {
            bestCorner = distance;
            handle = corner.corner;
        }
    }
    return handle;
}

QBRect clipToContent(const QBRect& rect, QBSize content)
{
    // Without any overlap, the result is the zero rectangle at the origin.
    const QBRect clipped = rect.intersection({0, 0, content.width, content.height});
    return clipped.isNull() ? QBRect {0, 0, 0, 0} : clipped;
}

QBRect translateCorner(const QBRect& rect, CropCorner corner, QBPoint offset, QBSize minimal, QBSize content)
{
    double x0 = rect.x, y0 = rect.y, x1 = rect.maxX(), y1 = rect.maxY();
    // A rectangle already below the minimal size (a picture smaller than it)
    // may only grow: it never jumps outwards by what it lacks.
    const double spareWidth = std::max(rect.width - minimal.width, 0.0);
    const double spareHeight = std::max(rect.height - minimal.height, 0.0);
    // Inward travel is capped by the spare size. For example, a width of 120 with a minimum of 100
    // lets an inward drag of 50 move the left side only 20. Outward travel is limited only by the
    // clipping.
    if (movesLeft(corner))
        x0 += std::min(offset.x, spareWidth);
    if (movesRight(corner))
        x1 += std::max(offset.x, -spareWidth);
    if (movesTop(corner))
        y0 += std::min(offset.y, spareHeight);
    if (movesBottom(corner))
        y1 += std::max(offset.y, -spareHeight);
    return clipToContent(fromSides(x0, y0, x1, y1), content);
}

QBRect translateCornerKeepingRatio(const QBRect& rect, CropCorner corner, QBPoint offset, double ratio,
    QBSize minimal, QBSize content)
{
    // Only the four true corners with a positive ratio are handled; a NaN ratio fails the test
    // too. Anything else returns the rectangle unchanged.
    if (corner < CropCornerTopLeft || corner > CropCornerBottomRight || !(ratio > 0))
        return rect;
    const bool left = movesLeft(corner), top = movesTop(corner);
    // Inwards: towards the opposite, fixed corner.
    const float inX = left ? 1.0f : -1.0f, inY = top ? 1.0f : -1.0f;
    const float r = static_cast<float>(ratio);
    const float length = std::sqrt(1.0f + 1.0f / (r * r));
    // (ux, uy) is the unit vector along the fixed-ratio diagonal, so the x and y moves keep a
    // ratio of r. For r=2, length≈1.118, so ux≈0.894 and uy≈0.447. Dragging the top-left corner by
    // (10,0) moves x0 by about 8.94 and y0 by about 4.47.
    const float ux = inX / length, uy = inY / r / length;

    const float dx = static_cast<float>(offset.x), dy = static_cast<float>(offset.y);
    float s = std::sqrt(dx * dx + dy * dy);
    // The dominant axis of the drag decides the sign. When |dx| equals |dy|, the vertical rule
    // applies.
    const bool inwards = std::abs(dx) > std::abs(dy) ? dx * inX > 0 : dy * inY > 0;
    if (!inwards)
        s = -s;

    // Inward travel is capped by the spare size on either axis and floored at 0. Outward travel is
    // capped by the room to the nearer content edge on the dragged side.
    const float largestInwards = std::max(std::min(static_cast<float>(rect.width - minimal.width) / std::abs(ux),
        static_cast<float>(rect.height - minimal.height) / std::abs(uy)), 0.0f);
    const float roomX = static_cast<float>(left ? rect.x : content.width - rect.maxX());
    const float roomY = static_cast<float>(top ? rect.y : content.height - rect.maxY());
    const float largestOutwards = std::min(roomX / std::abs(ux), roomY / std::abs(uy));
    s = std::max(std::min(s, largestInwards), -largestOutwards);

    double x0 = rect.x, y0 = rect.y, x1 = rect.maxX(), y1 = rect.maxY();
    const double moveX = static_cast<double>(s * ux), moveY = static_cast<double>(s * uy);
    (left ? x0 : x1) += moveX;
    (top ? y0 : y1) += moveY;
    return clipToContent(fromSides(x0, y0, x1, y1), content);
}

QBRect translateRectangle(const QBRect& rect, QBPoint offset, QBSize content)
{
    // The upper bound is floored at 0, so a rectangle larger than the content is pinned to the
    // origin.
    const double x = std::clamp(rect.x + offset.x, 0.0, std::max(content.width - rect.width, 0.0));
    const double y = std::clamp(rect.y + offset.y, 0.0, std::max(content.height - rect.height, 0.0));
    return {x, y, rect.width, rect.height};
}

QBRect scaleRectangle(const QBRect& rect, double scale, double ratio, QBSize minimal, QBSize content)
{
    const double w = rect.width, h = rect.height;
    // gx and gy are how far each side moves, so the size changes by twice them.
    double gx = (scale - 1) * w, gy = (scale - 1) * h;
    // Below the minimal size already (a picture smaller than it), a pinch
    // inwards leaves the rectangle as it is rather than growing it.
    const double smallestGx = std::min((minimal.width - w) / 2, 0.0);
    const double smallestGy = std::min((minimal.height - h) / 2, 0.0);
    if (ratio > 0) {
        // Both sides move equally, so growth is limited by the smaller room on either side.
        const double roomX = std::min(content.width - rect.maxX(), rect.x);
        const double roomY = std::min(content.height - rect.maxY(), rect.y);
        if (gx > roomX || gx < smallestGx) {
            // The lower bound is the minimum of smallestGx and the room, which keeps it no greater
            // than the upper bound as std::clamp requires. After clamping, the other axis is
            // recomputed from the ratio.
            gx = std::clamp(gx, std::min(smallestGx, roomX), roomX);
            gy = gx / ratio;
        }
        if (gy > roomY || gy < smallestGy) {
            gy = std::clamp(gy, std::min(smallestGy, roomY), roomY);
            gx = gy * ratio;
        }
    } else {
        // Without a ratio, only shrinking is limited here; growth is left to the clipping.
        gx = std::max(gx, smallestGx);
        gy = std::max(gy, smallestGy);
    }
    return clipToContent({rect.x - gx, rect.y - gy, w + 2 * gx, h + 2 * gy}, content);
}

QBRect rotateClockwise(const QBRect& rect, QBSize content)
{
    // This is a quarter turn into content of size H×W. For example, in content 400×300,
    // (10,20,100,50) becomes (230,10,50,100).
    return {content.height - rect.maxY(), rect.x, rect.height, rect.width};
}

QBRect mirror(const QBRect& rect, QBSize content)
{
    // The rectangle is reflected across the vertical centre, then moved by a zero offset only to
    // clamp it back into the content.
    const QBRect mirrored {std::max(content.width - rect.maxX(), 0.0), rect.y, rect.width, rect.height};
    return translateRectangle(mirrored, {0, 0}, content);
}

QBRect normalizedCropRectangle(const QBRect& rect, QBSize content, bool mirrored)
{
    // A non-positive content side counts as 1. When mirrored, x is reflected within the unit
    // width.
    const double W = content.width > 0 ? content.width : 1, H = content.height > 0 ? content.height : 1;
    QBRect normalized {rect.x / W, rect.y / H, rect.width / W, rect.height / H};
    if (mirrored)
        normalized.x = std::max(1 - (normalized.x + normalized.width), 0.0);
    return normalized;
}

QBRect normalizedRectBeforeRotation(const QBRect& normalized, unsigned rotateState)
{
    QBRect rect = normalized;
    // Each step undoes one clockwise quarter turn.
    for (unsigned i = 0; i < rotateState % 4; ++i)
        rect = {rect.y, 1 - rect.x - rect.width, rect.height, rect.width};
    return rect;
}

}  // namespace CropGeometry
