#pragma once
// The artwork of the before/after picture, drawn at build time
// (resources/BeforeAfterResources.cpp) and read by name from the
// application's resources.
#include "apps/Vellora/export/CairoImageSurface.h"

#include <array>
#include <string>

namespace BeforeAfterPictures {

inline constexpr const char* kBackground = "before-after-bg.png";  // the repeating pattern
inline constexpr const char* kShadowTop = "before-after-shadow-top.png";
inline constexpr const char* kShadowBottom = "before-after-shadow-bottom.png";
inline constexpr const char* kShadowLeft = "before-after-shadow-left.png";
inline constexpr const char* kShadowRight = "before-after-shadow-right.png";
inline constexpr const char* kBeforeCaption = "before-after-original.png";
inline constexpr const char* kAfterCaption = "before-after-lumiq.png";

inline constexpr std::array<const char*, 7> kAllNames = {
    kBackground, kShadowTop, kShadowBottom, kShadowLeft, kShadowRight, kBeforeCaption, kAfterCaption};

// The named picture from the resources; null, with a warning logged, when it
// is missing or does not decode.
CairoSurface load(const std::string& name);

}  // namespace BeforeAfterPictures
