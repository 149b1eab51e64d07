#pragma once
// Patch's programs (CircularMesh.vsh and CircularMesh.fsh beside this
// header): the disc that carries the source onto the target.
#include "common/QBKit/shaders/QBShaderCatalogue.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct CircularMeshVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(color)
    QB_PROGRAM_INPUT(sourceTextureCoord)
    QB_PROGRAM_INPUT(targetTextureCoord)
    QB_PROGRAM_INPUT(modelviewProjectionMatrix)
    // In the order they are bound: position, color, sourceTextureCoord, targetTextureCoord.
    static const std::vector<std::string>& attributes();
    // modelviewProjectionMatrix.
    static const std::vector<std::string>& uniforms();
};

struct CircularMeshFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    // image (texture unit 0: the picture the patch is taken from and drawn over).
    static const std::vector<std::string>& samplers();
};

// Patch's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& PatchShaderCatalogue();

// The program texts, compiled in from the .vsh and .fsh files of this folder.
const std::map<std::string_view, std::string_view>& PatchProgramTexts();
