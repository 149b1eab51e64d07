/*
 * Turns a rectangle in content points into whole texels clamped to the picture, and keeps a
 * reusable square scratch drawer. The scratch is replaced only when the requested corner does not
 * fit, and never by a smaller one.
 */
#include "apps/Vellora/tools/shared/TexelSquares.h"

#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBTexture.h"

#include <algorithm>
#include <cmath>

namespace TexelSquares {

QBRect texelRect(const QBRect& contentRect, double scale, int width, int height)
{
    if (contentRect.isEmpty())
        return {0, 0, 0, 0};
    // Flooring the start and ceiling the end keep partly covered texels. For example, x 1.2 and
    // width 2 at scale 2 give x0 = floor(2.4) = 2 and x1 = ceil(6.4) = 7, a width of 5.
    const double x0 = std::max(std::floor(contentRect.x * scale), 0.0);
    const double y0 = std::max(std::floor(contentRect.y * scale), 0.0);
    const double x1 = std::min(std::ceil(contentRect.maxX() * scale), static_cast<double>(width));
    const double y1 = std::min(std::ceil(contentRect.maxY() * scale), static_cast<double>(height));
    if (x1 <= x0 || y1 <= y0)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

QBTextureDrawer& scratchFor(std::unique_ptr<QBTextureDrawer>& scratch, int width, int height)
{
    if (!scratch || scratch->texture()->width() < width || scratch->texture()->height() < height) {
        // The new side is the largest of the request, the old side and 64, so the square only
        // grows.
        const int side = std::max({width, height, scratch ? scratch->texture()->width() : 0, 64});
        scratch = std::make_unique<QBTextureDrawer>(QBSize {static_cast<double>(side), static_cast<double>(side)});
    }
    return *scratch;
}

}  // namespace TexelSquares
