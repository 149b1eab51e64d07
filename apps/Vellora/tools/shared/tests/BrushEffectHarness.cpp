/*
 * Test helpers for brush effect programs. They load demo pictures as RGBA, build masks either as
 * painted ellipses or by replaying finger paths through the kit's QBPainter, and render a shader
 * over textures into an RGBA matrix. They then measure the result with greyscale, gradient and Lab
 * statistics. Rendered images can be written out as PNGs when VELLORA_BRUSH_PREVIEW_DIR is set.
 */
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace BrushEffectHarness {

cv::Mat demoPicture(const std::string& name)
{
    // imread returns an empty matrix for a missing or unreadable file. The conversion is then
    // skipped and the empty matrix is returned.
    const cv::Mat bgr = cv::imread((QBTestResourceDirectory() / "demo" / name).string(), cv::IMREAD_COLOR);
    cv::Mat rgba;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

std::shared_ptr<QBTexture> portrait()
{
    const cv::Mat rgba = demoPicture("astronaut.png");
    // If the picture cannot be loaded, callers get nullptr.
    return rgba.empty() ? nullptr : texture(rgba);
}

std::shared_ptr<QBTexture> texture(const cv::Mat& rgba)
{
    return QBCachedTexture::createWithMat(rgba);
}

cv::Mat paintedMask(cv::Size size, const cv::RotatedRect& region, cv::Scalar channels, double softness)
{
    cv::Mat mask(size, CV_8UC4, cv::Scalar::all(0));
    // The ellipse is filled with channels * 255, antialiased. For example, channels (1, 0, 0, 0)
    // paint only the first channel at 255.
    cv::ellipse(mask, region, channels * 255, cv::FILLED, cv::LINE_AA);
    if (softness > 0)
        cv::GaussianBlur(mask, mask, {0, 0}, softness);
    return mask;
}

std::shared_ptr<QBTexture> brushedMask(cv::Size size, const std::vector<FingerPath>& paths, double diameter,
    const std::array<float, 4>& intensity, double maxValue, int passes)
{
    const QBSize pixels {static_cast<double>(size.width), static_cast<double>(size.height)};
    auto mask = QBCachedTexture::createAndAllocate(pixels, QBTexturePrecisionByte);
    // The brush the tools make (radius 100 texels at scale 1).
    const auto brush = QBBrush::footprintBrushWithRadius(100, 1);
    QBPainter painter(pixels, nullptr, 0.3, *brush, *brush, diameter, diameter, false, mask);
    painter.setPainterIntensity(intensity);
    painter.setMaxValue(maxValue);
    constexpr double kMotionStep = 4;
    for (int pass = 0; pass < passes; ++pass)
        for (const FingerPath& path : paths) {
            painter.startStrokeWithScale(1);
            cv::Point2d last = path.front();
            for (size_t i = 1; i < path.size(); ++i) {
                const cv::Point2d to = path[i];
                // Each segment is cut into substeps of at most 4 texels. A 10-texel segment gives
                // ceil(2.5) = 3 substeps of about 3.33 texels each.
                const int steps = std::max(1, static_cast<int>(std::ceil(cv::norm(to - last) / kMotionStep)));
                const cv::Point2d from = last;
                for (int k = 1; k <= steps; ++k) {
                    const cv::Point2d next = from + (to - from) * (static_cast<double>(k) / steps);
                    painter.paintFrom({last.x, last.y}, {next.x, next.y});
                    last = next;
                }
            }
            // A one-point path would paint nothing in the loop, so it gets a single dab in place.
            if (path.size() == 1)
                painter.paintFrom({last.x, last.y}, {last.x, last.y});
            painter.endStroke();
        }
    return mask;
}

std::vector<FingerPath> rowsOfStrokes(const cv::Rect& region, double diameter)
{
    std::vector<FingerPath> paths;
    // Rows are one diameter apart, from the top edge through the bottom edge; 1e-9 absorbs
    // rounding. For example, y 10, height 20 and diameter 8 give rows at 10, 18 and 26.
    for (double y = region.y; y <= region.y + region.height + 1e-9; y += diameter)
        paths.push_back({{static_cast<double>(region.x), y}, {static_cast<double>(region.x + region.width), y}});
    return paths;
}

cv::Mat render(const std::shared_ptr<QBTextureShader>& shader, const Textures& textures, cv::Size size,
    const std::function<void()>& uniforms)
{
    QBTextureDrawer drawer(QBSize {static_cast<double>(size.width), static_cast<double>(size.height)});
    QBTexturedRect rect(textures, shader);
    if (uniforms) {
        // glUniform calls act on the current program, so the shader is bound before the callback
        // sets its uniforms.
        glUseProgram(shader->program());
        uniforms();
    }
    drawer.beginDraw();
    rect.draw();
    drawer.endDraw();
    // clone() gives the caller a copy that is independent of the drawer, which goes away on
    // return.
    return drawer.texture()->matrix().clone();
}

void preview(const std::string& name, const cv::Mat& rgba)
{
    const char* directory = std::getenv("VELLORA_BRUSH_PREVIEW_DIR");
    // Without the variable set, nothing is written.
    if (!directory)
        return;
    cv::Mat bgra;
    // imwrite expects BGR(A) order.
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    cv::imwrite((std::filesystem::path(directory) / (name + ".png")).string(), bgra);
}

namespace {

cv::Mat grey(const cv::Mat& rgba)
{
    cv::Mat g, f;
    cv::cvtColor(rgba, g, cv::COLOR_RGBA2GRAY);
    // Grey values are scaled into 0 to 1 as floats.
    g.convertTo(f, CV_32F, 1.0 / 255);
    return f;
}

cv::Mat gradientMagnitude(const cv::Mat& rgba)
{
    const cv::Mat g = grey(rgba);
    cv::Mat dx, dy, magnitude;
    // The 3 x 3 Sobel of a ramp rising 1 per pixel is 8, so scaling by 0.125 makes the result the
    // per-pixel slope.
    cv::Sobel(g, dx, CV_32F, 1, 0, 3, 0.125);
    cv::Sobel(g, dy, CV_32F, 0, 1, 3, 0.125);
    cv::magnitude(dx, dy, magnitude);
    return magnitude;
}

}  // namespace

double fineDetail(const cv::Mat& rgba, const cv::Rect& region)
{
    const cv::Mat g = grey(rgba);
    cv::Mat blurred;
    cv::GaussianBlur(g, blurred, {0, 0}, 1.5);
    cv::Scalar mean, deviation;
    // The standard deviation of the grey image minus its blur at sigma 1.5 measures the fine
    // detail that the blur removes, inside `region`.
    cv::meanStdDev(cv::Mat(g - blurred)(region), mean, deviation);
    return deviation[0];
}

double meanGradient(const cv::Mat& rgba, const cv::Mat& pixels)
{
    // `pixels` is a mask: only its nonzero pixels are averaged.
    return cv::mean(gradientMagnitude(rgba), pixels)[0];
}

cv::Mat strongestEdges(const cv::Mat& rgba, const cv::Rect& region, double fraction)
{
    const cv::Mat magnitude = gradientMagnitude(rgba);
    cv::Mat inside = magnitude(region).clone().reshape(1, 1);
    cv::sort(inside, inside, cv::SORT_EVERY_ROW | cv::SORT_DESCENDING);
    // The threshold is the value at index fraction * (n - 1) in descending order. With 101 values
    // and fraction 0.1, that is index 10, the 11th largest. Ties at that value are all marked.
    const float threshold = inside.at<float>(0, static_cast<int>(fraction * (inside.cols - 1)));
    cv::Mat edges = cv::Mat::zeros(rgba.size(), CV_8U);
    edges(region).setTo(255, magnitude(region) >= threshold);
    return edges;
}

cv::Vec3d meanLab(const cv::Mat& rgba, const cv::Rect& region)
{
    cv::Mat rgb, lab;
    cv::cvtColor(rgba(region), rgb, cv::COLOR_RGBA2RGB);
    rgb.convertTo(rgb, CV_32F, 1.0 / 255);
    // Float input in 0 to 1 gives OpenCV's Lab with L in 0 to 100.
    cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
    const cv::Scalar mean = cv::mean(lab);
    return {mean[0], mean[1], mean[2]};
}

int largestDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& where)
{
    cv::Mat difference, colour;
    cv::absdiff(a, b, difference);
    cv::cvtColor(difference, colour, cv::COLOR_RGBA2RGB);
    // Reshaping gives one row per pixel with three columns. Reducing each row to its maximum keeps
    // the largest colour-channel difference and ignores alpha, so a difference of (3, 10, 2, 50)
    // counts as 10.
    cv::Mat largest = colour.reshape(1, static_cast<int>(colour.total()));
    cv::reduce(largest, largest, 1, cv::REDUCE_MAX);
    largest = largest.reshape(1, a.rows);
    double maximum = 0;
    // The maximum is taken only where `where` is nonzero, or over the whole picture when it is
    // empty.
    cv::minMaxLoc(largest, nullptr, &maximum, nullptr, nullptr, where.empty() ? cv::noArray() : where);
    return static_cast<int>(maximum);
}

cv::Rect inPicture(cv::Size size, double x, double y, double width, double height)
{
    // Fractions of the size become pixels, rounded. In a 200 x 100 picture, (0.25, 0.5, 0.5, 0.2)
    // gives the rect (50, 50, 100, 20).
    return cv::Rect(cvRound(x * size.width), cvRound(y * size.height), cvRound(width * size.width),
        cvRound(height * size.height));
}

}  // namespace BrushEffectHarness
