#pragma once
// One recorded stroke: enough to paint it again (replay) exactly as it was
// painted the first time.
#include "common/QBKit/base/QBGeometry.h"

#include <array>
#include <cstdint>
#include <vector>

enum QBPainterMode : int {
    QBPainterModePaint = 0,
    QBPainterModeErase = 1,
};

using QBPainterIntensity = std::array<float, 4>;

struct QBPainterStroke {
    int mode = QBPainterModePaint;
    double pointSize = 0;  // brush diameter in mask texels
    double stepSize = 0;   // distance between sample points, painter units
    QBPainterIntensity intensity {1, 1, 1, 1};
    std::uint64_t affectedPixels = 0;
    std::vector<QBPoint> points;
    // Index in `points` of the last point of each segment; segment k runs
    // from the previous end + 1 (0 for the first) to segments[k].
    std::vector<unsigned> segments;

    // First and last point index of segment k.
    std::pair<unsigned, unsigned> segmentRange(size_t k) const
    {
        return {k == 0 ? 0u : segments[k - 1] + 1, segments[k]};
    }
};
