#pragma once
// The sixteen eye colours, their names and their button images.
#include "apps/Vellora/tools/shared/ColorInfo.h"

namespace RedEyePalette {

const ColorInfo& colors();
// What assistive technology reads for colour `tag` (English; through the
// string table where shown).
const char* spokenName(unsigned tag);

}  // namespace RedEyePalette
