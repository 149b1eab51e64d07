#pragma once
// The crop rectangle's arithmetic, apart from the controller so that every
// rule can be checked without a canvas: where a new rectangle starts, which
// handle a finger grabs, how corners, edges, moves and pinches change the
// rectangle without leaving the picture or shrinking below the smallest size,
// and how the rectangle on the screen (turned and mirrored) maps back onto
// the stored picture.
//
// Rectangles are in content points of the picture as shown (top-left origin,
// y growing downwards) unless a name says "normalized" (0…1 of the picture).
#include "common/QBKit/base/QBGeometry.h"

enum CropCorner : unsigned {
    CropCornerNone = 0,
    CropCornerTopLeft = 1,
    CropCornerTopRight = 2,
    CropCornerBottomLeft = 3,
    CropCornerBottomRight = 4,
    CropCornerTop = 5,
    CropCornerBottom = 6,
    CropCornerLeft = 7,
    CropCornerRight = 8,
    CropCornerMove = 9,
};

// How the picture on the screen relates to the stored one: turned by
// rotateState quarter turns clockwise, then mirrored left to right.
struct ImageOrientationProperties {
    unsigned rotateState = 0;
    bool flippedAroundYAxis = false;
    bool operator==(const ImageOrientationProperties&) const = default;
};

namespace CropGeometry {

// How far (screen points) a handle reaches for a finger.
inline constexpr double kHandleReach = 20;
// The smallest side of the rectangle, in screen points at the zoom the tool opened with.
inline constexpr double kMinimalSide = 100;
// The margin of a new rectangle: this share of the picture's shorter side.
inline constexpr double kInitialInset = 0.1;

// The smallest rectangle: m = kMinimalSide / initialZoomScale; free (m, m);
// a ratio r > 1 (m·r, m); r ≤ 1 (m, m/r).
QBSize minimalCropRectangleSize(double initialZoomScale, double fixedRatio);

// A new rectangle centred in the content, inset by a tenth of the shorter
// side, and with a ratio r > 0 the largest of that ratio inside the inset.
QBRect resetCropRectangleToRatio(QBSize content, double ratio);

// The handle a finger at `point` grabs: a corner within `reach` (content
// points) wins over an edge; an edge counts only between the other two
// sides; otherwise inside the rectangle moves it, outside grabs nothing.
CropCorner cornerAtPoint(const QBRect& rect, QBPoint point, double reach);

// Moves the sides of `corner` (a corner or an edge) by the offset, never
// closer than the minimal size to the opposite sides; the result is clipped
// to the content.
QBRect translateCorner(const QBRect& rect, CropCorner corner, QBPoint offset, QBSize minimal, QBSize content);
// Moves a corner along the diagonal through the opposite corner, so that the
// ratio stays; within the content and not below the minimal size. Edges do
// not move with a fixed ratio.
QBRect translateCornerKeepingRatio(const QBRect& rect, CropCorner corner, QBPoint offset, double ratio,
    QBSize minimal, QBSize content);
// Moves the whole rectangle, stopped at the content's edges.
QBRect translateRectangle(const QBRect& rect, QBPoint offset, QBSize content);
// Grows (scale > 1) or shrinks the rectangle about its centre; with a ratio
// it stays that ratio and inside the content; never below the minimal size.
QBRect scaleRectangle(const QBRect& rect, double scale, double ratio, QBSize minimal, QBSize content);
// The rectangle clipped to the content.
QBRect clipToContent(const QBRect& rect, QBSize content);

// The rectangle after the picture of `content` is turned a quarter clockwise
// (the new content is content.height x content.width).
QBRect rotateClockwise(const QBRect& rect, QBSize content);
// The rectangle after the picture is mirrored left to right.
QBRect mirror(const QBRect& rect, QBSize content);

// The shown rectangle over the content, normalized, with the mirror taken
// out (the stored picture's orientation turned by rotateState).
QBRect normalizedCropRectangle(const QBRect& rect, QBSize content, bool mirrored);
// A normalized rectangle of the turned picture carried back onto the
// picture before its `rotateState` clockwise quarter turns.
QBRect normalizedRectBeforeRotation(const QBRect& normalized, unsigned rotateState);

}  // namespace CropGeometry
