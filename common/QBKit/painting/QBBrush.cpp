#include "common/QBKit/painting/QBBrush.h"

#include "common/QBKit/base/QBInternalInconsistency.h"

#include <algorithm>
#include <cmath>
#include <functional>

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
