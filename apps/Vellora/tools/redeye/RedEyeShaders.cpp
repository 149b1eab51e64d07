/*
 * Supplies the red eye program's source text, sampler names and uniform names, each built once and
 * kept in a function-local static, and a catalogue that registers the program under its name.
 */
#include "apps/Vellora/tools/redeye/RedEyeShaders.h"

const std::string& RedEyeCircleFeatureShaderFsh::source()
{
    return QBProgramText(RedEyeProgramTexts(), "RedEyeCircleFeatureShaderFsh");
}

const std::vector<std::string>& RedEyeCircleFeatureShaderFsh::samplers()
{
    static const std::vector<std::string> names = {image()};
    return names;
}

const std::vector<std::string>& RedEyeCircleFeatureShaderFsh::uniforms()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = VelloraTexturedProgramInputs::uniforms();
        // The program's own uniforms are appended after the shared textured-program inputs.
        all.insert(all.end(), {aspectRatio(), center(), radius(), eyeColor(), manipulationType(), useFeature()});
        return all;
    }();
    return names;
}

const std::vector<QBShaderCatalogueEntry>& RedEyeShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<RedEyeCircleFeatureShaderFsh>("RedEyeCircleFeatureShaderFsh"),
    };
    return catalogue;
}
