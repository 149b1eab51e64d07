#pragma once
// Reshape's program: the warp grid drawn with the picture as its texture
// (ReshapeMesh.vsh and ReshapeMesh.fsh beside this header).
#include "common/QBKit/shaders/QBShaderCatalogue.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ReshapeMeshVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    // In the order they are bound: position (0), texcoord (1).
    static const std::vector<std::string>& attributes();
    // modelview, projection.
    static const std::vector<std::string>& uniforms();
};

struct ReshapeMeshFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
    // texture.
    static const std::vector<std::string>& samplers();
};

// Reshape's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& ReshapeShaderCatalogue();

// The program texts, compiled in from the .vsh and .fsh files of this folder.
const std::map<std::string_view, std::string_view>& ReshapeProgramTexts();
