#pragma once
// Skin smoothing: the painted skin gives way to the session's edge-preserving
// smoothed copies; the secondary brush smooths more. On a tablet the STRENGTH
// slider also lowers how far one stroke can go (the ratio falls from 0.3 to
// 0.1 as the strength rises, so strong settings build up gradually).
#include "apps/Vellora/tools/shared/SmoothedCopiesBrushViewController.h"

class SmoothViewController : public SessionCopiesBrushViewController {
public:
    static constexpr QBPainterIntensity kBrushIntensity {0.25f, 0, 0, 0};
    static constexpr QBPainterIntensity kSecondaryBrushIntensity {0.25f, 0.4375f, 0, 0};

    using SessionCopiesBrushViewController::SessionCopiesBrushViewController;

    // Both from the tool table.
    std::string name() const override;
    std::string helpFilename() const override;
    std::string fragmentShaderSource() override;
    QBPainterIntensity initialPainterIntensity() override { return kBrushIntensity; }
    QBPainterIntensity initialEraserIntensity() override { return {0.1875f, 0.1875f, 0.1875f, 0.1875f}; }
    double initialSigma() override { return 0.3; }
    double painterIntensityMaximumRatio() override { return 0.3 - 0.2 * brushOpacity(); }
    bool requiresToUpdateSmoothTextureOnChange() const override { return true; }

    void toolButtonPressed(const std::string& name) override;
};
