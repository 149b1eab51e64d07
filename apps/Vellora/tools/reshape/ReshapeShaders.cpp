/*
 * Looks up Reshape's vertex and fragment program texts by name and lists the attribute, uniform
 * and sampler names each side declares; the catalogue joins them into one entry.
 */
#include "apps/Vellora/tools/reshape/ReshapeShaders.h"

const std::string& ReshapeMeshVsh::source()
{
    return QBProgramText(ReshapeProgramTexts(), "ReshapeMeshVsh");
}

const std::vector<std::string>& ReshapeMeshVsh::attributes()
{
    // Built once on first use; the order is the binding order the header gives.
    static const std::vector<std::string> names = {position(), texcoord()};
    return names;
}

const std::vector<std::string>& ReshapeMeshVsh::uniforms()
{
    static const std::vector<std::string> names = {modelview(), projection()};
    return names;
}

const std::string& ReshapeMeshFsh::source()
{
    return QBProgramText(ReshapeProgramTexts(), "ReshapeMeshFsh");
}

const std::vector<std::string>& ReshapeMeshFsh::samplers()
{
    static const std::vector<std::string> names = {texture()};
    return names;
}

const std::vector<QBShaderCatalogueEntry>& ReshapeShaderCatalogue()
{
    // The entry is keyed by the fragment program's name; uniforms and attributes come from the
    // vertex side, samplers from the fragment side.
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        {"ReshapeMeshFsh", ReshapeMeshVsh::source(), ReshapeMeshFsh::source(), ReshapeMeshFsh::samplers(),
            ReshapeMeshVsh::uniforms(), ReshapeMeshVsh::attributes()},
    };
    return catalogue;
}
