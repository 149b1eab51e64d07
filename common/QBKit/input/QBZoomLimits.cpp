#include "common/QBKit/input/QBZoomLimits.h"

#include <algorithm>

QBZoomLimits QBZoomLimits::fitting(QBInputSize content, QBInputSize bounds, double padding, double maximumZoom)
{
    QBZoomLimits limits;
    if (content.isEmpty() || bounds.isEmpty()) {
        limits.minimum = 1.0;
    } else {
        const double byWidth = (bounds.width - 2.0 * padding) / content.width;
        const double byHeight = (bounds.height - 2.0 * padding) / content.height;
        // A padding larger than the view leaves no room: keep a tiny positive zoom rather than
        // a negative one.
        limits.minimum = std::max(std::min(byWidth, byHeight), 1e-6);
    }
    limits.maximum = std::max(maximumZoom, limits.minimum);
    return limits;
}
