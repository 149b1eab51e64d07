#pragma once
// Details's program (DetailsFeatureShader.fsh beside this header): it reads
// the picture, the mask and the session's two smoothed copies, and takes the
// two bounds of its strengthening as uniforms.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct DetailsFeatureShaderFsh : VelloraSmoothedCopiesEffectInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(fineMaxScalingFactor)
    QB_PROGRAM_INPUT(coarseMaxScalingFactor)
    // The matrices, then fineMaxScalingFactor and coarseMaxScalingFactor.
    static const std::vector<std::string>& uniforms();
};

// Details's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& DetailsShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& DetailsProgramTexts();
