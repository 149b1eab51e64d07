/*
 * Supplies Details's fragment program text, looked up by name in the compiled-in program texts,
 * together with its uniform names. It also provides a one-entry catalogue that registers the
 * program under that same name.
 */
#include "apps/Vellora/tools/details/DetailsShaders.h"

const std::string& DetailsFeatureShaderFsh::source()
{
    return QBProgramText(DetailsProgramTexts(), "DetailsFeatureShaderFsh");
}

const std::vector<std::string>& DetailsFeatureShaderFsh::uniforms()
{
    static const std::vector<std::string> names = [] {
        auto all = VelloraSmoothedCopiesEffectInputs::uniforms();
        // The two bounds go after the inherited matrix names, so they always come last in the
        // list.
        all.insert(all.end(), {fineMaxScalingFactor(), coarseMaxScalingFactor()});
        return all;
    }();
    return names;
}

const std::vector<QBShaderCatalogueEntry>& DetailsShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<DetailsFeatureShaderFsh>("DetailsFeatureShaderFsh"),
    };
    return catalogue;
}
