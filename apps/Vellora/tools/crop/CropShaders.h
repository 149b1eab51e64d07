#pragma once
// Crop's program (CropFeatureShader.fsh beside this header): the picture
// dimmed outside the crop rectangle.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct CropFeatureShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
    QB_PROGRAM_INPUT(cropAlpha)
    QB_PROGRAM_INPUT(cropRectangle)
    // texture.
    static const std::vector<std::string>& samplers();
    // The matrices, cropAlpha and cropRectangle.
    static const std::vector<std::string>& uniforms();
};

// Crop's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& CropShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& CropProgramTexts();
