#pragma once
// Tones' 28 colours: skin tones first (tags 0 to 17, light to dark), then
// pinks, corals and reds for blush and lips (tags 18 to 27). The button of
// tag t is the image "button<t>.png" (made by resources/TonesResources.cpp).
#include "apps/Vellora/tools/shared/ColorInfo.h"

namespace TonesPalette {

const ColorInfo& colors();
// What assistive technology reads for colour `tag` (English; through the
// string table where shown).
const char* spokenName(unsigned tag);

}  // namespace TonesPalette
