/*
 * Builds retouching test material and measures results: two demonstration portraits with their
 * skin, face and painted rectangles, a blemished copy made by darkening soft discs on a grid over
 * the skin and adding Gaussian noise, and measures comparing a retouched picture with a reference.
 * Most measures work on luma in levels (0..255 floats), often after a Gaussian blur with reflected
 * borders, restricted to skin rectangles or a pixel mask; colour difference is CIEDE2000 on
 * blurred Lab.
 */
#include "apps/Vellora/tools/shared/tests/RetouchFixture.h"

#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace RetouchFixture {

namespace {

// Rec. 601 luma in levels, as floats.
cv::Mat luma(const cv::Mat& rgba)
{
    cv::Mat f;
    // Floats keep the 0..255 level scale, so every luma measure reads in levels, not 0..1.
    rgba.convertTo(f, CV_32FC4);
    cv::Mat result;
    // The fourth weight of 0 drops alpha, leaving a one-channel float picture.
    cv::transform(f, result, cv::Matx14f(0.299f, 0.587f, 0.114f, 0));
    return result;
}

cv::Mat blurred(const cv::Mat& values, double sigma)
{
    cv::Mat result;
    // A size of {0, 0} lets OpenCV derive the kernel size from sigma.
    cv::GaussianBlur(values, result, {0, 0}, sigma, sigma, cv::BORDER_REFLECT);
    return result;
}

cv::Mat skinMask(cv::Size size, const std::vector<cv::Rect>& skin)
{
    cv::Mat mask = cv::Mat::zeros(size, CV_8U);
    // Overlapping rectangles just set the same pixels again.
    for (const cv::Rect& r : skin)
        mask(r).setTo(255);
    return mask;
}

cv::Mat lab(const cv::Mat& rgba)
{
    cv::Mat rgb, f, result;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    // Scaled to 0..1, the range OpenCV's float Lab conversion expects, which gives L in 0..100.
    rgb.convertTo(f, CV_32FC3, 1.0 / 255);
    cv::cvtColor(f, result, cv::COLOR_RGB2Lab);
    return result;
}

double smoothstep(double edge0, double edge1, double x)
{
    // edge1 must exceed edge0; with edges 2 and 4 at x 3, t is 0.5 and the result 0.5.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double ringMinusDisc(const cv::Mat& levels, const Blemish& b)
{
    double disc = 0, ring = 0;
    int discCount = 0, ringCount = 0;
    // The square reaches 5 pixels beyond the radius, the outer edge of the ring.
    const int reach = static_cast<int>(std::ceil(b.radius + 5));
    for (int y = -reach; y <= reach; ++y)
        for (int x = -reach; x <= reach; ++x) {
            const double d = std::hypot(x, y);
            const int px = cvRound(b.centre.x) + x, py = cvRound(b.centre.y) + y;
            const float v = levels.at<float>(py, px);
            // Disc is within the radius, ring from radius + 2 to radius + 5; the gap between
            // counts for neither and covers the soft edge withBlemishes gives a mark out to radius
            // + 1.
            if (d <= b.radius) {
                disc += v;
                ++discCount;
            } else if (d >= b.radius + 2 && d <= b.radius + 5) {
                ring += v;
                ++ringCount;
            }
        }
    // Positive when the disc is darker than its ring; the centre must lie at least radius + 5
    // pixels inside the picture.
    return ring / ringCount - disc / discCount;
}

}  // namespace

Portrait hopper()
{
    Portrait p;
    p.name = "hopper";
    p.clean = BrushEffectHarness::demoPicture("demo-photo-2.jpg");
    p.skin = {{173, 230, 44, 33}, {297, 230, 46, 33}, {215, 147, 110, 21}, {240, 297, 67, 23}};
    p.face = {150, 140, 220, 200};
    p.painted = {160, 145, 200, 180};
    return p;
}

Portrait astronaut()
{
    Portrait p;
    p.name = "astronaut";
    p.clean = BrushEffectHarness::demoPicture("astronaut.png");
    p.skin = {{194, 108, 18, 18}, {248, 110, 16, 16}, {216, 158, 24, 10}};
    p.face = {180, 50, 130, 150};
    p.painted = {185, 80, 85, 90};
    return p;
}

Marked withBlemishes(const Portrait& portrait, const MarksOptions& options)
{
    Marked marked;
    cv::RNG rng(options.seed);
    // The margin keeps each centre at least maxRadius + 5 inside its rectangle, the reach
    // ringMinusDisc reads.
    const double margin = options.maxRadius + 5;
    for (const cv::Rect& r : portrait.skin) {
        const double firstX = r.x + margin, lastX = r.x + r.width - margin;
        const double firstY = r.y + margin, lastY = r.y + r.height - margin;
        // Centres every 16 pixels; for a rectangle narrower than two margins, max keeps one row or
        // column and min pulls it back: width 16 and margin 9 give firstX x + 9, lastX x + 7, one
        // centre at x + 7.
        for (double y = firstY; y <= std::max(firstY, lastY); y += 16)
            for (double x = firstX; x <= std::max(firstX, lastX); x += 16) {
                Blemish b;
                b.centre = {std::min(x, lastX), std::min(y, lastY)};
                // Radius then depth are drawn per blemish in grid order, so a fixed seed gives the
                // same marks each run.
                b.radius = rng.uniform(options.minRadius, options.maxRadius);
                b.depth = rng.uniform(options.minDepth, options.maxDepth);
                marked.blemishes.push_back(b);
            }
    }
    cv::Mat picture;
    portrait.clean.convertTo(picture, CV_32FC4);
    for (const Blemish& b : marked.blemishes) {
        // Reach radius + 1 covers the whole smoothstep falloff.
        const int reach = static_cast<int>(std::ceil(b.radius + 1));
        for (int y = -reach; y <= reach; ++y)
            for (int x = -reach; x <= reach; ++x) {
                const double d = std::hypot(x, y);
                // Full depth up to radius - 1, none beyond radius + 1: depth 20, radius 3 at
                // distance 3 gives smoothstep 0.5 and amount 10.
                const double amount = b.depth * (1 - smoothstep(b.radius - 1, b.radius + 1, d));
                cv::Vec4f& p = picture.at<cv::Vec4f>(cvRound(b.centre.y) + y, cvRound(b.centre.x) + x);
                // Reddish brown: green and blue fall further than red.
                p[0] -= static_cast<float>(0.75 * amount);
                p[1] -= static_cast<float>(1.1 * amount);
                p[2] -= static_cast<float>(1.0 * amount);
            }
    }
    // Noise in three channels only, so alpha keeps its value; it is drawn from the same generator
    // after the blemishes.
    cv::Mat noise(picture.size(), CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, options.noise);
    std::vector<cv::Mat> channels, noiseChannels;
    cv::split(picture, channels);
    cv::split(noise, noiseChannels);
    for (int c = 0; c < 3; ++c)
        channels[c] += noiseChannels[c];
    cv::merge(channels, picture);
    // Conversion rounds and saturates to 0..255, clamping values pushed below zero or above 255.
    picture.convertTo(marked.picture, CV_8UC4);
    return marked;
}

double blemishContrast(const cv::Mat& rgba, const cv::Mat& reference, const std::vector<Blemish>& blemishes)
{
    const cv::Mat levels = luma(rgba), referenceLevels = luma(reference);
    double sum = 0;
    for (const Blemish& b : blemishes)
        sum += ringMinusDisc(levels, b) - ringMinusDisc(referenceLevels, b);
    // The mean over blemishes of picture contrast minus reference contrast; near 0 means the marks
    // are as visible as in the reference, and an empty list gives 0.
    return blemishes.empty() ? 0 : sum / static_cast<double>(blemishes.size());
}

double skinHighFrequency(const cv::Mat& rgba, const std::vector<cv::Rect>& skin)
{
    const cv::Mat levels = luma(rgba);
    // Luma minus its sigma-2 blur leaves the fine detail; the result is its root mean square over
    // skin pixels.
    const cv::Mat high = levels - blurred(levels, 2);
    const cv::Mat squared = high.mul(high);
    return std::sqrt(cv::mean(squared, skinMask(rgba.size(), skin))[0]);
}

double meanSkinDeltaE2000(const cv::Mat& a, const cv::Mat& b, const std::vector<cv::Rect>& skin)
{
    // Both are blurred with sigma 2 before Lab, so only differences wider than a few pixels count;
    // overlapping skin rectangles count their shared pixels twice.
    const cv::Mat labA = lab(blurred(a, 2)), labB = lab(blurred(b, 2));
    double sum = 0;
    int count = 0;
    for (const cv::Rect& r : skin)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                sum += deltaE2000(labA.at<cv::Vec3f>(y, x), labB.at<cv::Vec3f>(y, x));
                ++count;
            }
    return count ? sum / count : 0;
}

