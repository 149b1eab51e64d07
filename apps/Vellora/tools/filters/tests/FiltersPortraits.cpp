/*
 * Loads the two demonstration portraits and measures a look on them: the area-weighted mean colour
 * of a set of skin patches as HSV hue and saturation, a hue test for plausible skin, and the share
 * of a face region's pixels that a look pushes to a clipped channel. portraits() holds its vector
 * in a function-local static, so the JPEGs are decoded on the first call only and every later call
 * returns the same vector. skinHue, plausibleSkin and newlyClippedFraction depend only on their
 * arguments; they read pixels as RGBA bytes and expect every rectangle to lie inside the picture.
 */
#include "apps/Vellora/tools/filters/tests/FiltersPortraits.h"

#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace FiltersPortraits {

namespace {

// Returns an empty Mat when the resource has no path or fails to decode, so callers test emptiness
// instead of catching an error. imread gives BGR, and the conversion to RGBA sets alpha to 255,
// which matches the channel order the textures use.
cv::Mat loadRGBA(const std::string& name)
{
    const auto path = QBResources::pathForResource(name, "jpg");
    const cv::Mat bgr = path ? cv::imread(path->string(), cv::IMREAD_COLOR) : cv::Mat();
    cv::Mat rgba;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

}  // namespace

const std::vector<Portrait>& portraits()
{
    // The face and skin rectangles are in pixel coordinates of the full-size photos. A missing
    // photo leaves rgba empty, and the tests assert on that before they index into it.
    static const std::vector<Portrait> all {
        {"astronaut", loadRGBA("demo/demo-photo-1"), cv::Rect(180, 80, 95, 105),
            {cv::Rect(188, 128, 26, 20), cv::Rect(240, 128, 24, 20), cv::Rect(205, 92, 40, 14)}},
        {"admiral", loadRGBA("demo/demo-photo-2"), cv::Rect(170, 175, 180, 160),
            {cv::Rect(190, 250, 34, 30), cv::Rect(300, 250, 30, 30), cv::Rect(240, 295, 40, 20)}},
    };
    return all;
}

Hue skinHue(const cv::Mat& rgba, const std::vector<cv::Rect>& patches)
{
    // Each patch's mean is weighted by its area, so a large forehead patch counts more than a
    // small cheek patch.
    cv::Scalar sum(0, 0, 0, 0);
    double count = 0;
    for (const auto& patch : patches) {
        const cv::Scalar mean = cv::mean(rgba(patch));
        sum += mean * patch.area();
        count += patch.area();
    }
    // With no patches, count stays 0 and the divisor is clamped to 1, so the mean is black and the
    // result is hue 0 with saturation 0.
    const cv::Scalar mean = sum / std::max(count, 1.0);
    const double r = mean[0] / 255, g = mean[1] / 255, b = mean[2] / 255;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    Hue hue;
    hue.saturation = high > 0 ? (high - low) / high : 0;
    // A grey mean has no hue, so it returns with degrees left at 0.
    if (high - low < 1e-9)
        return hue;
    double h = 0;
    if (high == r)
        h = 60 * std::fmod((g - b) / (high - low), 6);
    else if (high == g)
        h = 60 * ((b - r) / (high - low) + 2);
    else
        h = 60 * ((r - g) / (high - low) + 4);
    hue.degrees = h < 0 ? h + 360 : h;
    return hue;
}

bool plausibleSkin(const Hue& hue)
{
    // Below 0.08 saturation any hue passes, so toned black-and-white papers are not rejected for
    // their tint.
    if (hue.saturation < 0.08)
        return true;
    // Red wraps around 0 degrees, so both ends count: 55 and below, or 340 and above.
    return hue.degrees <= 55 || hue.degrees >= 340;
}

double newlyClippedFraction(const cv::Mat& before, const cv::Mat& after, const cv::Rect& region)
{
    int clipped = 0;
    for (int y = region.y; y < region.br().y; ++y)
        for (int x = region.x; x < region.br().x; ++x) {
            const cv::Vec4b a = before.at<cv::Vec4b>(y, x), b = after.at<cv::Vec4b>(y, x);
            // A pixel counts as clipped when any of R, G or B is at 0 or 255. Alpha is not looked
            // at.
            auto isClipped = [](const cv::Vec4b& p) {
                for (int c = 0; c < 3; ++c)
                    if (p[c] == 0 || p[c] == 255)
                        return true;
                return false;
            };
            if (isClipped(b) && !isClipped(a))
                ++clipped;
        }
    // The maximum with 1 keeps an empty region from dividing by zero; such a region yields 0.
    return static_cast<double>(clipped) / std::max(region.area(), 1);
}

}  // namespace FiltersPortraits
