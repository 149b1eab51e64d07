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
    // The brush the tools paint with. Across a stroke it lays an even band:
    // flat in the middle, falling smoothly through half strength at the
    // circle the user sees (radius / kQBBrushReach: the painter spans the
    // matrix over kQBBrushReach brush diameters) to nothing at `radius`, the
    // fall symmetric about the circle so that strokes one diameter apart add
    // up to an even coat.
    //
    // A stroke is laid two ways (QBPainterStrip): short segments (a finger's
    // motion events) as whole stamps one after another, long ones as the
    // matrix's middle row drawn along the path. Stamps in a row add up to the
    // matrix summed along its columns, so the matrix is the round profile
    // whose column sums make the band (mostly: a tenth of it is the band's
    // own round profile, which fills the stamp's middle so that a tap is a
    // dot, not a ring); its middle row is the band itself.
    static std::shared_ptr<QBBrush> footprintBrushWithRadius(int radius, double intensity);

    const cv::Mat_<float>& brush() const { return brush_; }
    QBSize size() const { return size_; }

private:
    cv::Mat_<float> brush_;
    QBSize size_;
};
