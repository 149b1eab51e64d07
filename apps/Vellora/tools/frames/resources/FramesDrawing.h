#pragma once
// The drawings of Frames' images, at build time: frame images (square, the
// corners in their outer thirds, straight alpha), the collages' divider
// fields and masks, and the logo. Each returns 8-bit BGRA, ready to write.
#include <opencv2/core.hpp>

namespace FramesDrawing {

// The side of every frame, collage and mask image.
inline constexpr int kSide = 1024;

// Classic frame `number` (the number in its image name, 1 to 18) and
// artistic frame `number` (1 to 12); the empty frame is fully transparent.
cv::Mat classicFrame(int number);
cv::Mat artisticFrame(int number);
cv::Mat emptyFrame();

// Collage `number` (1 to 8): odd ones black, even ones white. The image holds
// the divider's colour and its field, the mask what shows where (see
// CollageFrameShader.fsh).
cv::Mat collageImage(int number);
cv::Mat collageMask(int number);
// The mask of no collage: the edited picture everywhere, unmoved, no border.
cv::Mat emptyCollageMask();

// The corner logo, twice as wide as high.
cv::Mat collageLogo();

}  // namespace FramesDrawing
