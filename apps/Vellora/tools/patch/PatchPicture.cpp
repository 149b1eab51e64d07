/*
 * Keeps an 8-bit RGBA CPU copy of a texture and answers nearest-texel lookups from it. Both
 * constructors and every refresh pass the texels through rgba8, which converts float and
 * half-float data to CV_8UC4. Refreshing a rectangle copies only that region into texels_, and
 * reads the whole texture instead when its size no longer matches.
 */
#include "apps/Vellora/tools/patch/PatchPicture.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBTexture.h"

#include <algorithm>
#include <cmath>

PatchPicture::PatchPicture(const std::shared_ptr<QBTexture>& texture)
{
    refresh(texture);
}

PatchPicture::PatchPicture(cv::Mat rgba) : texels_(rgba8(rgba)) {}

cv::Mat PatchPicture::rgba8(const cv::Mat& texels)
{
    switch (texels.type()) {
    case CV_8UC4:
        // Already in the stored format, so it is returned without conversion.
        return texels;
    case CV_32FC4: {
        cv::Mat bytes;
        // Floats in 0…1 are scaled to 0…255, and convertTo saturates values outside that range.
        texels.convertTo(bytes, CV_8UC4, 255.0);
        return bytes;
    }
    case CV_16UC4: {
        // Half floats, as the texture reads them back.
        cv::Mat halves(texels.rows, texels.cols, CV_16FC4, texels.data, texels.step), bytes;
        halves.convertTo(bytes, CV_8UC4, 255.0);
        return bytes;
    }
    default:
        QBRaiseInternalInconsistency("Patch cannot sample texels of type %d", texels.type());
    }
}

void PatchPicture::refresh(const std::shared_ptr<QBTexture>& texture)
{
    texels_ = rgba8(texture->matrix());
}

void PatchPicture::refresh(const std::shared_ptr<QBTexture>& texture, const QBRect& texelRect)
{
    // The size has changed, so a partial copy would not fit; the whole texture is read.
    if (texels_.size() != cv::Size(texture->width(), texture->height())) {
        refresh(texture);
        return;
    }
    // The rectangle is truncated to ints and intersected with the picture, so any part outside it
    // is dropped.
    const cv::Rect rect = cv::Rect(static_cast<int>(texelRect.x), static_cast<int>(texelRect.y),
                              static_cast<int>(texelRect.width), static_cast<int>(texelRect.height))
        & cv::Rect(0, 0, texels_.cols, texels_.rows);
    if (rect.empty())
        return;
    const cv::Mat part = texture->matrixWithROI({static_cast<double>(rect.x), static_cast<double>(rect.y),
        static_cast<double>(rect.width), static_cast<double>(rect.height)});
    if (!part.empty())
        rgba8(part).copyTo(texels_(rect));
}

cv::Vec4f PatchPicture::value(float x, float y) const
{
    if (texels_.empty())
        return cv::Vec4f::all(0);
    // Coordinates out of range are mirrored back in, and NaN or infinite ones go to 0. The clamps
    // below keep row and column valid whatever the mirror returns.
    if (!(x >= 0 && x < texels_.cols))
        x = std::isfinite(x) ? QBImage::symmetricBoundaryConditionForLocation(x, texels_.cols) : 0;
    if (!(y >= 0 && y < texels_.rows))
        y = std::isfinite(y) ? QBImage::symmetricBoundaryConditionForLocation(y, texels_.rows) : 0;
    const int column = std::clamp(static_cast<int>(std::floor(x)), 0, texels_.cols - 1);
    const int row = std::clamp(static_cast<int>(std::floor(y)), 0, texels_.rows - 1);
    const cv::Vec4b texel = texels_.at<cv::Vec4b>(row, column);
    // Channels are scaled to 0…1; for example, 255 gives 1 and 128 about 0.502.
    return cv::Vec4f(texel[0], texel[1], texel[2], texel[3]) / 255.0f;
}

void PatchPicture::values(const std::vector<cv::Point3f>& locations, std::vector<cv::Vec4f>& values) const
{
    values.resize(locations.size());
    for (std::size_t i = 0; i < locations.size(); ++i)
        values[i] = value(locations[i].x, locations[i].y);
}
