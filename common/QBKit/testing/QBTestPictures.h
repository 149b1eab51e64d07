#pragma once
// Picture files made by the tests themselves.
#include <opencv2/core.hpp>

#include <vector>

namespace QBTestPictures {

// An upright RGB picture whose quadrants and a corner marker tell every turn
// and mirror apart (large flat areas, so JPEG barely changes it).
cv::Mat orientationChart(int width, int height);

// The stored pixels that a viewer honouring EXIF orientation `exif` (1..8)
// shows as `upright`.
cv::Mat storedForEXIF(const cv::Mat& upright, int exif);

// JPEG of RGB pixels at quality 100 (4:4:4), with an EXIF orientation tag
// when exif is 1..8.
std::vector<unsigned char> jpeg(const cv::Mat& rgb, int exif = 0);
// PNG of pixels in R G B (A) order, any depth OpenCV can write.
std::vector<unsigned char> png(const cv::Mat& pixels);

}  // namespace QBTestPictures
