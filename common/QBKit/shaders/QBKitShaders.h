#pragma once
// The kit's program catalogue.
#include "QBKit/shaders/QBShaderCatalogue.h"

struct QBTextureShaderVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
};

struct QBTextureShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

struct QBTextureShaderHalfFloatFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

struct QBTextureShaderFloatFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

struct QBBilateralFilterVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    QB_PROGRAM_INPUT(texelWidthOffset)
    QB_PROGRAM_INPUT(texelHeightOffset)
};

struct QBBilateralFilterFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(originalTexture)
    QB_PROGRAM_INPUT(processedTexture)
    QB_PROGRAM_INPUT(rangeSigma)
};

struct QBBoxFilterVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    QB_PROGRAM_INPUT(texelWidthOffset)
    QB_PROGRAM_INPUT(texelHeightOffset)
};

struct QBBoxFilterFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(originalTexture)
    QB_PROGRAM_INPUT(processedTexture)
};

struct QBDrawShaderVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
};

struct QBDrawShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(color)
};

// Every program of the kit with the inputs its users register.
const std::vector<QBShaderCatalogueEntry>& QBKitShaderCatalogue();
