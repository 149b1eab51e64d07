#pragma once
// Hue, saturation and brightness (HSV), each 0…1, and their conversion from
// and to the RGB colours the tools paint with.
#include "common/QBKit/base/QBColor.h"

#include <optional>

struct VelloraHSB {
    double hue = 0;         // 0…1 around the colour circle, red at 0
    double saturation = 0;  // 0 grey … 1 pure
    double brightness = 0;  // 0 black … 1 brightest
};

// The colour's hue, saturation and brightness; none for a colour that has no
// such form (a component that is not a number in 0…1). A grey has no hue of
// its own and black no saturation: `keep` gives them (the picker's current
// marks), so moving to a grey does not throw the hue slider back to red.
std::optional<VelloraHSB> VelloraHSBFromColor(QBColor color, VelloraHSB keep = {});
// The opaque colour of `hsb` (values outside 0…1 are brought into it).
QBColor VelloraColorFromHSB(VelloraHSB hsb);
