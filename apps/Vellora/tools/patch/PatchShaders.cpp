/*
 * Names the inputs of Patch's mesh program and registers its vertex and fragment pair in the
 * tool's shader catalogue. The texts are looked up in PatchProgramTexts by key. The input lists
 * and the catalogue are function-local statics, built on the first call and returned by reference
 * afterwards.
 */
#include "apps/Vellora/tools/patch/PatchShaders.h"

const std::string& CircularMeshVsh::source()
{
    return QBProgramText(PatchProgramTexts(), "CircularMeshVsh");
}

const std::vector<std::string>& CircularMeshVsh::attributes()
{
    static const std::vector<std::string> names = {position(), color(), sourceTextureCoord(), targetTextureCoord()};
    return names;
}

const std::vector<std::string>& CircularMeshVsh::uniforms()
{
    static const std::vector<std::string> names = {modelviewProjectionMatrix()};
    return names;
}

const std::string& CircularMeshFsh::source()
{
    return QBProgramText(PatchProgramTexts(), "CircularMeshFsh");
}

const std::vector<std::string>& CircularMeshFsh::samplers()
{
    static const std::vector<std::string> names = {image()};
    return names;
}

const std::vector<QBShaderCatalogueEntry>& PatchShaderCatalogue()
{
    // The single entry pairs both stages under the key CircularMeshFsh, with the fragment samplers
    // and the vertex uniforms and attributes.
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        {"CircularMeshFsh", CircularMeshVsh::source(), CircularMeshFsh::source(), CircularMeshFsh::samplers(),
            CircularMeshVsh::uniforms(), CircularMeshVsh::attributes()},
    };
    return catalogue;
}
