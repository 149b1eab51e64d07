#pragma once
// Filters' programs (the .vsh and .fsh texts beside this header): one vertex
// program for both, the look (gradient maps, texture and local mask) and the
// lens.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The inputs are the kit's texture vertex program's (VelloraTexturedProgramInputs:
// attributes position and texcoord, uniforms modelview and projection).
struct PostProcessingShaderVsh : VelloraTexturedProgramInputs {
    static const std::string& source();
};

struct GradientMappingShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(gradient0)
    QB_PROGRAM_INPUT(gradient1)
    QB_PROGRAM_INPUT(modulationTexture)
    QB_PROGRAM_INPUT(gradientsLocalTexture)
    QB_PROGRAM_INPUT(gradient0Opacity)
    QB_PROGRAM_INPUT(maxGradient0Opacity)
    QB_PROGRAM_INPUT(gradient1Opacity)
    QB_PROGRAM_INPUT(textureOpacity)
    QB_PROGRAM_INPUT(gradientBlendingMode)
    QB_PROGRAM_INPUT(textureBlendingMode)
    // In texture-unit order: image, gradient0, gradient1, modulationTexture, gradientsLocalTexture.
    static const std::vector<std::string>& samplers();
    // The vertex program's, then the opacities and the two blending modes.
    static const std::vector<std::string>& uniforms();
};

struct LensAndFrameShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(lensType)
    // image.
    static const std::vector<std::string>& samplers();
    // The vertex program's, then lensType.
    static const std::vector<std::string>& uniforms();
};

// Filters' programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& FiltersShaderCatalogue();

// The program texts, compiled in from the .vsh and .fsh files of this folder.
const std::map<std::string_view, std::string_view>& FiltersProgramTexts();
