#pragma once
// The program catalogue of the brush retouch tools (Smooth, Details, Whiten,
// Defocus). Each effect program draws with the kit's texture vertex program.
//
// The tablet variants share their phone program's text, built with
// QB_TABLET_RESPONSE defined; the whitening programs are built behind the
// shared colour conversions (ToothbrushColour.fsh).
#include "QBKit/shaders/QBShaderCatalogue.h"

struct SmoothFeatureShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(alphaChannel)
    QB_PROGRAM_INPUT(fineSmoothImage)
    QB_PROGRAM_INPUT(coarseSmoothImage)
};

struct SmoothFeatureShaderIPadFsh : SmoothFeatureShaderFsh {
    static const std::string& source();
};

struct DetailsFeatureShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(alphaChannel)
    QB_PROGRAM_INPUT(fineSmoothImage)
    QB_PROGRAM_INPUT(coarseSmoothImage)
    QB_PROGRAM_INPUT(fineMaxScalingFactor)
    QB_PROGRAM_INPUT(coarseMaxScalingFactor)
};

struct ToothbrushFeatureShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(alphaChannel)
};

struct ToothbrushPreprocessingShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

struct DefocusFeatureShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(image)
    QB_PROGRAM_INPUT(alphaChannel)
    QB_PROGRAM_INPUT(fineSmoothImage)
    QB_PROGRAM_INPUT(coarseSmoothImage)
};

struct DefocusFeatureShaderIPadFsh : DefocusFeatureShaderFsh {
    static const std::string& source();
};

// Every brush tool program with the inputs its tool registers.
const std::vector<QBShaderCatalogueEntry>& VelloraBrushShaderCatalogue();
