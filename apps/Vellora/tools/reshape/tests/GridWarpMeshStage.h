#pragma once
// What the grid's tests share: pictures with detail at every scale, a grid
// over one as the tool makes it (content points = pixels), the grid rendered
// by the GPU into a picture, and the same rendering computed on the CPU in
// double precision (exact bilinear reads at the interpolated coordinates).
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/tools/reshape/GridWarpMesh.h"

#include <opencv2/core.hpp>

#include <memory>

namespace GridWarpMeshStage {

// RGBA bytes, alpha 255: smooth gradients, hard edges and per-pixel noise.
cv::Mat detailedPicture(cv::Size size, unsigned seed = 7);
// A byte texture of the picture.
std::shared_ptr<QBTexture> texture(const cv::Mat& rgba);
// A grid of `rows` rows over the texture, drawn into a target of the
// texture's size at one pixel per content point.
std::unique_ptr<GridWarpMesh> mesh(const std::shared_ptr<QBTexture>& texture, std::uint64_t rows,
    GridIndexWidth width = GridIndexWidth::Automatic);
// Draws the mesh inside `rect` (content points; null: the whole picture)
// over `start` (zeros when empty) and reads the result back.
cv::Mat render(GridWarpMesh& mesh, const QBRect& rect = QBRect::null(), const cv::Mat& start = {});
// What the mesh must render: each pixel centre mapped through its triangle
// to a texture coordinate, the picture read there bilinearly.
cv::Mat bilinearReference(const GridWarpMesh& mesh, const cv::Mat& picture);
// Push and scale parameters.
WarpParams push(QBPoint center, float dx, float dy, BrushParams brush);
WarpParams scale(QBPoint center, double amount, BrushParams brush);

}  // namespace GridWarpMeshStage
