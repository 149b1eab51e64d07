#pragma once
// Teeth whitening (the "Whiten" tool). While the tool is on screen the
// working picture's alpha channel holds a tooth likelihood (see ToothMask),
// and the effect whitens where both the painted mask and that likelihood
// allow it. The likelihood is taken out again before accepting, cancelling
// and going to the background, so neither the accepted picture nor the
// stored session ever keeps it; it is put back on returning.
//
// Painting avoids edges of the session's fine smoothed picture with a narrow
// range (sigma 0.2), so a stroke stops at the lips; on a phone the painter
// keeps its mask in high byte precision.
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"
#include "apps/Vellora/tools/whiten/ToothMask.h"

class ToothbrushViewController : public QBBrushAndEraseFeatureViewController {
public:
    static constexpr QBPainterIntensity kBrushIntensity {0.1f, 0, 0, 0};

    using QBBrushAndEraseFeatureViewController::QBBrushAndEraseFeatureViewController;

    // Both from the tool table.
    std::string name() const override;
    std::string helpFilename() const override;
    std::string fragmentShaderSource() override;
    // ToothbrushFeatureShaderFsh::samplers().
    std::vector<std::string> shaderTextureUniforms() override;
    QBPainterIntensity initialPainterIntensity() override { return kBrushIntensity; }
    QBPainterIntensity initialEraserIntensity() override { return {0.2f, 0, 0, 0}; }
    double initialSigma() override { return 0.2; }
    double initialPainterSize() override;
    double initialEraserSize() override;
    std::shared_ptr<QBTexture> initialPainterSourceTexture() override;
    bool useHighBytePrecision() override;
    bool exposeBrushControl() const override { return false; }
    bool requiresToUpdateSmoothTextureOnChange() const override { return true; }

    void toolButtonPressed(const std::string& name) override;

    void viewDidAppear(bool animated) override;
    void forwardTouchUpInside() override;
    void backwardTouchUpInside() override;
    void didEnterBackground() override;
    void willEnterForeground(bool error) override;

private:
    void addToothMask();
    void removeToothMask();

    ToothMask toothMask_;
};
