#pragma once
// The tool's picture as CPU texels, kept beside its texture so that a drag
// reads the patch's boundary colours from memory instead of reading the
// texture back on every event. It is refreshed where the texture changes
// (the square of an applied patch) and whole after an undo.
#include "common/QBKit/base/QBGeometry.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

class QBTexture;

class PatchPicture {
public:
    // Reads `texture` whole.
    explicit PatchPicture(const std::shared_ptr<QBTexture>& texture);
    // A picture from texels (RGBA, 8-bit), for the tests and the benchmark.
    explicit PatchPicture(cv::Mat rgba);

    int width() const { return texels_.cols; }
    int height() const { return texels_.rows; }
    const cv::Mat& texels() const { return texels_; }

    // Reads `texelRect` of `texture` again (whole texels, inside the picture).
    void refresh(const std::shared_ptr<QBTexture>& texture, const QBRect& texelRect);
    void refresh(const std::shared_ptr<QBTexture>& texture);

    // The texels under `locations` (texel coordinates, z ignored), 0…1 per
    // channel: each location is taken to its texel (floor); one outside the
    // picture is folded back into it as a mirror would show it.
    void values(const std::vector<cv::Point3f>& locations, std::vector<cv::Vec4f>& values) const;
    cv::Vec4f value(float x, float y) const;

private:
    static cv::Mat rgba8(const cv::Mat& texels);
    cv::Mat texels_;  // CV_8UC4, rows from the texture's first row
};
