#pragma once
// The CPU half of painting: where the sample points of a segment lie and the
// triangle strip that stands for them. No GL here, so the geometry can be
// checked on its own.
#include "common/QBKit/painting/QBPainterStroke.h"

#include <vector>

// One vertex of a strip, as the painter programs read it.
struct QBPainterVertex {
    float position[2];    // painter units
    float texcoord[2];    // across 0 / 1; along 0 start cap, 0.5 inner, 1 end cap
    float centercoord[2]; // the centre-line sample point of this vertex
    float intensity[4];   // the program reads the first three
};

// Appends the sample points from p to q with step s: max(ceil(d / s), 1)
// evenly spaced points from p (q excluded), then q itself when d > 1.
void QBAppendSamplePoints(std::vector<QBPoint>& points, QBPoint p, QBPoint q, double step);

// Clips the segment p -> q to `bounds`; false when nothing of it lies inside
// (or a coordinate is not a number).
bool QBClipSegmentToRect(QBPoint& p, QBPoint& q, const QBRect& bounds);

// How far a brush reaches, in brush diameters. A brush's diameter (a stroke's
// pointSize, the circle the user sees) is where its effect falls to half:
// the brush matrix spans this much more, so that the fall from full strength
// to nothing is centred on the circle instead of ending on it. Strokes laid
// side by side one diameter apart then add up to an even coat.
inline constexpr double kQBBrushReach = 1.25;

struct QBPainterStrip {
    std::vector<QBPainterVertex> vertices;
    std::uint64_t pixelEstimate = 0;
};

// The strip over points a..b of `points`: a half-brush cap at each end, one
// vertex pair per inner point; `pointSize` is the brush diameter in texels,
// `scale` texels per painter unit. The strip is the brush's reach wide
// (kQBBrushReach x pointSize) and its caps are half that long. Every
// triangle winds counter-clockwise.
QBPainterStrip QBBuildPainterStrip(const std::vector<QBPoint>& points, unsigned a, unsigned b, double pointSize,
    double scale, const QBPainterIntensity& intensity);
