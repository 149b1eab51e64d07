#pragma once
// Whiten's programs: the effect program (ToothbrushFeatureShader.fsh) and the
// tooth likelihood (ToothbrushPreprocessingShader.fsh, see ToothMask), each
// built behind the shared colour conversions (ToothbrushColour.fsh), all
// beside this header.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct ToothbrushFeatureShaderFsh : VelloraBrushEffectInputs {
    static const std::string& source();
};

struct ToothbrushPreprocessingShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
    // texture.
    static const std::vector<std::string>& samplers();
};

// Whiten's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& WhitenShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& WhitenProgramTexts();
