#pragma once
// A small stage for the brush tools' effect programs without the tools: the
// demonstration portrait, the session's smoothed copies of it, a painted mask
// and one full-picture draw of a program into a new texture, as a tool's
// effect rectangle draws into the canvas's content texture. Pictures are RGBA
// bytes as the textures hold them; measurements are in 0..1 unless named.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBTexture.h"

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QBTextureShader;

namespace BrushEffectHarness {

using Textures = std::map<std::string, std::shared_ptr<QBTexture>>;

// A demonstration picture (resources/demo/<name>) as RGBA bytes; empty when missing.
cv::Mat demoPicture(const std::string& name);
// The 512 x 512 demonstration portrait as a byte texture; null when missing.
std::shared_ptr<QBTexture> portrait();
// RGBA bytes as a byte texture.
std::shared_ptr<QBTexture> texture(const cv::Mat& rgba);

// A mask as the painter leaves it: channel values in 0..1 (bytes 0..255) of
// soft-edged ellipses. `channels` says which mask channels the stroke sets.
cv::Mat paintedMask(cv::Size size, const cv::RotatedRect& region, cv::Scalar channels, double softness);

// One finger stroke: the points a finger passes through, in picture pixels.
using FingerPath = std::vector<cv::Point2d>;
// A mask as the brush tools paint it: the tools' brush through the painter,
// each path followed `passes` times in finger-sized steps (4 pixels, as
// motion events come) with brush diameter `diameter` (the circle the user
// sees), the given intensity and the maximum painter value. A byte texture
// the size of the picture, the mask values in its colour channels.
std::shared_ptr<QBTexture> brushedMask(cv::Size size, const std::vector<FingerPath>& paths, double diameter,
    const std::array<float, 4>& intensity, double maxValue, int passes);
// Horizontal paths across `region`, one circle apart, the first and last on
// its top and bottom rows.
std::vector<FingerPath> rowsOfStrokes(const cv::Rect& region, double diameter);

// Draws the whole picture through `shader` with the given samplers into a new
// byte texture of `size`; `uniforms` runs with the program current first.
cv::Mat render(const std::shared_ptr<QBTextureShader>& shader, const Textures& textures, cv::Size size,
    const std::function<void()>& uniforms = {});

// Writes RGBA bytes as a PNG into $VELLORA_BRUSH_PREVIEW_DIR when set (for
// looking at the results while working on the programs).
void preview(const std::string& name, const cv::Mat& rgba);

// Measurements.
// Detail at a few pixels' scale: the standard deviation of the grey picture
// minus its Gaussian blur (sigma 1.5 px) inside a rectangle.
double fineDetail(const cv::Mat& rgba, const cv::Rect& region);
// Mean gradient magnitude (grey, 0..1 per pixel) over the mask's pixels.
double meanGradient(const cv::Mat& rgba, const cv::Mat& pixels);
// The pixels of a rectangle whose gradient is among its strongest `fraction`.
cv::Mat strongestEdges(const cv::Mat& rgba, const cv::Rect& region, double fraction);
// CIE L*a*b* mean of a rectangle (L 0..100).
cv::Vec3d meanLab(const cv::Mat& rgba, const cv::Rect& region);
// Largest per-channel byte difference over the pixels where `where` is set
// (all pixels for an empty `where`), colour channels only.
int largestDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& where = {});
// A rectangle given in fractions of the picture's size.
cv::Rect inPicture(cv::Size size, double x, double y, double width, double height);

}  // namespace BrushEffectHarness
