#pragma once
// What the tools' effect programs have in common. Every input name is written
// once: a program's class (in its tool's <Tool>Shaders.h, beside its text)
// inherits its list from one of these, and its catalogue entry, the
// controller that draws with it and the tests all take the names from that
// class.
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/shaders/QBShaderCatalogue.h"

#include <string>
#include <vector>

// A program drawn with the kit's texture vertex program (QBTextureShaderVsh).
struct VelloraTexturedProgramInputs {
    // "modelview", "projection".
    static const std::vector<std::string>& uniforms();
    // "position", "texcoord".
    static const std::vector<std::string>& attributes();
};

// A brush tool's effect program: it reads the working picture and the
// painted mask.
struct VelloraBrushEffectInputs : VelloraTexturedProgramInputs {
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(alphaChannel)
    // In texture-unit order: image, alphaChannel.
    static const std::vector<std::string>& samplers();
};

// An effect program that also reads a fine and a coarse smoothed copy of the
// picture (Smooth, Details, Defocus; see SmoothedCopiesBrushViewController).
struct VelloraSmoothedCopiesEffectInputs : VelloraBrushEffectInputs {
    QB_PROGRAM_INPUT(fineSmoothImage)
    QB_PROGRAM_INPUT(coarseSmoothImage)
    // In texture-unit order: image, alphaChannel, coarseSmoothImage, fineSmoothImage.
    static const std::vector<std::string>& samplers();
};

// The catalogue entry of `Program` (a class as above with source()) under
// the name of its class, drawn with the kit's texture vertex program.
template <typename Program>
QBShaderCatalogueEntry VelloraProgramCatalogueEntry(std::string name)
{
    return {std::move(name), QBTextureShaderVsh::source(), Program::source(), Program::samplers(),
        Program::uniforms(), Program::attributes()};
}

// The tablet variant of a phone program: its text with QB_TABLET_RESPONSE
// defined (after its #extension line if it has one: GLSL ES wants that
// before any other token).
std::string VelloraWithTabletResponse(const std::string& source);
