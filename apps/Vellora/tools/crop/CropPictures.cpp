/*
 * Makes the pixel results of a crop. rotateTextureClockwise draws a texture through a quarter-turn
 * model-view matrix into a new texture of exchanged size, using nearest sampling. texelRect turns
 * a normalized rectangle into whole texels; cutFromOriginal and cutPicture cut with it and then
 * call orient, which turns first and mirrors second. cutFromOriginal frees the full-resolution
 * decode before turning, so only the fitted part is turned and mirrored.
 */
#include "apps/Vellora/tools/crop/CropPictures.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "platform/image/QBPlatformImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace CropPictures {

namespace {

// The affine map of `turns` clockwise quarter turns of a picture of
// width x height (rows counted from the top), as a model-view matrix.
QBMatrix4 quarterTurns(unsigned turns, double width, double height)
{
    QBMatrix4 m = QBMatrix4::identity();
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    // Turn counts are taken modulo 4, so 0 and 4 give the identity matrix. Each case moves the
    // turned picture back into the positive quadrant: a quarter turn of a W x H picture puts (0,
    // 0) at (H, 0).
    switch (turns % 4) {
    case 1:  // (x, y) -> (H - y, x)
        m.at(0, 0) = 0, m.at(0, 1) = -1, m.at(0, 3) = H;
        m.at(1, 0) = 1, m.at(1, 1) = 0, m.at(1, 3) = 0;
        break;
    case 2:  // (x, y) -> (W - x, H - y)
        m.at(0, 0) = -1, m.at(0, 3) = W;
        m.at(1, 1) = -1, m.at(1, 3) = H;
        break;
    case 3:  // (x, y) -> (y, W - x)
        m.at(0, 0) = 0, m.at(0, 1) = 1, m.at(0, 3) = 0;
        m.at(1, 0) = -1, m.at(1, 1) = 0, m.at(1, 3) = W;
        break;
    default:
        break;
    }
    return m;
}

}  // namespace

std::shared_ptr<QBTexture> rotateTextureClockwise(const std::shared_ptr<QBTexture>& source, unsigned turns)
{
    if (!source)
        return nullptr;
    turns %= 4;
    const QBSize size = source->size();
    // An odd number of quarter turns exchanges width and height: a 300 x 200 texture turned once
    // becomes 200 x 300.
    const QBSize turned = turns % 2 ? QBSize {size.height, size.width} : size;
    std::shared_ptr<QBTexture> target;
    if (std::dynamic_pointer_cast<QBCachedTexture>(source))
        target = QBCachedTexture::createAndAllocate(turned, source->precision());
    else
        target = QBGLTexture::createAndAllocate(turned, source->precision());
    // Returning here, before the filters change, leaves the source exactly as it was.
    if (!target || target->glName() == 0)
        return nullptr;

    // Texel centres land on texel centres; nearest sampling keeps every value.
    const GLenum minFilter = source->minFilterInterpolation(), magFilter = source->magFilterInterpolation();
    source->setMinFilterInterpolation(GL_NEAREST);
    source->setMagFilterInterpolation(GL_NEAREST);
    {
        QBTexturedRect rect(source);
        // The target's size is in texels, so dividing by the device scale gives the same point
        // units as the source's textureRect.
        const double scale = QBDevice::currentDevice().glkContentScaleFactor();
        const QBRect points = rect.textureRect();
        rect.modelviewMatrix = quarterTurns(turns, points.width, points.height);
        QBTextureDrawer drawer(target);
        drawer.beginDraw();
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        rect.drawRect(points, {turned.width / scale, turned.height / scale});
        drawer.endDraw();
    }
    // The source's own filters are restored, so the nearest sampling stays limited to this copy.
    source->setMinFilterInterpolation(minFilter);
    source->setMagFilterInterpolation(magFilter);
    return target;
}

