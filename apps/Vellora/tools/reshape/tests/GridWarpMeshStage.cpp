/*
 * Builds the fixtures the grid tests share: a detailed RGBA picture, a byte texture of it, a warp
 * grid over that texture, a GPU render of the grid read back into a picture, and a CPU reference
 * of that render. The reference walks each grid cell as two triangles in the same order as the
 * mesh's indices. It maps each covered pixel centre through barycentric weights to a texture
 * coordinate and reads the picture bilinearly there, so tests can compare it against what render
 * returns.
 */
#include "apps/Vellora/tools/reshape/tests/GridWarpMeshStage.h"

#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace GridWarpMeshStage {

cv::Mat detailedPicture(cv::Size size, unsigned seed)
{
    cv::Mat rgb(size, CV_8UC3);
    // Red rises across x, green down y (integer maths: x = width/2 gives red 40 + 75 = 115), and
    // blue alternates in a 16-pixel checkerboard.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(40 + 150 * x / size.width),
                static_cast<uchar>(60 + 120 * y / size.height), static_cast<uchar>(((x / 16 + y / 16) % 2) ? 200 : 50));
    // A fixed seed gives the same circles and noise on every run, so references and renders stay
    // reproducible.
    cv::RNG rng(seed);
    for (int i = 0; i < 12; ++i) {
        const cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // The max keeps the upper radius bound at least 5, so the range [4, bound) is never empty
        // on tiny pictures.
        cv::circle(rgb, centre, rng.uniform(4, std::max(5, size.height / 5)),
            cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)), cv::FILLED, cv::LINE_8);
    }
    cv::Mat noise(size, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 24);
    // Adds noise of 0 to 23 per channel; 8-bit matrix addition saturates at 255 instead of
    // wrapping.
    rgb += noise;
    cv::Mat rgba;
    // Appends alpha 255 to every pixel.
    cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
    return rgba;
}

std::shared_ptr<QBTexture> texture(const cv::Mat& rgba)
{
    return QBCachedTexture::createWithMat(rgba);
}

std::unique_ptr<GridWarpMesh> mesh(const std::shared_ptr<QBTexture>& texture, std::uint64_t rows,
    GridIndexWidth width)
{
    const auto w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    // Grid coordinates are in units of the picture's larger side, so scaling by it maps grid point
    // (1, 0.75) on a 400x300 picture to pixel (400, 300); the ortho projection then covers exactly
    // the picture.
    const float largest = std::max(w, h);
    return std::make_unique<GridWarpMesh>(texture, QBMatrix4::scale(largest, largest, 1),
        QBMatrix4::ortho(0, w, 0, h, -1, 1), rows, width);
}

cv::Mat render(GridWarpMesh& mesh, const QBRect& rect, const cv::Mat& start)
{
    const cv::Size size(mesh.texture()->width(), mesh.texture()->height());
    // With no start picture the target begins transparent black.
    auto target = QBCachedTexture::createWithMat(start.empty() ? cv::Mat(size, CV_8UC4, cv::Scalar::all(0)) : start);
    QBTextureDrawer drawer(target);
    drawer.beginDraw();
    mesh.drawInRect(rect.isNull() ? QBRect {0, 0, double(size.width), double(size.height)} : rect, 1);
    cv::Mat result(size, CV_8UC4);
    // An empty matrix signals a failed readback.
    if (!drawer.endDrawToMat(result))
        return {};
    return result;
}

namespace {

cv::Vec4d bilinear(const cv::Mat& picture, double u, double v)
{
    // Pixel centres sit at half-integers: u = 0.5 on a 4-wide picture gives x = 1.5, so columns 1
    // and 2 are mixed equally.
    const double x = u * picture.cols - 0.5, y = v * picture.rows - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const double ax = x - fx, ay = y - fy;
    const auto at = [&](double px, double py) {
        // Clamping repeats edge pixels when the neighbour falls outside, including fx = -1 near u
        // = 0.
        const int cx = std::clamp(static_cast<int>(px), 0, picture.cols - 1);
        const int cy = std::clamp(static_cast<int>(py), 0, picture.rows - 1);
        const cv::Vec4b p = picture.at<cv::Vec4b>(cy, cx);
        return cv::Vec4d(p[0], p[1], p[2], p[3]);
    };
    return (1 - ay) * ((1 - ax) * at(fx, fy) + ax * at(fx + 1, fy)) + ay * ((1 - ax) * at(fx, fy + 1) + ax * at(fx + 1, fy + 1));
}

}  // namespace

cv::Mat bilinearReference(const GridWarpMesh& mesh, const cv::Mat& picture)
{
    cv::Mat result(picture.size(), CV_8UC4, cv::Scalar::all(0));
    const auto& grid = mesh.grid();
    const auto& coords = mesh.texCoords();
    // Grid points are stored relative to the larger side, matching the scale the mesh draws with.
    const double largest = std::max(picture.cols, picture.rows);
    const std::uint64_t cols = mesh.size().numCols;
    const auto triangle = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const double ax = grid[2 * a] * largest, ay = grid[2 * a + 1] * largest;
        const double bx = grid[2 * b] * largest, by = grid[2 * b + 1] * largest;
        const double cx = grid[2 * c] * largest, cy = grid[2 * c + 1] * largest;
        const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        // Twice the signed area; degenerate or turned-over triangles draw nothing.
        if (area <= 0)
            return;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
        const int x1 = std::min(picture.cols - 1, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
        const int y1 = std::min(picture.rows - 1, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double wa = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
                const double wb = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
                const double wc = 1 - wa - wb;
                // The small tolerance keeps pixel centres lying exactly on a shared edge instead
                // of dropping them from both triangles.
                if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9)
                    continue;
                const double u = wa * coords[2 * a] + wb * coords[2 * b] + wc * coords[2 * c];
                const double v = wa * coords[2 * a + 1] + wb * coords[2 * b + 1] + wc * coords[2 * c + 1];
                const cv::Vec4d colour = bilinear(picture, u, v);
                // saturate_cast rounds and clamps each channel to 0–255.
                result.at<cv::Vec4b>(y, x) = cv::Vec4b(cv::saturate_cast<uchar>(colour[0]),
                    cv::saturate_cast<uchar>(colour[1]), cv::saturate_cast<uchar>(colour[2]),
                    cv::saturate_cast<uchar>(colour[3]));
            }
        }
    };
    for (std::uint64_t r = 0; r + 1 < mesh.size().numRows; ++r) {
        for (std::uint64_t c = 0; c + 1 < cols; ++c) {
            const std::uint64_t p = r * cols + c;
            // Each cell splits along the diagonal from p to p + cols + 1, the same split as the
            // mesh's index buffer.
            triangle(p, p + 1, p + cols + 1);
            triangle(p, p + cols + 1, p + cols);
        }
    }
    return result;
}

WarpParams push(QBPoint center, float dx, float dy, BrushParams brush)
{
    // Only brush, centre and translation are set; amount keeps its default.
    WarpParams params;
    params.brushParams = brush;
    params.center = center;
    params.translation = {dx, dy};
    return params;
}

WarpParams scale(QBPoint center, double amount, BrushParams brush)
{
    // Only brush, centre and amount are set; translation keeps its default.
    WarpParams params;
    params.brushParams = brush;
    params.center = center;
    params.amount = amount;
    return params;
}

}  // namespace GridWarpMeshStage
