#pragma once
// Tones' programs: the effect (TonesFeatureShader.fsh) and the coarse-tone
// update (TonesSmoothUpdateShader.fsh), each preceded by the colour model
// both share (TonesToneShift.fsh); the eraser layer's coarse blend is the
// kit's QBMultiBrushFeatureViewControllerFsh. All are drawn with the kit's
// texture vertex program.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct TonesFeatureShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(initialImage)
    QB_PROGRAM_INPUT(alphaChannel)
    QB_PROGRAM_INPUT(initialCoarseSmoothImage)
    QB_PROGRAM_INPUT(currentCoarseSmoothImage)
    QB_PROGRAM_INPUT(brushColor)
    // In texture-unit order: initialImage, alphaChannel, initialCoarseSmoothImage, currentCoarseSmoothImage.
    static const std::vector<std::string>& samplers();
    // modelview, projection, brushColor.
    static const std::vector<std::string>& uniforms();
};

struct TonesSmoothUpdateShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(coarseSmoothImage)
    QB_PROGRAM_INPUT(alphaChannel)
    QB_PROGRAM_INPUT(brushColor)
    // coarseSmoothImage, alphaChannel.
    static const std::vector<std::string>& samplers();
    // modelview, projection, brushColor.
    static const std::vector<std::string>& uniforms();
};

// Tones' programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& TonesShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& TonesProgramTexts();
