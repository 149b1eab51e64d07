#include "apps/Vellora/tools/defocus/DefocusCopies.h"

#include "common/QBKit/filters/QBBoxFilter.h"

#include <algorithm>
#include <cmath>

double DefocusCopies::fineMaximalDimension(QBSize viewPoints, double contentScaleFactor)
{
    return std::round(std::sqrt(viewPoints.width * viewPoints.height) * contentScaleFactor);
}

double DefocusCopies::coarseMaximalDimension(QBSize viewPoints, double contentScaleFactor)
{
    return std::round(fineMaximalDimension(viewPoints, contentScaleFactor) / 2);
}

DefocusCopies DefocusCopies::make(const std::shared_ptr<QBTexture>& picture, QBSize viewPoints,
    double contentScaleFactor)
{
    if (!picture)
        return {};
    double fine = fineMaximalDimension(viewPoints, contentScaleFactor);
    double coarse = coarseMaximalDimension(viewPoints, contentScaleFactor);
    // A view not laid out yet has no size; copies of no pixels would fail,
    // so such a view gets copies sized by the picture instead.
    const double shorterSide = std::min(picture->width(), picture->height());
    const double longerSide = std::max(picture->width(), picture->height());
    const double smallest = std::ceil(longerSide / shorterSide);
    if (coarse < smallest) {
        fine = longerSide;
        coarse = std::round(longerSide / 2);
    }
    QBBoxFilter filter;
    return {filter.separableFilterOnTexture(picture, kIterations, fine),
        filter.separableFilterOnTexture(picture, kIterations, coarse)};
}
