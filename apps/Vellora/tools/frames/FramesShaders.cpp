/*
 * Ties the two Frames fragment programs to their compiled-in texts and to the names of their
 * inputs, and lists both programs for registration. Each source() looks up its text by program
 * name in FramesProgramTexts. The sampler and uniform lists are static vectors built on first
 * call, and each uniform list starts with the textured vertex program's uniforms, followed by the
 * program's own.
 */
#include "apps/Vellora/tools/frames/FramesShaders.h"

namespace {

// Copies the base list and appends the program's own names after it, in the order given; each
// uniforms() caches the result.
std::vector<std::string> withVertexUniforms(std::initializer_list<std::string> own)
{
    std::vector<std::string> all = VelloraTexturedProgramInputs::uniforms();
    all.insert(all.end(), own);
    return all;
}

}  // namespace

const std::string& ArtisticFrameShaderFsh::source()
{
    return QBProgramText(FramesProgramTexts(), "ArtisticFrameShaderFsh");
}

const std::vector<std::string>& ArtisticFrameShaderFsh::samplers()
{
    static const std::vector<std::string> names = {texture(), frameTexture()};
    return names;
}

const std::vector<std::string>& ArtisticFrameShaderFsh::uniforms()
{
    static const std::vector<std::string> names =
        withVertexUniforms({aspectRatio(), repetitionFactor(), frameWidthFactor(), frameType()});
    return names;
}

const std::string& CollageFrameShaderFsh::source()
{
    return QBProgramText(FramesProgramTexts(), "CollageFrameShaderFsh");
}

const std::vector<std::string>& CollageFrameShaderFsh::samplers()
{
    static const std::vector<std::string> names = {texture(), originalTexture(), collageTexture(), collageMask()};
    return names;
}

const std::vector<std::string>& CollageFrameShaderFsh::uniforms()
{
    static const std::vector<std::string> names = withVertexUniforms({aspectRatio(), frameInset(), frameWidthFactor()});
    return names;
}

const std::vector<QBShaderCatalogueEntry>& FramesShaderCatalogue()
{
    // Each entry's name must match the key that source() passes to QBProgramText, so renaming a
    // program means changing both strings.
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<ArtisticFrameShaderFsh>("ArtisticFrameShaderFsh"),
        VelloraProgramCatalogueEntry<CollageFrameShaderFsh>("CollageFrameShaderFsh"),
    };
    return catalogue;
}
