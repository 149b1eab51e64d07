#pragma once
// A brush tool whose effect program reads, beside the working picture and
// the mask, a fine and a coarse smoothed copy of the picture (Smooth,
// Details and Defocus). Subclasses say where the copies come from; they are
// fetched when the tool's view loads. The samplers are those of
// VelloraSmoothedCopiesEffectInputs, which the tools' programs share.
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"

class SmoothedCopiesBrushViewController : public QBBrushAndEraseFeatureViewController {
public:
    using QBBrushAndEraseFeatureViewController::QBBrushAndEraseFeatureViewController;

    const std::shared_ptr<QBTexture>& fineSmoothImage() const { return fineSmoothImage_; }
    const std::shared_ptr<QBTexture>& coarseSmoothImage() const { return coarseSmoothImage_; }

    // VelloraSmoothedCopiesEffectInputs::samplers().
    std::vector<std::string> shaderTextureUniforms() override;
    std::map<std::string, std::shared_ptr<QBTexture>> shaderTextures() override;

    void viewDidLoad() override;

protected:
    struct Copies {
        std::shared_ptr<QBTexture> fine;
        std::shared_ptr<QBTexture> coarse;
    };
    virtual Copies makeSmoothedCopies() = 0;
    // Copies made after the view loaded (their program then reads them).
    void setSmoothedCopies(Copies copies);

private:
    std::shared_ptr<QBTexture> fineSmoothImage_;
    std::shared_ptr<QBTexture> coarseSmoothImage_;
};

// The session's edge-preserving copies of the working picture (Smooth, Details).
class SessionCopiesBrushViewController : public SmoothedCopiesBrushViewController {
public:
    using SmoothedCopiesBrushViewController::SmoothedCopiesBrushViewController;

protected:
    Copies makeSmoothedCopies() override;
};
