/*
 * Supplies Smooth's two program texts and the catalogue that lists both. The phone text is looked
 * up by its name in the compiled-in table. The tablet text is derived from the phone text.
 */
#include "apps/Vellora/tools/smooth/SmoothShaders.h"

const std::string& SmoothFeatureShaderFsh::source()
{
    return QBProgramText(SmoothProgramTexts(), "SmoothFeatureShaderFsh");
}

const std::string& SmoothFeatureShaderIPadFsh::source()
{
    // Made once, on the first call, by passing the phone text through VelloraWithTabletResponse.
    // The static keeps the returned reference valid.
    static const std::string text = VelloraWithTabletResponse(SmoothFeatureShaderFsh::source());
    return text;
}

const std::vector<QBShaderCatalogueEntry>& SmoothShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<SmoothFeatureShaderFsh>("SmoothFeatureShaderFsh"),
        VelloraProgramCatalogueEntry<SmoothFeatureShaderIPadFsh>("SmoothFeatureShaderIPadFsh"),
    };
    return catalogue;
}
