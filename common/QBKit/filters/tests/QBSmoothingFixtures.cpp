/*
 * Builds synthetic test pictures (noisy RGBA bytes from clean float RGB, steps, smooth shading)
 * and measures what a smoothing filter made of them. Clean pictures are CV_32FC3 in 0..1 and
 * filter outputs are 8-bit RGBA, so greyLevels and colours bring outputs back to floats in 0..1
 * for comparison with the clean input. measureStep reduces a step to its two levels, per-row
 * crossing positions and a mean column profile. falseEdges, fineDetail, meanGradient and
 * strongestEdges all work on Sobel gradient magnitudes or blur residuals of grey levels.
 */
#include "common/QBKit/filters/tests/QBSmoothingFixtures.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace QBSmoothingFixtures {

cv::Mat noisy(const cv::Mat& clean, double noise, uint64_t seed, int alpha)
{
    // noise is a standard deviation in 0..1 units, the same for all three channels, drawn from a
    // generator seeded with seed so each seed always gives the same field.
    cv::Mat noiseField(clean.size(), CV_32FC3);
    cv::RNG(seed).fill(noiseField, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(noise));
    cv::Mat bytes;
    // Scaling by 255 with saturation rounds and clips: 0.3 plus a noise sample of 0.02 becomes
    // 81.6, stored as 82, and values pushed below 0 or above 1 become 0 or 255.
    cv::Mat(clean + noiseField).convertTo(bytes, CV_8UC3, 255.0);
    cv::Mat rgba;
    cv::cvtColor(bytes, rgba, cv::COLOR_RGB2RGBA);
    cv::Mat alphaPlane(rgba.size(), CV_8UC1, cv::Scalar(alpha));
    cv::insertChannel(alphaPlane, rgba, 3);
    return rgba;
}

cv::Mat step(cv::Size size, int boundary, double low, double high)
{
    cv::Mat grey(size, CV_32FC3, cv::Scalar::all(low));
    // Columns from boundary to the right edge take high, so boundary 128 in a 256-wide picture
    // gives two equal halves.
    grey.colRange(boundary, size.width).setTo(cv::Scalar::all(high));
    return grey;
}

cv::Mat shading(cv::Size size, uint64_t seed)
{
    // Brightness from a coarse random grid, enlarged with cubic interpolation
    // (smooth, with gradients up to about 0.03 per pixel), in a skin tone.
    cv::Mat grid(std::max(2, size.height / 16), std::max(2, size.width / 16), CV_32FC1);
    cv::RNG(seed).fill(grid, cv::RNG::UNIFORM, 0.35, 0.75);
    cv::Mat brightness;
    cv::resize(grid, brightness, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat picture;
    // The channels are fixed multiples of one brightness, so brightness 0.5 gives (0.55, 0.425,
    // 0.375).
    cv::merge(std::vector<cv::Mat> {brightness * 1.1, brightness * 0.85, brightness * 0.75}, picture);
    return picture;
}

cv::Mat greyLevels(const cv::Mat& rgba)
{
    cv::Mat channels[4];
    cv::split(rgba, channels);
    cv::Mat sum(rgba.size(), CV_32FC1, cv::Scalar(0));
    for (int c = 0; c < 3; ++c)
        cv::add(sum, channels[c], sum, cv::noArray(), CV_32F);
    // Dividing by 765 maps white to 1 and pure red (255, 0, 0) to 1/3.
    return sum / (3.0 * 255.0);
}

cv::Mat colours(const cv::Mat& rgba)
{
    cv::Mat rgb, result;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    rgb.convertTo(result, CV_32FC3, 1.0 / 255.0);
    return result;
}

double noiseInside(const cv::Mat& rgba, const cv::Rect& region)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(rgba(region), mean, deviation);
    // The deviations are in byte units and only the first three channels count, so alpha does not
    // enter the figure.
    return (deviation[0] + deviation[1] + deviation[2]) / (3.0 * 255.0);
}

double colourDistance(const cv::Mat& rgba, const cv::Rect& a, const cv::Rect& b)
{
    const cv::Scalar difference = (cv::mean(rgba(a)) - cv::mean(rgba(b))) / 255.0;
    return std::sqrt(difference[0] * difference[0] + difference[1] * difference[1] + difference[2] * difference[2]);
}

