#pragma once
// Defocus's programs: the effect program (DefocusFeatureShader.fsh beside
// this header) and its tablet variant, the same text built with
// QB_TABLET_RESPONSE defined. Both read the picture, the mask and the tool's
// own two box-filtered copies (DefocusCopies).
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct DefocusFeatureShaderFsh : VelloraSmoothedCopiesEffectInputs {
    static const std::string& source();
};

struct DefocusFeatureShaderIPadFsh : DefocusFeatureShaderFsh {
    static const std::string& source();
};

// Defocus's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& DefocusShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& DefocusProgramTexts();
