/*
 * Builds each whitening program's text once and lists both programs in one catalogue. Each text is
 * the shared colour conversions followed by the named program. Function-local statics keep the
 * returned references valid for the whole process, and the first caller pays for the
 * concatenation.
 */
#include "apps/Vellora/tools/whiten/WhitenShaders.h"

namespace {

// A whitening program's text behind the shared colour conversions.
std::string withColourConversions(std::string_view name)
{
    // The conversions go first, so the program text after them can use what they define.
    return QBProgramText(WhitenProgramTexts(), "ToothbrushColourFsh") + QBProgramText(WhitenProgramTexts(), name);
}

}  // namespace

const std::string& ToothbrushFeatureShaderFsh::source()
{
    static const std::string text = withColourConversions("ToothbrushFeatureShaderFsh");
    return text;
}

const std::string& ToothbrushPreprocessingShaderFsh::source()
{
    static const std::string text = withColourConversions("ToothbrushPreprocessingShaderFsh");
    return text;
}

const std::vector<std::string>& ToothbrushPreprocessingShaderFsh::samplers()
{
    // The preprocessing program samples only its one input texture.
    static const std::vector<std::string> names = {texture()};
    return names;
}

const std::vector<QBShaderCatalogueEntry>& WhitenShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<ToothbrushFeatureShaderFsh>("ToothbrushFeatureShaderFsh"),
        VelloraProgramCatalogueEntry<ToothbrushPreprocessingShaderFsh>("ToothbrushPreprocessingShaderFsh"),
    };
    return catalogue;
}
