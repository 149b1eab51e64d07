#pragma once
// Red Eye's program (RedEyeCircleFeatureShader.fsh beside this header): the
// picture recoloured inside one circle.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct RedEyeCircleFeatureShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(aspectRatio)
    QB_PROGRAM_INPUT(center)
    QB_PROGRAM_INPUT(radius)
    QB_PROGRAM_INPUT(eyeColor)
    QB_PROGRAM_INPUT(manipulationType)
    QB_PROGRAM_INPUT(useFeature)
    // image.
    static const std::vector<std::string>& samplers();
    // The circle's and the matrices.
    static const std::vector<std::string>& uniforms();
};

// Red Eye's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& RedEyeShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& RedEyeProgramTexts();
