#pragma once
// Detail strengthening: the painted areas gain the picture's difference from
// the session's smoothed copies, scaled by at most fineMaxScalingFactor and
// coarseMaxScalingFactor (larger on a tablet, whose brush builds up in
// smaller steps). Accepting leaves the smoothed copies in place.
#include "apps/Vellora/tools/shared/SmoothedCopiesBrushViewController.h"

class DetailsViewController : public SessionCopiesBrushViewController {
public:
    struct ScalingFactors {
        float fine;
        float coarse;
    };
    static ScalingFactors scalingFactors();

    using SessionCopiesBrushViewController::SessionCopiesBrushViewController;

    // Both from the tool table.
    std::string name() const override;
    std::string helpFilename() const override;
    std::string fragmentShaderSource() override;
    // DetailsFeatureShaderFsh::uniforms().
    std::vector<std::string> shaderOtherUniforms() override;
    QBPainterIntensity initialPainterIntensity() override { return {0.1875f, 0.1875f, 0.1875f, 0.1875f}; }
    QBPainterIntensity initialEraserIntensity() override { return {0.1875f, 0.1875f, 0.1875f, 0.1875f}; }
    double initialSigma() override { return 0.3; }
    bool requiresToUpdateSmoothTextureOnChange() const override { return false; }

protected:
    // Builds the program, then loads the scaling factors into it once.
    void preparePaintingEffect() override;
};
