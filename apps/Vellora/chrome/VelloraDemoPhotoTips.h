#pragma once
// What the tips overlay of each demonstration photograph suggests: a few
// tools, each pointed at the place of the portrait where it shows best.
#include "apps/Vellora/editor/VelloraFeature.h"

#include <span>

struct VelloraDemoPhotoTip {
    VelloraFeature feature;
    const char* text;  // untranslated (N_); the overlay translates it
    // The place, as fractions of the photograph's width and height from its
    // top-left corner.
    double x;
    double y;
    // Where the text goes, in the same fractions: beside the face, not on
    // it. The pill's near edge (its right edge when the text is on the left
    // of the place) is at textX, its middle at textY.
    double textX;
    double textY;
    bool textOnLeft;
};

// The tips of demo photo `index` (0..3); empty for any other index.
std::span<const VelloraDemoPhotoTip> VelloraDemoPhotoTips(unsigned index);
