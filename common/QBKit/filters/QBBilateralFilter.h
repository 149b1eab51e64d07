#pragma once
// Edge-preserving smoothing: each tap of a pass counts by its distance and by
// how close its colour is to the pixel being smoothed, so texture and noise
// within a region average out while the edges between regions stay where
// they are. The session's fine and coarse smoothed pictures come from it.
#include "common/QBKit/filters/QBSeparableFilter.h"

class QBBilateralFilter : public QBSeparableFilter {
public:
    static constexpr double kDefaultRangeSigma = 0.1;

    // rangeSigma: how far apart two colours of the unfiltered picture (RGB
    // distance, texel values 0..1) may be and still smooth into each other:
    // fully below it, hardly at all beyond twice it. At 0.1 the noise and
    // texture of skin go and the edges of eyes, lips and hair stay.
    explicit QBBilateralFilter(double rangeSigma = kDefaultRangeSigma);

    double rangeSigma() const { return rangeSigma_; }
    // Stores the value and loads it into the program; the program current
    // before stays current.
    void setRangeSigma(double rangeSigma);

    void setup() override;

private:
    double rangeSigma_ = kDefaultRangeSigma;
};
