/*
 * Describes the eraser program to the shader catalogue: its fragment text is looked up by name
 * among the tools' program texts, its sampler and uniform names are listed, and the catalogue
 * entry pairs it with the kit's texture vertex program and that program's attributes.
 */
#include "common/QBKit/tools/QBMultiBrushFeatureViewControllerFsh.h"

#include "common/QBKit/shaders/QBKitShaders.h"

const std::string& QBMultiBrushFeatureViewControllerFsh::source()
{
    return QBProgramText(QBToolProgramTexts(), "QBMultiBrushFeatureViewControllerFsh");
}

const std::vector<std::string>& QBMultiBrushFeatureViewControllerFsh::samplers()
{
    // The list is built once, on the first call, and kept for the life of the program, so callers
    // may hold on to the returned reference.
    static const std::vector<std::string> names {image(), original(), alphaChannel()};
    return names;
}

const std::vector<std::string>& QBMultiBrushFeatureViewControllerFsh::uniforms()
{
    static const std::vector<std::string> names {modelview(), projection()};
    return names;
}

QBShaderCatalogueEntry QBMultiBrushFeatureViewControllerFsh::catalogueEntry()
{
    return {"QBMultiBrushFeatureViewControllerFsh", QBTextureShaderVsh::source(), source(), samplers(), uniforms(),
        {QBTextureShaderVsh::position(), QBTextureShaderVsh::texcoord()}};
}
