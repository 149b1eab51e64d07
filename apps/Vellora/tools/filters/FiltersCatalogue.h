#pragma once
// The four catalogues of Filters: papers (photo toning through a gradient
// map of the picture's brightness), lightings (a tone curve per channel, also
// a gradient image), lenses (a simulated camera lens, drawn once per choice)
// and textures (an overlay image). Row 0 of each is "Original": no effect.
//
// Descriptions are English (N_: translated where shown); the lens names are
// the cameras' own and stay as they are. Images are resources by name, made
// at build time by resources/FiltersResources.cpp.
#include <string>
#include <vector>

// How a paper's toned colour or a texture meets the picture (the programs'
// "gradientBlendingMode" and "textureBlendingMode").
enum FiltersBlendingMode : int {
    FiltersBlendNormal = 0,    // the toned colour (the texture over its own alpha)
    FiltersBlendOverlay = 1,
    FiltersBlendSoftLight = 2,
    FiltersBlendScreen = 3,
    FiltersBlendColor = 4,     // hue and saturation of the top, brightness of the picture
    FiltersBlendMultiply = 5,
};

struct FiltersPaperRow {
    const char* description;
    const char* gradient;
    const char* icon;
    double maximum;  // the strongest the paper gets (its opacity at full strength)
    int blendingMode;
};

struct FiltersLightingRow {
    const char* description;
    const char* gradient;
    const char* icon;
};

struct FiltersLensRow {
    const char* description;
    const char* icon;
};

struct FiltersTextureRow {
    const char* description;
    const char* image;
    const char* icon;
    int blendingMode;
};

namespace FiltersCatalogue {

const std::vector<FiltersPaperRow>& paper();
const std::vector<FiltersLightingRow>& lighting();
const std::vector<FiltersLensRow>& lens();
const std::vector<FiltersTextureRow>& texture();

// Lenses from this row on move or blur pixels: a mask painted under one
// lens no longer lies where it was painted under another.
inline constexpr unsigned kFirstLensMovingPixels = 4;

// The images the tool's other controls show (category buttons, the local
// editing panel), each a resource name.
const std::vector<std::string>& controlImages();
// Every image the catalogues and controls name.
std::vector<std::string> allImageNames();

}  // namespace FiltersCatalogue