cv::Rect texelRect(cv::Size size, const QBRect& normalized)
{
    const auto edge = [](double at, int extent) {
        // Each edge is rounded to the nearest texel and clamped to 0…extent. Example: 0.333 of 300
        // texels rounds to 100.
        return static_cast<int>(std::clamp(std::lround(at * extent), 0L, static_cast<long>(extent)));
    };
    int x0 = edge(normalized.x, size.width), x1 = edge(normalized.maxX(), size.width);
    int y0 = edge(normalized.y, size.height), y1 = edge(normalized.maxY(), size.height);
    // A rectangle that rounds to nothing is widened to one texel, forward where there is room and
    // backward at the far edge. Example: width 100 with x and maxX both 0.5 gives 50…51, and with
    // both 1.0 gives 99…100.
    if (x1 <= x0)
        x0 <= size.width - 1 ? x1 = x0 + 1 : x0 = x1 - 1;
    if (y1 <= y0)
        y0 <= size.height - 1 ? y1 = y0 + 1 : y0 = y1 - 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

void orient(cv::Mat& picture, const ImageOrientationProperties& orientation)
{
    // The table is indexed by turns − 1: one turn is 90° clockwise, two are 180°, and three are
    // 90° counter-clockwise.
    static const cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    if (picture.empty())
        return;
    // cv::rotate and cv::flip write into a new Mat, which then replaces `picture`, so the caller's
    // Mat holds the new pixels.
    if (const unsigned turns = orientation.rotateState % 4) {
        cv::Mat turned;
        cv::rotate(picture, turned, kTurns[turns - 1]);
        picture = turned;
    }
    if (orientation.flippedAroundYAxis) {
        cv::Mat mirrored;
        cv::flip(picture, mirrored, 1);
        picture = mirrored;
    }
}

std::shared_ptr<QBImage> cutFromOriginal(const std::vector<unsigned char>& encoded,
    const QBRect& normalizedBeforeRotation, QBSize fitSize, const ImageOrientationProperties& orientation)
{
    if (encoded.empty())
        return nullptr;
    cv::Mat part;
    {
        auto photograph = QBPlatformImage::imageWithData(encoded.data(), encoded.size());
        if (!photograph || photograph->pixels().empty())
            return nullptr;
        // Upright at full resolution; a JPEG's pixels are taken as they are.
        auto upright = QBImage::createWithImage(*photograph, QBSize {0, 0});
        if (!upright || upright->image.empty())
            return nullptr;
        const cv::Mat& full = upright->image;
        // `region` is a view into `full`, not a copy.
        const cv::Mat region = full(texelRect(full.size(), normalizedBeforeRotation));
        const double factor = QBImage::scaleFactorForTextureLimitWithImageSize(
            {static_cast<double>(region.cols), static_cast<double>(region.rows)}, fitSize);
        // A factor below 1 means the region does not fit. It is reduced by area averaging, with
        // each side floored and kept at least 1. Example: 4000 x 3000 at 0.5 becomes 2000 x 1500.
        if (factor < 1) {
            const cv::Size fitted(std::max(1, static_cast<int>(std::floor(region.cols * factor))),
                std::max(1, static_cast<int>(std::floor(region.rows * factor))));
            cv::resize(region, part, fitted, 0, 0, cv::INTER_AREA);
        } else {
            // The clone is needed because `region` points into `full`, which is released when this
            // block ends.
            part = region.clone();
        }
    }  // the full-resolution picture goes here
    orient(part, orientation);
    return QBImage::createWithMat(part, false);
}

std::shared_ptr<QBImage> cutPicture(const cv::Mat& picture, const QBRect& normalized,
    const ImageOrientationProperties& orientation)
{
    if (picture.empty())
        return nullptr;
    // The clone detaches the cut from the caller's picture, so orient and the new image never
    // touch the source.
    cv::Mat part = picture(texelRect(picture.size(), normalized)).clone();
    orient(part, orientation);
    return QBImage::createWithMat(part, false);
}

}  // namespace CropPictures
