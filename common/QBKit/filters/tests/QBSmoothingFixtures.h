#pragma once
// Pictures with known content for judging smoothing filters, and the
// measurements taken on what the filters make of them. Values are texel
// values in 0..1; clean pictures are CV_32FC3 (R G B), the pictures given to
// the filters RGBA bytes as textures hold them.
#include <opencv2/core.hpp>

#include <cstdint>

namespace QBSmoothingFixtures {

// A clean picture with Gaussian noise of `noise` added to each colour channel
// independently, as RGBA bytes (opaque unless `alpha` says otherwise).
cv::Mat noisy(const cv::Mat& clean, double noise, uint64_t seed, int alpha = 255);

// Grey `low` left of column `boundary`, `high` from it on.
cv::Mat step(cv::Size size, int boundary, double low, double high);
// Soft shading of a skin tone: a few bright and dark areas tens of pixels
// across, running smoothly into each other, with no edge anywhere.
cv::Mat shading(cv::Size size, uint64_t seed);

// Mean of the colour channels of RGBA bytes, CV_32FC1 in 0..1.
cv::Mat greyLevels(const cv::Mat& rgba);
// RGBA bytes as CV_32FC3 colours in 0..1.
cv::Mat colours(const cv::Mat& rgba);
// Standard deviation inside the rectangle, averaged over the colour channels.
double noiseInside(const cv::Mat& rgba, const cv::Rect& region);
// RGB distance between the mean colours of two rectangles.
double colourDistance(const cv::Mat& rgba, const cv::Rect& a, const cv::Rect& b);

// What became of a step between columns: `grey` holds one step, low on the
// left, whose boundary should lie at x = `boundary` (pixel edges at integers).
// Columns closer than `margin` to the boundary or the picture's sides do not
// count towards the levels.
struct StepMeasurement {
    double low = 0, high = 0;          // mean levels of the two sides
    double contrast = 0;               // high - low
    double worstPositionError = 0;     // largest |crossing - boundary| over the rows
    double overshoot = 0;              // how far the mean profile rises above `high`
    double undershoot = 0;             // how far it sinks below `low`
    int transitionColumns = 0;         // columns of the mean profile between 10% and 90% of the step
    double worstSideDeviation = 0;     // largest |profile - level| two or more columns from the boundary
};
StepMeasurement measureStep(const cv::Mat& grey, double boundary, int margin);

// Gradients in a smoothed picture that the clean picture does not have: the
// steps of flat patches where there should be soft shading. Both pictures
// are compared as grey levels at the same size, away from a margin.
struct FalseEdges {
    double typical = 0;  // 99th percentile of the excess gradient magnitude
    double worst = 0;    // its largest value
};
FalseEdges falseEdges(const cv::Mat& smoothedRGBA, const cv::Mat& cleanRGB, int margin);

// Detail at the scale of a few pixels (the picture minus its Gaussian blur
// with a sigma of 1.5 pixels), as the standard deviation in a rectangle.
double fineDetail(const cv::Mat& rgba, const cv::Rect& region);
// Mean gradient magnitude of the picture over the pixels of a mask.
double meanGradient(const cv::Mat& rgba, const cv::Mat& mask);
// The pixels of a rectangle whose gradient magnitude is in its top `fraction`.
cv::Mat strongestEdges(const cv::Mat& rgba, const cv::Rect& region, double fraction);

}  // namespace QBSmoothingFixtures