StepMeasurement measureStep(const cv::Mat& grey, double boundary, int margin)
{
    StepMeasurement m;
    const int width = grey.cols, height = grey.rows;
    // The level windows stop margin columns short of the boundary: boundary 64 with margin 6 gives
    // low columns 6..57 and high columns from 70; boundary 50.5 gives 6..43 and from 57.
    const int lowEnd = static_cast<int>(std::floor(boundary)) - margin;
    const int highStart = static_cast<int>(std::ceil(boundary)) + margin;
    const cv::Range rows(margin, height - margin);
    m.low = cv::mean(grey(rows, cv::Range(margin, lowEnd)))[0];
    m.high = cv::mean(grey(rows, cv::Range(highStart, width - margin)))[0];
    m.contrast = m.high - m.low;
    const double middle = 0.5 * (m.low + m.high);

    // Per row: the crossing of the middle level nearest the expected boundary,
    // interpolated between pixel centres (x + 0.5).
    for (int y = rows.start; y < rows.end; ++y) {
        const float* row = grey.ptr<float>(y);
        double nearest = std::numeric_limits<double>::infinity();
        for (int x = 1; x < width; ++x) {
            const double a = row[x - 1], b = row[x];
            // Skips pairs lying strictly on one side of the middle level, and equal pairs, whose
            // division would be by zero; a pair touching the middle exactly still counts.
            if ((a - middle) * (b - middle) > 0 || a == b)
                continue;
            // Pixel x-1 has its centre at x-0.5: with a = 0.3, b = 0.7 and middle 0.5 the crossing
            // is x, the edge between the two pixels.
            const double crossing = x - 0.5 + (middle - a) / (b - a);
            if (std::abs(crossing - boundary) < std::abs(nearest - boundary))
                nearest = crossing;
        }
        // A row without any crossing keeps nearest at infinity, which makes the worst error
        // infinite.
        m.worstPositionError = std::max(m.worstPositionError, std::abs(nearest - boundary));
    }

    // The mean profile across the step shows halos and bleeding that the
    // noise of single rows would hide.
    cv::Mat profile;
    // Averages each column over the same rows as the levels, giving one CV_64F row of width
    // values.
    cv::reduce(grey(rows, cv::Range::all()), profile, 0, cv::REDUCE_AVG, CV_64F);
    for (int x = 0; x < width; ++x) {
        const double value = profile.at<double>(0, x);
        // Both start at zero, so a profile that never leaves its levels reports zero, never a
        // negative value.
        m.overshoot = std::max(m.overshoot, value - m.high);
        m.undershoot = std::max(m.undershoot, m.low - value);
        // With levels 0.3 and 0.7 this counts columns strictly between 0.34 and 0.66.
        if (value > m.low + 0.1 * m.contrast && value < m.high - 0.1 * m.contrast)
            ++m.transitionColumns;
        const double centre = x + 0.5;
        // Columns whose centre lies within two pixels of the boundary are excused; all others, the
        // margins included, are held to the level of their side.
        if (std::abs(centre - boundary) >= 2.0)
            m.worstSideDeviation
                = std::max(m.worstSideDeviation, std::abs(value - (centre < boundary ? m.low : m.high)));
    }
    return m;
}

namespace {

// kernel is Sobel's aperture: 1 takes plain central differences without cross smoothing, 3 the
// usual 3x3 operator.
cv::Mat gradientMagnitude(const cv::Mat& grey, int kernel)
{
    cv::Mat x, y, magnitude;
    cv::Sobel(grey, x, CV_32F, 1, 0, kernel);
    cv::Sobel(grey, y, CV_32F, 0, 1, kernel);
    cv::magnitude(x, y, magnitude);
    return magnitude;
}

}  // namespace

FalseEdges falseEdges(const cv::Mat& smoothedRGBA, const cv::Mat& cleanRGB, int margin)
{
    cv::Mat cleanChannels[3];
    cv::split(cleanRGB, cleanChannels);
    // The clean picture must have the smoothed one's size, since both gradients are cut with the
    // same rectangle.
    const cv::Mat cleanGrey = (cleanChannels[0] + cleanChannels[1] + cleanChannels[2]) / 3.0;
    const cv::Rect inside(margin, margin, cleanRGB.cols - 2 * margin, cleanRGB.rows - 2 * margin);
    // Positive where the smoothed picture is steeper than the clean one and negative where it is
    // flatter, so only added gradients raise the figures.
    cv::Mat excess = (gradientMagnitude(greyLevels(smoothedRGBA), 1) - gradientMagnitude(cleanGrey, 1))(inside);
    cv::Mat sorted = excess.clone().reshape(1, 1);
    cv::sort(sorted, sorted, cv::SORT_ASCENDING);
    FalseEdges result;
    // An integer index into the ascending values: a 112 by 112 inside gives 12544 values and index
    // 12418.
    result.typical = sorted.at<float>(0, sorted.cols * 99 / 100);
    result.worst = sorted.at<float>(0, sorted.cols - 1);
    return result;
}

double fineDetail(const cv::Mat& rgba, const cv::Rect& region)
{
    const cv::Mat grey = greyLevels(rgba);
    cv::Mat blurred;
    // The whole picture is blurred before the region is cut, so the region's border pixels blur
    // with their real neighbours.
    cv::GaussianBlur(grey, blurred, cv::Size(0, 0), 1.5);
    cv::Scalar mean, deviation;
    cv::meanStdDev(cv::Mat(grey - blurred)(region), mean, deviation);
    return deviation[0];
}

double meanGradient(const cv::Mat& rgba, const cv::Mat& mask)
{
    return cv::mean(gradientMagnitude(greyLevels(rgba), 3), mask)[0];
}

cv::Mat strongestEdges(const cv::Mat& rgba, const cv::Rect& region, double fraction)
{
    const cv::Mat magnitude = gradientMagnitude(greyLevels(rgba), 3);
    cv::Mat sorted = magnitude(region).clone().reshape(1, 1);
    cv::sort(sorted, sorted, cv::SORT_DESCENDING);
    // With 10000 pixels and fraction 0.05 the threshold is the 501st largest magnitude; fraction
    // must stay below 1 for that index to exist.
    const float threshold = sorted.at<float>(0, static_cast<int>(sorted.cols * fraction));
    cv::Mat mask(rgba.size(), CV_8UC1, cv::Scalar(0));
    // The strict comparison leaves out pixels equal to the threshold, so at most that many pixels
    // are set to 255; outside the region the mask stays 0.
    cv::Mat(magnitude(region) > threshold).copyTo(mask(region));
    return mask;
}

}  // namespace QBSmoothingFixtures
