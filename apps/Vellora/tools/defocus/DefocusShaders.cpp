/*
 * Hands out Defocus's program texts, looked up by name, and a catalogue of both programs built on
 * first use.
 */
#include "apps/Vellora/tools/defocus/DefocusShaders.h"

const std::string& DefocusFeatureShaderFsh::source()
{
    return QBProgramText(DefocusProgramTexts(), "DefocusFeatureShaderFsh");
}

const std::string& DefocusFeatureShaderIPadFsh::source()
{
    // Built once from the phone text; later calls return this same cached string.
    static const std::string text = VelloraWithTabletResponse(DefocusFeatureShaderFsh::source());
    return text;
}

const std::vector<QBShaderCatalogueEntry>& DefocusShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<DefocusFeatureShaderFsh>("DefocusFeatureShaderFsh"),
        VelloraProgramCatalogueEntry<DefocusFeatureShaderIPadFsh>("DefocusFeatureShaderIPadFsh"),
    };
    return catalogue;
}
