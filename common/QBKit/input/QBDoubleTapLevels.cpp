#include "common/QBKit/input/QBDoubleTapLevels.h"

#include <cmath>

double QBDoubleTapLevels::scaleForLevel(double minimumZoom, unsigned level) const
{
    // The power is taken in single precision so that levels reached once compare equal when
    // computed again.
    return minimumZoom * static_cast<double>(std::pow(static_cast<float>(factor), static_cast<float>(level)));
}

unsigned QBDoubleTapLevels::nextLevel(double currentZoom, double minimumZoom) const
{
    if (count == 0) {
        return 0;
    }
    for (unsigned k = 0; k < count; ++k) {
        if (currentZoom == scaleForLevel(minimumZoom, k)) {
            return (k + 1) % count;
        }
    }
    return 0;
}

double QBDoubleTapLevels::nextScale(double currentZoom, double minimumZoom) const
{
    return scaleForLevel(minimumZoom, nextLevel(currentZoom, minimumZoom));
}
