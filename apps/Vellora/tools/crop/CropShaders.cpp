/*
 * Describes Crop's fragment program to the shader system: its text by name, its sampler, and its
 * uniforms (the shared textured-program inputs plus cropAlpha and cropRectangle). The catalogue
 * registers it, and every list is built once in a function-local static.
 */
#include "apps/Vellora/tools/crop/CropShaders.h"

const std::string& CropFeatureShaderFsh::source()
{
    return QBProgramText(CropProgramTexts(), "CropFeatureShaderFsh");
}

const std::vector<std::string>& CropFeatureShaderFsh::samplers()
{
    static const std::vector<std::string> names = {texture()};
    return names;
}

const std::vector<std::string>& CropFeatureShaderFsh::uniforms()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = VelloraTexturedProgramInputs::uniforms();
        // The two crop uniforms are appended after the inherited ones, so the base inputs keep
        // their order.
        all.insert(all.end(), {cropAlpha(), cropRectangle()});
        return all;
    }();
    return names;
}

const std::vector<QBShaderCatalogueEntry>& CropShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<CropFeatureShaderFsh>("CropFeatureShaderFsh"),
    };
    return catalogue;
}
