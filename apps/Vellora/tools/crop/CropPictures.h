#pragma once
// The pictures a crop makes: textures turned by quarter turns on the GPU
// (what the canvas shows while the tool is open), and the cut pictures of an
// accepted crop, from the photograph's decoded original or from a texture.
//
// A normalized rectangle is cut on the texel edges nearest to it, so a
// rectangle drawn on whole texels is cut exactly there, whichever picture it
// is cut from.
#include "apps/Vellora/tools/crop/CropGeometry.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

class QBImage;
class QBTexture;

namespace CropPictures {

// A new texture of the source's kind (cached or plain) and precision, with
// width and height exchanged for an odd count, holding the source turned by
// `turns` quarter turns clockwise. Texel for texel: no resampling.
std::shared_ptr<QBTexture> rotateTextureClockwise(const std::shared_ptr<QBTexture>& source, unsigned turns);

// The texels of `size` covered by the normalized rectangle: edges rounded to
// the nearest texel edge, at least one texel, inside the picture.
cv::Rect texelRect(cv::Size size, const QBRect& normalized);

// Turns by `rotateState` quarter turns clockwise, then mirrors left to right
// when asked (the order the screen shows them in).
void orient(cv::Mat& picture, const ImageOrientationProperties& orientation);

// The first crop: the encoded photograph decoded upright at full resolution,
// cut to `normalizedBeforeRotation` (a rectangle of the stored orientation),
// fitted into `fitSize` (and the device's texture limit), then turned and
// mirrored. Null when the bytes do not decode.
std::shared_ptr<QBImage> cutFromOriginal(const std::vector<unsigned char>& encoded,
    const QBRect& normalizedBeforeRotation, QBSize fitSize, const ImageOrientationProperties& orientation);

// A picture read back from a texture (RGBA bytes), cut to the normalized
// rectangle, then turned and mirrored.
std::shared_ptr<QBImage> cutPicture(const cv::Mat& picture, const QBRect& normalized,
    const ImageOrientationProperties& orientation);

}  // namespace CropPictures
