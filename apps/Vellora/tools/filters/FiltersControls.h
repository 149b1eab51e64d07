/*
 * Maps each Filters category to the names of its chrome strip and its category button. It lists
 * the four categories in the order the tool loops over them, and says which ones have an
 * adjustable strength. Everything is inline, so each part of the tool that includes this header
 * shares one definition.
 */
#pragma once
// What the parts of FiltersViewController share about its categories: the
// strip and the button of each, and which ones have a strength.
#include "apps/Vellora/tools/filters/FiltersViewController.h"

namespace FiltersControls {

inline const char* stripName(FiltersViewController::Category category)
{
    switch (category) {
    case FiltersViewController::kPaper: return FiltersViewController::kPaperStrip;
    case FiltersViewController::kLighting: return FiltersViewController::kLightingStrip;
    case FiltersViewController::kLens: return FiltersViewController::kLensStrip;
    case FiltersViewController::kTexture: return FiltersViewController::kTextureStrip;
    // Any other value yields an empty string rather than a null pointer.
    default: return "";
    }
}

inline const char* categoryButton(FiltersViewController::Category category)
{
    switch (category) {
    case FiltersViewController::kPaper: return FiltersViewController::kPaperButton;
    case FiltersViewController::kLighting: return FiltersViewController::kLightingButton;
    case FiltersViewController::kLens: return FiltersViewController::kLensButton;
    case FiltersViewController::kTexture: return FiltersViewController::kTextureButton;
    default: return "";
    }
}

// Paper, lighting, lens, texture: setupChrome, resetToolState and the help handlers all iterate in
// this order.
inline constexpr FiltersViewController::Category kCategories[] = {FiltersViewController::kPaper,
    FiltersViewController::kLighting, FiltersViewController::kLens, FiltersViewController::kTexture};

// The lens is left out because it has no opacity; while its strip is active, a strength drag or
// the intensity label does nothing.
inline bool isEditable(FiltersViewController::Category category)
{
    return category == FiltersViewController::kPaper || category == FiltersViewController::kLighting
        || category == FiltersViewController::kTexture;
}

}  // namespace FiltersControls
