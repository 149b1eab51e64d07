#include "common/QBKit/painting/QBBrush.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/painting/QBPainterStrip.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// A brush whose every element is value(i, j) for its offset from the centre.
std::shared_ptr<QBBrush> brushFromOffsets(int radius, const std::function<double(int, int)>& value)
{
    const int r = std::max(radius, 0);
    cv::Mat_<float> matrix(2 * r + 1, 2 * r + 1);
    for (int row = 0; row < matrix.rows; ++row)
        for (int column = 0; column < matrix.cols; ++column)
            matrix(row, column) = static_cast<float>(value(row - r, column - r));
    return std::make_shared<QBBrush>(matrix);
}

}  // namespace

QBBrush::QBBrush(const cv::Mat_<float>& brush) : brush_(brush.clone())
{
    if (brush_.empty() || brush_.rows != brush_.cols)
        QBRaiseInternalInconsistency("A brush must be a square matrix, got %d x %d", brush_.cols, brush_.rows);
    size_ = {static_cast<double>(brush_.cols), static_cast<double>(brush_.rows)};
}

std::shared_ptr<QBBrush> QBBrush::solidBrushWithRadius(int radius, double intensity)
{
    return brushFromOffsets(radius, [=](int i, int j) { return i * i + j * j <= radius * radius ? intensity : 0.0; });
}

std::shared_ptr<QBBrush> QBBrush::gaussianBrushWithRadius(int radius, double sigma, double intensity)
{
    const double s = sigma > 0 ? sigma : 1e-6;
    return brushFromOffsets(radius, [=](int i, int j) { return std::exp(-(i * i + j * j) / (2 * s * s)) * intensity; });
}

std::shared_ptr<QBBrush> QBBrush::linearBrushWithRadius(int radius, double intensity)
{
    return brushFromOffsets(radius, [=](int i, int j) {
        const double d = std::hypot(i, j);
        return radius > 0 ? std::max(1 - d / radius, 0.0) * intensity : intensity;
    });
}

std::shared_ptr<QBBrush> QBBrush::smoothstepBrushWithRadius(int radius, double edge, double intensity)
{
    return brushFromOffsets(radius, [=](int i, int j) {
        const double d = std::hypot(i, j);
        // Edge equal to the radius is a hard disc.
        const double f = edge == radius ? (d <= radius ? 1.0 : 0.0) : std::clamp((d - radius) / (edge - radius), 0.0, 1.0);
        return f * f * (3 - 2 * f) * intensity;
    });
}

namespace {

// The band across a stroke at distance x (in brush-circle radii): 1 out to
// 2 - reach, a smoothstep through 0.5 at 1, 0 from the reach on.
double footprintBand(double x)
{
    const double inner = 2 - kQBBrushReach;
    const double f = std::clamp((kQBBrushReach - std::abs(x)) / (kQBBrushReach - inner), 0.0, 1.0);
    return f * f * (3 - 2 * f);
}

double footprintBandSlope(double x)
{
    const double inner = 2 - kQBBrushReach;
    if (x <= inner || x >= kQBBrushReach)
        return 0;
    const double f = (kQBBrushReach - x) / (kQBBrushReach - inner);
    return -6 * f * (1 - f) / (kQBBrushReach - inner);
}

// The round profile whose line sums are the band (the inverse Abel
// transform), at distance r: -1/pi times the integral over t of
// band'(sqrt(r^2 + t^2)) / sqrt(r^2 + t^2).
double roundProfileOfBand(double r)
{
    const double reach = std::sqrt(std::max(kQBBrushReach * kQBBrushReach - r * r, 0.0));
    constexpr int kSteps = 400;
    const double dt = reach / kSteps;
    double sum = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double t = (k + 0.5) * dt;
        const double x = std::hypot(r, t);
        sum += footprintBandSlope(x) / x * dt;
    }
    return -sum / 3.14159265358979323846;
}

}  // namespace

std::shared_ptr<QBBrush> QBBrush::footprintBrushWithRadius(int radius, double intensity)
{
    const int r = std::max(radius, 1);
    // Distances in brush-circle radii.
    const double perElement = kQBBrushReach / r;
    constexpr double kBandShare = 0.1;
    std::vector<double> profile(static_cast<size_t>(2 * r * r + 1) + 1, 0.0);
    const double centre = roundProfileOfBand(0);
    const auto stamp = [&](int squaredDistance) {
        double& value = profile[static_cast<size_t>(squaredDistance)];
        if (value == 0) {
            const double d = std::sqrt(static_cast<double>(squaredDistance)) * perElement;
            value = (1 - kBandShare) * roundProfileOfBand(d) / centre + kBandShare * footprintBand(d) + 1e-12;
        }
        return value;
    };
    cv::Mat_<float> matrix(2 * r + 1, 2 * r + 1);
    double largest = 0;
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
            largest = std::max(largest, stamp(i * i + j * j));
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
            matrix(i + r, j + r) = static_cast<float>(stamp(i * i + j * j) / largest * intensity);
    // The middle row, which long segments draw along their path, is the band,
    // meeting the stamp at its centre.
    const double middle = stamp(0) / largest;
    for (int j = -r; j <= r; ++j)
        matrix(r, j + r) = static_cast<float>(footprintBand(j * perElement) * middle * intensity);
    return std::make_shared<QBBrush>(matrix);
}
