#pragma once
// Where the before/after picture puts things, in canvas units: the two
// photographs side by side (portrait or square) or stacked (landscape) with
// a margin around and between them, the scale that keeps the result within
// the size limit, the captions in the pictures' bottom-right corners and the
// shadow strips around each picture. Pure arithmetic, so the drawing can be
// checked against it.
#include "common/QBKit/base/QBGeometry.h"

#include <opencv2/core/types.hpp>

#include <optional>

struct BeforeAfterLayout {
    double margin = 0;      // around the pictures and between them
    QBSize canvasSize;      // in units
    QBRect beforeRect;      // the before picture (the photograph's own size)
    QBRect afterRect;       // the after picture, drawn at the before picture's size
    double scale = 1;       // units to output pixels, never above 1
    cv::Size outputSize;    // pixels

    // The layout for a before picture of `pictureSize` pixels whose result
    // is at most `maximalDimensionSize` pixels on its longer side; nothing
    // for an empty picture or a limit below one pixel.
    static std::optional<BeforeAfterLayout> forPictureSize(cv::Size pictureSize, double maximalDimensionSize);
};

// The part of the after picture drawn into its rectangle (the before
// picture's size): all of it when the two have the same shape (an after
// picture of another resolution is simply scaled); otherwise the largest
// centred part of the before picture's shape, in whole pixels, so that a
// photograph is never distorted.
cv::Rect afterPictureSourceRect(cv::Size afterSize, cv::Size beforeSize);

// A caption of `captionSize` in the bottom-right corner of `imageRect`: a
// quarter of the picture's width, its aspect kept, inset by a hundredth of
// the picture's longer side (rounded down) from both edges.
QBRect captionRectFromImageRect(const QBRect& imageRect, const QBSize& captionSize);

// The four shadow strips around a picture rectangle; the top and bottom
// strips span the corners, the side strips overlap them there.
struct BeforeAfterShadowRects {
    QBRect top;
    QBRect bottom;
    QBRect left;
    QBRect right;
};
BeforeAfterShadowRects shadowRectsAroundRect(const QBRect& rect);

// How far the shadow strips reach beyond the picture, and the caps of their
// pictures that keep their size while the middle stretches.
inline constexpr double kBeforeAfterShadowTop = 8;
inline constexpr double kBeforeAfterShadowBottom = 6;
inline constexpr double kBeforeAfterShadowSide = 7;
inline constexpr double kBeforeAfterShadowCap = 12;
