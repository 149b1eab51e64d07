/*
 * Builds each shared list of program input names once, in a function-local static, and returns it
 * by reference for catalogue entries and controllers. It also makes the tablet text of a program
 * by inserting a QB_TABLET_RESPONSE define into its source.
 */
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

const std::vector<std::string>& VelloraTexturedProgramInputs::uniforms()
{
    static const std::vector<std::string> names = {QBTextureShaderVsh::modelview(), QBTextureShaderVsh::projection()};
    return names;
}

const std::vector<std::string>& VelloraTexturedProgramInputs::attributes()
{
    static const std::vector<std::string> names = {QBTextureShaderVsh::position(), QBTextureShaderVsh::texcoord()};
    return names;
}

const std::vector<std::string>& VelloraBrushEffectInputs::samplers()
{
    static const std::vector<std::string> names = {image(), alphaChannel()};
    return names;
}

const std::vector<std::string>& VelloraSmoothedCopiesEffectInputs::samplers()
{
    static const std::vector<std::string> names = {image(), alphaChannel(), coarseSmoothImage(), fineSmoothImage()};
    return names;
}

std::string VelloraWithTabletResponse(const std::string& source)
{
    static constexpr const char* kTabletResponse = "#define QB_TABLET_RESPONSE 1\n";
    // With an extension line, the define goes right after the first "#extension" line. For
    // example, "#extension E : enable\nvoid main..." becomes "#extension E : enable\n#define
    // QB_TABLET_RESPONSE 1\nvoid main...". Without one, the define is prepended.
    const auto extension = source.find("#extension");
    if (extension == std::string::npos)
        return kTabletResponse + source;
    const auto lineEnd = source.find('\n', extension);
    return source.substr(0, lineEnd + 1) + kTabletResponse + source.substr(lineEnd + 1);
}
