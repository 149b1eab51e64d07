/*
 * Supplies the smoothed-copies brush with its extra textures. When the view loads, the subclass's
 * makeSmoothedCopies() provides the fine and coarse copies, which are stored and then merged into
 * the base class's textures under the shared sampler names. The session variant takes both copies
 * from the current VelloraState. Copies set later replace the stored ones and are pushed to the
 * painter rect if one exists.
 */
#include "apps/Vellora/tools/shared/SmoothedCopiesBrushViewController.h"

#include "common/QBKit/rendering/QBTexturedRect.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

std::vector<std::string> SmoothedCopiesBrushViewController::shaderTextureUniforms()
{
    return VelloraSmoothedCopiesEffectInputs::samplers();
}

std::map<std::string, std::shared_ptr<QBTexture>> SmoothedCopiesBrushViewController::shaderTextures()
{
    // The base textures come first; the two copies are added, or replace any entry, under their
    // sampler names.
    auto textures = QBBrushAndEraseFeatureViewController::shaderTextures();
    textures[VelloraSmoothedCopiesEffectInputs::coarseSmoothImage()] = coarseSmoothImage_;
    textures[VelloraSmoothedCopiesEffectInputs::fineSmoothImage()] = fineSmoothImage_;
    return textures;
}

void SmoothedCopiesBrushViewController::viewDidLoad()
{
    Copies copies = makeSmoothedCopies();
    fineSmoothImage_ = std::move(copies.fine);
    coarseSmoothImage_ = std::move(copies.coarse);
    // The copies are stored before the base viewDidLoad runs, so any textures it gathers while
    // loading already include them.
    QBBrushAndEraseFeatureViewController::viewDidLoad();
}

void SmoothedCopiesBrushViewController::setSmoothedCopies(Copies copies)
{
    fineSmoothImage_ = std::move(copies.fine);
    coarseSmoothImage_ = std::move(copies.coarse);
    // Before a painter rect exists, only the stored fields change.
    if (painterRect())
        painterRect()->setTextures(shaderTextures());
}

SmoothedCopiesBrushViewController::Copies SessionCopiesBrushViewController::makeSmoothedCopies()
{
    auto state = VelloraState::currentState();
    return {state->fineSmoothWorkingTexture, state->coarseSmoothWorkingTexture};
}
