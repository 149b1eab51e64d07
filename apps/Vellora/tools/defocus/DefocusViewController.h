#pragma once
// Blurring like an out-of-focus lens: the painted areas give way to two
// box-filtered copies of the working picture that the tool makes itself,
// sized by the canvas (see DefocusCopies). The secondary brush blurs more.
// Making the copies takes a while on a large picture: in the editor the tool
// comes on screen first and makes them behind the editor's activity view.
#include "apps/Vellora/editor/VelloraToolDelegates.h"
#include "apps/Vellora/tools/shared/SmoothedCopiesBrushViewController.h"

#include <memory>

class DefocusViewController : public SmoothedCopiesBrushViewController, public VelloraActivityClient {
public:
    static constexpr QBPainterIntensity kPhoneBrushIntensity {0.1875f, 0, 0, 0};
    static constexpr QBPainterIntensity kSecondaryBrushIntensity {0.1875f, 0.1875f, 0, 0};

    using SmoothedCopiesBrushViewController::SmoothedCopiesBrushViewController;
    ~DefocusViewController() override;

    // Whether the copies are still to be made (the activity view is up).
    bool preparingCopies() const { return preparing_; }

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
    void qbFeatureViewControllerAfterViewDidAppear(bool animated) override;

private:
    Copies copiesForCanvas();

    bool preparing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
