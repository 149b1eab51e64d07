#pragma once
// Smooth's programs: the effect program (SmoothFeatureShader.fsh beside this
// header) and its tablet variant, the same text built with
// QB_TABLET_RESPONSE defined. Both read the picture, the mask and the
// session's two smoothed copies.
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

#include <map>
#include <string_view>

struct SmoothFeatureShaderFsh : VelloraSmoothedCopiesEffectInputs {
    static const std::string& source();
};

struct SmoothFeatureShaderIPadFsh : SmoothFeatureShaderFsh {
    static const std::string& source();
};

// Smooth's programs with the inputs the tool registers.
const std::vector<QBShaderCatalogueEntry>& SmoothShaderCatalogue();

// The program texts, compiled in from the .fsh files of this folder.
const std::map<std::string_view, std::string_view>& SmoothProgramTexts();
