#pragma once
// Blurring like an out-of-focus lens: the painted areas give way to two
// box-filtered copies of the working picture that the tool makes itself when
// its view loads, sized by the canvas (see DefocusCopies). The secondary
// brush blurs more.
#include "apps/Vellora/tools/shared/SmoothedCopiesBrushViewController.h"

class DefocusViewController : public SmoothedCopiesBrushViewController {
public:
    static constexpr QBPainterIntensity kPhoneBrushIntensity {0.1875f, 0, 0, 0};
    static constexpr QBPainterIntensity kSecondaryBrushIntensity {0.1875f, 0.1875f, 0, 0};

    using SmoothedCopiesBrushViewController::SmoothedCopiesBrushViewController;

    // Both from the tool table.
    std::string name() const override;
    std::string helpFilename() const override;
    std::string fragmentShaderSource() override;
    QBPainterIntensity initialPainterIntensity() override;
    QBPainterIntensity initialEraserIntensity() override;
    double initialSigma() override { return 0.3; }
    double initialPainterSize() override;
    double initialEraserSize() override;
    bool requiresToUpdateSmoothTextureOnChange() const override { return true; }
    // The tool's own copies survive a memory warning with its other textures.
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    void toolButtonPressed(const std::string& name) override;

protected:
    Copies makeSmoothedCopies() override;
};
