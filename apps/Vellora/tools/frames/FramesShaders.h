#pragma once
// Frames' programs (the .fsh texts beside this header), both drawn with the
// kit's texture vertex program: the frame laid round the picture and the
// before-and-after collage.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ArtisticFrameShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
    QB_PROGRAM_INPUT(frameTexture)
    QB_PROGRAM_INPUT(aspectRatio)
    QB_PROGRAM_INPUT(repetitionFactor)
    QB_PROGRAM_INPUT(frameWidthFactor)
    QB_PROGRAM_INPUT(frameType)
    // In texture-unit order: texture, frameTexture.
    static const std::vector<std::string>& samplers();
    // The vertex program's, then aspectRatio, repetitionFactor, frameWidthFactor, frameType.
    static const std::vector<std::string>& uniforms();
};

struct CollageFrameShaderFsh : VelloraTexturedProgramInputs {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
    QB_PROGRAM_INPUT(originalTexture)
    QB_PROGRAM_INPUT(collageTexture)
    QB_PROGRAM_INPUT(collageMask)
    QB_PROGRAM_INPUT(aspectRatio)
    QB_PROGRAM_INPUT(frameInset)
    QB_PROGRAM_INPUT(frameWidthFactor)
    // In texture-unit order: texture, originalTexture, collageTexture, collageMask.
    static const std::vector<std::string>& samplers();
    // The vertex program's, then aspectRatio, frameInset, frameWidthFactor.
    static const std::vector<std::string>& uniforms();
};

// Frames' programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& FramesShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& FramesProgramTexts();
