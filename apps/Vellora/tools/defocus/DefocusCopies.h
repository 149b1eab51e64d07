#pragma once
// Defocus blurs towards two box-filtered copies of the working picture, made
// when its view loads at a size tied to the canvas rather than the picture:
// the fine copy's longer side is at most the view's pixel count's square
// root (view points times the GL content scale), the coarse one half that.
#include "common/QBKit/base/QBGeometry.h"

#include <memory>

class QBTexture;

struct DefocusCopies {
    std::shared_ptr<QBTexture> fine;
    std::shared_ptr<QBTexture> coarse;

    static constexpr unsigned kIterations = 2;

    // round(sqrt(width x height) x scale) and round(that / 2).
    static double fineMaximalDimension(QBSize viewPoints, double contentScaleFactor);
    static double coarseMaximalDimension(QBSize viewPoints, double contentScaleFactor);

    static DefocusCopies make(const std::shared_ptr<QBTexture>& picture, QBSize viewPoints, double contentScaleFactor);
};