double largestBlotch(const cv::Mat& a, const cv::Mat& b, const std::vector<cv::Rect>& skin)
{
    // Luma difference after a sigma-4 blur; its maximum inside the skin mask is the strongest
    // broad shift.
    cv::Mat difference = cv::abs(blurred(luma(a), 4) - blurred(luma(b), 4));
    double largest = 0;
    cv::minMaxLoc(difference, nullptr, &largest, nullptr, nullptr, skinMask(a.size(), skin));
    return largest;
}

cv::Mat strongEdges(const cv::Mat& reference, const cv::Rect& region)
{
    const cv::Mat levels = luma(reference);
    cv::Mat dx, dy, magnitude;
    // Scale 0.125 undoes the 3 x 3 Sobel's gain: a ramp of one level per pixel gives 4 x 2 = 8
    // unscaled, 1 scaled.
    cv::Sobel(levels, dx, CV_32F, 1, 0, 3, 0.125);
    cv::Sobel(levels, dy, CV_32F, 0, 1, 3, 0.125);
    cv::magnitude(dx, dy, magnitude);
    cv::Mat inside = magnitude(region).clone().reshape(1, 1);
    cv::sort(inside, inside, cv::SORT_EVERY_ROW | cv::SORT_DESCENDING);
    // The threshold is the value 5% of the way down the sorted magnitudes: 100 pixels give index
    // 4, the fifth largest; ties with it are marked too.
    const float threshold = inside.at<float>(0, static_cast<int>(0.05 * (inside.cols - 1)));
    cv::Mat edges = cv::Mat::zeros(reference.size(), CV_8U);
    edges(region).setTo(255, magnitude(region) >= threshold);
    return edges;
}

