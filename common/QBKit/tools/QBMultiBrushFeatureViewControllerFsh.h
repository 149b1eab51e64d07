#pragma once
// The eraser program of the layered brush tools (programs/
// QBMultiBrushFeatureViewController.fsh): "image" blended towards "original"
// in proportion to the mask "alphaChannel"; drawn with the kit's texture
// vertex program.
#include "common/QBKit/shaders/QBShaderCatalogue.h"

#include <string>
#include <vector>

struct QBMultiBrushFeatureViewControllerFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(original)
    QB_PROGRAM_INPUT(alphaChannel)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    // In texture-unit order: image, original, alphaChannel.
    static const std::vector<std::string>& samplers();
    // modelview, projection.
    static const std::vector<std::string>& uniforms();
    // The catalogue entry, for the tests that link every program.
    static QBShaderCatalogueEntry catalogueEntry();
};

// The tools layer's program texts, compiled in from programs/.
const std::map<std::string_view, std::string_view>& QBToolProgramTexts();
