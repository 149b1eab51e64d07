/*
 * Looks up Filters' program texts by name and lists each fragment program's sampler and uniform
 * names. It pairs both fragment programs with the one shared vertex program in a catalogue. Each
 * list is a function-local static built on first use. Both uniform lists start with the vertex
 * program's names, so the matrix uniforms come first in each.
 */
#include "apps/Vellora/tools/filters/FiltersShaders.h"

const std::string& PostProcessingShaderVsh::source()
{
    return QBProgramText(FiltersProgramTexts(), "PostProcessingShaderVsh");
}

const std::string& GradientMappingShaderFsh::source()
{
    return QBProgramText(FiltersProgramTexts(), "GradientMappingShaderFsh");
}

const std::vector<std::string>& GradientMappingShaderFsh::samplers()
{
    // The position of each name matches the texture-unit order the header gives, so inserting a
    // name here moves every sampler after it to a different unit.
    static const std::vector<std::string> names = {
        image(), gradient0(), gradient1(), modulationTexture(), gradientsLocalTexture()};
    return names;
}

const std::vector<std::string>& GradientMappingShaderFsh::uniforms()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = PostProcessingShaderVsh::uniforms();
        // The opacities come first, then the two blending modes, whose values are the
        // FiltersBlendingMode numbers.
        all.insert(all.end(), {gradient0Opacity(), maxGradient0Opacity(), gradient1Opacity(), textureOpacity(),
                                  gradientBlendingMode(), textureBlendingMode()});
        return all;
    }();
    return names;
}

const std::string& LensAndFrameShaderFsh::source()
{
    return QBProgramText(FiltersProgramTexts(), "LensAndFrameShaderFsh");
}

const std::vector<std::string>& LensAndFrameShaderFsh::samplers()
{
    // The lens program samples only the picture; lensType chooses which lens it draws.
    static const std::vector<std::string> names = {image()};
    return names;
}

const std::vector<std::string>& LensAndFrameShaderFsh::uniforms()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = PostProcessingShaderVsh::uniforms();
        all.push_back(lensType());
        return all;
    }();
    return names;
}

const std::vector<QBShaderCatalogueEntry>& FiltersShaderCatalogue()
{
    // Each entry holds the name, the vertex text, the fragment text, the samplers, the uniforms,
    // and then the vertex program's attributes. The name is the same key used to look up the
    // fragment text.
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        {"GradientMappingShaderFsh", PostProcessingShaderVsh::source(), GradientMappingShaderFsh::source(),
            GradientMappingShaderFsh::samplers(), GradientMappingShaderFsh::uniforms(),
            PostProcessingShaderVsh::attributes()},
        {"LensAndFrameShaderFsh", PostProcessingShaderVsh::source(), LensAndFrameShaderFsh::source(),
            LensAndFrameShaderFsh::samplers(), LensAndFrameShaderFsh::uniforms(),
            PostProcessingShaderVsh::attributes()},
    };
    return catalogue;
}