cv::Mat besideEdges(const cv::Mat& edges)
{
    cv::Mat near, far;
    // Pixels beyond about 2 but within about 6 pixels of an edge pixel, the ellipses' radii.
    cv::dilate(edges, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    cv::dilate(edges, far, cv::getStructuringElement(cv::MORPH_ELLIPSE, {13, 13}));
    return far & ~near;
}

double meanGradientLevels(const cv::Mat& rgba, const cv::Mat& pixels)
{
    const cv::Mat levels = luma(rgba);
    cv::Mat dx, dy, magnitude;
    cv::Sobel(levels, dx, CV_32F, 1, 0, 3, 0.125);
    cv::Sobel(levels, dy, CV_32F, 0, 1, 3, 0.125);
    cv::magnitude(dx, dy, magnitude);
    // The same gradient as strongEdges, in levels per pixel, averaged over the mask's non-zero
    // pixels.
    return cv::mean(magnitude, pixels)[0];
}

double meanLumaShift(const cv::Mat& a, const cv::Mat& b, const cv::Mat& pixels)
{
    // Positive when a is brighter on average over the mask.
    return cv::mean(luma(a) - luma(b), pixels)[0];
}

int largestStepBeyondNeighbourhood(const cv::Mat& after, const cv::Mat& before)
{
    // Per channel, the 5 x 5 minimum and maximum of before bound after; the result is how far
    // after leaves those bounds: neighbours 100..120 and after 125 give 5.
    const cv::Mat kernel = cv::Mat::ones(5, 5, CV_8U);
    cv::Mat lowest, highest;
    cv::erode(before, lowest, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE);
    cv::dilate(before, highest, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE);
    cv::Mat below, above, beyond;
    cv::subtract(lowest, after, below);   // saturates at 0
    cv::subtract(after, highest, above);
    cv::max(below, above, beyond);
    cv::Mat colour;
    // Alpha is dropped so only colour channels count.
    cv::cvtColor(beyond, colour, cv::COLOR_RGBA2RGB);
    double largest = 0;
    cv::minMaxLoc(colour.reshape(1), nullptr, &largest);
    return static_cast<int>(largest);
}

double localContrast(const cv::Mat& rgba, const cv::Rect& region)
{
    const cv::Mat levels = luma(rgba);
    const cv::Mat high = levels - blurred(levels, 2);
    cv::Scalar mean, deviation;
    cv::meanStdDev(high(region), mean, deviation);
    // Root mean square of the fine detail: the square root of variance plus squared mean.
    return std::sqrt(deviation[0] * deviation[0] + mean[0] * mean[0]);
}

// CIEDE2000 between two L*a*b* colours, with all three weighting factors equal to 1.
double deltaE2000(const cv::Vec3d& lab1, const cv::Vec3d& lab2)
{
    constexpr double pi = 3.14159265358979323846;
    const auto degrees = [](double radians) { return radians * 180 / pi; };
    const auto radians = [](double degrees) { return degrees * pi / 180; };
    const double c1 = std::hypot(lab1[1], lab1[2]), c2 = std::hypot(lab2[1], lab2[2]);
    const double cMean = (c1 + c2) / 2;
    const double c7 = std::pow(cMean, 7);
    const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * lab1[1], a2 = (1 + g) * lab2[1];
    const double cp1 = std::hypot(a1, lab1[2]), cp2 = std::hypot(a2, lab2[2]);
    const auto hue = [&](double b, double a) {
        // Achromatic colours get hue 0.
        if (a == 0 && b == 0)
            return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double hp1 = hue(lab1[2], a1), hp2 = hue(lab2[2], a2);
    const double dL = lab2[0] - lab1[0], dC = cp2 - cp1;
    double dh = 0;
    // When either chroma is zero, the hue difference stays 0.
    if (cp1 * cp2 != 0) {
        dh = hp2 - hp1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double lMean = (lab1[0] + lab2[0]) / 2, cpMean = (cp1 + cp2) / 2;
    double hMean = hp1 + hp2;
    // Mean hue across the wrap: 350 and 10 differ by more than 180 and sum to 360, giving 0; when
    // a chroma is zero it stays the plain sum.
    if (cp1 * cp2 != 0) {
        if (std::abs(hp1 - hp2) <= 180)
            hMean = (hp1 + hp2) / 2;
        else
            hMean = hp1 + hp2 < 360 ? (hp1 + hp2 + 360) / 2 : (hp1 + hp2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean))
        + 0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cp7 = std::pow(cpMean, 7);
    const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
    const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    const double l = dL / sl, c = dC / sc, h = dH / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace RetouchFixture
