/*
 * Turns a before picture's size and an output limit into the canvas layout, and supplies the
 * geometry helpers the composer draws with: which part of the after picture to use, where a
 * caption goes and where the shadow strips lie. The layout is worked out in whole canvas units
 * from integer sizes. Only the final scale and output size use floating point. The helpers take
 * rectangles in those units and keep no state between calls.
 */
#include "apps/Vellora/export/BeforeAfterLayout.h"

#include <algorithm>
#include <cmath>

std::optional<BeforeAfterLayout> BeforeAfterLayout::forPictureSize(cv::Size pictureSize, double maximalDimensionSize)
{
    // The negated comparison also rejects a NaN limit, for which every comparison is false.
    if (pictureSize.width <= 0 || pictureSize.height <= 0 || !(maximalDimensionSize >= 1))
        return std::nullopt;
    const long long w = pictureSize.width, h = pictureSize.height;
    // 1.5 % of the longer side, in integers: a binary fraction would land just
    // below whole results (2000 × 0.015 is 29.99… in single precision).
    const long long m = std::max(w, h) * 15 / 1000;

    BeforeAfterLayout layout;
    layout.margin = static_cast<double>(m);
    // A square picture counts as portrait and goes side by side.
    const bool sideBySide = w <= h;
    // For 3000 × 2000 the margin is 45 and the pictures stack: the canvas is 3000 + 2 × 45 = 3090
    // wide and 2 × 2000 + 3 × 45 = 4135 high.
    const long long width = sideBySide ? 2 * w + 3 * m : w + 2 * m;
    const long long height = sideBySide ? h + 2 * m : 2 * h + 3 * m;
    layout.canvasSize = {static_cast<double>(width), static_cast<double>(height)};
    layout.beforeRect = {layout.margin, layout.margin, static_cast<double>(w), static_cast<double>(h)};
    layout.afterRect = sideBySide ? QBRect{static_cast<double>(w + 2 * m), layout.margin, static_cast<double>(w), static_cast<double>(h)}
                                  : QBRect{layout.margin, static_cast<double>(h + 2 * m), static_cast<double>(w), static_cast<double>(h)};

    // Shrink only. The longer side becomes the limit exactly: width × (limit
    // ÷ width) rounded down in floating point is often one pixel short, so
    // each side is width × limit ÷ longer side, whose product is exact.
    const long long longer = std::max(width, height);
    if (maximalDimensionSize >= static_cast<double>(longer)) {
        layout.scale = 1;
        layout.outputSize = {static_cast<int>(width), static_cast<int>(height)};
    } else {
        layout.scale = maximalDimensionSize / static_cast<double>(longer);
        // With a limit of 2048 for that canvas, the height comes out at exactly 2048 and the width
        // at floor(3090 × 2048 ÷ 4135) = 1530. The max keeps a very thin canvas at least one pixel
        // wide.
        const auto side = [&](long long units) {
            return std::max(1, static_cast<int>(std::floor(static_cast<double>(units) * maximalDimensionSize / static_cast<double>(longer))));
        };
        layout.outputSize = {side(width), side(height)};
    }
    return layout;
}

cv::Rect afterPictureSourceRect(cv::Size afterSize, cv::Size beforeSize)
{
    const cv::Rect whole({0, 0}, afterSize);
    if (afterSize.width <= 0 || afterSize.height <= 0 || beforeSize.width <= 0 || beforeSize.height <= 0)
        return whole;
    const double afterAspect = double(afterSize.width) / afterSize.height;
    const double beforeAspect = double(beforeSize.width) / beforeSize.height;
    // Pictures fitted to different pixel budgets differ in rounding only.
    constexpr double kSameShape = 0.01;
    // Within one per cent, the after picture is taken whole and only scaled.
    if (std::abs(afterAspect / beforeAspect - 1) <= kSameShape)
        return whole;
    // A wider after picture loses equal columns on both sides: 4000 × 3000 against a square before
    // picture keeps 3000 × 3000 from x = 500.
    if (afterAspect > beforeAspect) {
        const int width = std::clamp(static_cast<int>(std::lround(afterSize.height * beforeAspect)), 1, afterSize.width);
        return {(afterSize.width - width) / 2, 0, width, afterSize.height};
    }
    // A taller one loses rows above and below instead. The clamp keeps at least one pixel and
    // never more than the picture has.
    const int height = std::clamp(static_cast<int>(std::lround(afterSize.width / beforeAspect)), 1, afterSize.height);
    return {0, (afterSize.height - height) / 2, afterSize.width, height};
}

QBRect captionRectFromImageRect(const QBRect& imageRect, const QBSize& captionSize)
{
    // A caption without area cannot be scaled, so it gets the null rectangle.
    if (captionSize.width <= 0 || captionSize.height <= 0)
        return QBRect::null();
    // For a 1000 × 800 picture and a 440 × 120 caption, k is 250 ÷ 440, so the caption is 250 ×
    // about 68 and sits 10 units in from the right and bottom edges.
    const double k = 0.25 * imageRect.width / captionSize.width;
    // Divided, not multiplied by 0.01, so that whole hundreds stay whole.
    const double inset = std::floor(std::max(imageRect.width, imageRect.height) / 100.0);
    const double width = captionSize.width * k, height = captionSize.height * k;
    return {imageRect.maxX() - inset - width, imageRect.maxY() - inset - height, width, height};
}

// The strips lie outside the rectangle, and their reach is fixed in canvas units, so it does not
// grow with the picture.
BeforeAfterShadowRects shadowRectsAroundRect(const QBRect& r)
{
    const double side = kBeforeAfterShadowSide, top = kBeforeAfterShadowTop, bottom = kBeforeAfterShadowBottom;
    return {
        .top = {r.x - side, r.y - top, r.width + 2 * side, top},
        .bottom = {r.x - side, r.maxY(), r.width + 2 * side, bottom},
        .left = {r.x - side, r.y - top, side, r.height + top + bottom},
        .right = {r.maxX(), r.y - top, side, r.height + top + bottom},
    };
}
