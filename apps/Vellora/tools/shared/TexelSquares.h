#pragma once
// What the tools that bake a small square of their own picture share (Red
// Eye's circles, Patch's patches): the square in whole texels, and the
// scratch the square is drawn into before it is copied back.
#include "common/QBKit/base/QBGeometry.h"

#include <memory>

class QBTextureDrawer;

namespace TexelSquares {

// `contentRect` (content points, `scale` texels per point) in whole texels of
// a picture of `width` x `height`, inside it; empty when it lies outside.
QBRect texelRect(const QBRect& contentRect, double scale, int width, int height);

// `scratch`, made or grown (square, never smaller than 64) so that a
// `width` x `height` corner fits.
QBTextureDrawer& scratchFor(std::unique_ptr<QBTextureDrawer>& scratch, int width, int height);

}  // namespace TexelSquares
