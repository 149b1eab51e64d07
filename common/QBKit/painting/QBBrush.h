#pragma once
// A brush: a square matrix of weights, (2 radius + 1) elements a side, whose
// element (row i, column j) belongs to the offset (i - radius, j - radius)
// from the centre. The painter uploads it once as a texture and keeps no
// reference to it.
#include "common/QBKit/base/QBGeometry.h"

#include <opencv2/core.hpp>

#include <memory>

class QBBrush {
public:
    // Wraps a square single-channel float matrix (copied).
    explicit QBBrush(const cv::Mat_<float>& brush);

    static std::shared_ptr<QBBrush> solidBrushWithRadius(int radius, double intensity);
    static std::shared_ptr<QBBrush> gaussianBrushWithRadius(int radius, double sigma, double intensity);
    static std::shared_ptr<QBBrush> linearBrushWithRadius(int radius, double intensity);
    // 1 inside `edge`, falling smoothly to 0 at `radius`.
    static std::shared_ptr<QBBrush> smoothstepBrushWithRadius(int radius, double edge, double intensity);

    const cv::Mat_<float>& brush() const { return brush_; }
    QBSize size() const { return size_; }

private:
    cv::Mat_<float> brush_;
    QBSize size_;
};
