/*
 * Keeps the tips of the four demonstration photographs as constant arrays and hands one out by
 * index. Each entry names the tool, its untranslated text, the place it points at and where its
 * pill goes, all as fractions of the photograph.
 */
#include "apps/Vellora/chrome/VelloraDemoPhotoTips.h"

#include "apps/Vellora/strings/VelloraStrings.h"

#include <array>

namespace {

// Places measured on the photographs; the texts sit on the background.
constexpr std::array kAstronaut {
    VelloraDemoPhotoTip {VelloraFeatureSmooth, N_("Smooth the cheeks"), 0.385, 0.250, 0.30, 0.25, true},
    VelloraDemoPhotoTip {VelloraFeatureWhiten, N_("Whiten the smile"), 0.440, 0.282, 0.63, 0.30, false},
    VelloraDemoPhotoTip {VelloraFeatureDetails, N_("Bring out the eyes"), 0.474, 0.197, 0.63, 0.17, false},
    VelloraDemoPhotoTip {VelloraFeatureDefocus, N_("Soften the background"), 0.880, 0.440, 0.80, 0.50, true},
};
// In kHopper's first entry the place is 40% across and 43% down; with textOnLeft the pill's right
// edge ends 27% across, its middle 45% down.
constexpr std::array kHopper {
    VelloraDemoPhotoTip {VelloraFeatureSmooth, N_("Soften the lines"), 0.400, 0.430, 0.27, 0.45, true},
    VelloraDemoPhotoTip {VelloraFeatureDetails, N_("Bring out the eyes"), 0.590, 0.343, 0.78, 0.33, false},
    VelloraDemoPhotoTip {VelloraFeatureTones, N_("Warm the skin"), 0.580, 0.450, 0.78, 0.47, false},
    VelloraDemoPhotoTip {VelloraFeatureDefocus, N_("Soften the flag"), 0.130, 0.250, 0.06, 0.20, true},
};
constexpr std::array kPhotographer {
    VelloraDemoPhotoTip {VelloraFeatureDetails, N_("Crisp the face"), 0.455, 0.290, 0.33, 0.24, true},
    VelloraDemoPhotoTip {VelloraFeatureDefocus, N_("Blur the buildings"), 0.840, 0.380, 0.78, 0.52, true},
    VelloraDemoPhotoTip {VelloraFeatureFilters, N_("Give it a look"), 0.800, 0.120, 0.72, 0.08, true},
};
constexpr std::array kAstronautCloseUp {
    VelloraDemoPhotoTip {VelloraFeatureSmooth, N_("Smooth the cheeks"), 0.290, 0.420, 0.16, 0.42, true},
    VelloraDemoPhotoTip {VelloraFeatureWhiten, N_("Whiten the smile"), 0.400, 0.490, 0.68, 0.54, false},
    VelloraDemoPhotoTip {VelloraFeatureDetails, N_("Bring out the eyes"), 0.465, 0.343, 0.68, 0.28, false},
};

}  // namespace

// Indexes 0 to 3 give kAstronaut, kHopper, kPhotographer and kAstronautCloseUp; the spans view
// static arrays and stay valid for the whole run, and an empty span leaves the overlay with no
// pills.
std::span<const VelloraDemoPhotoTip> VelloraDemoPhotoTips(unsigned index)
{
    switch (index) {
    case 0:
        return kAstronaut;
    case 1:
        return kHopper;
    case 2:
        return kPhotographer;
    case 3:
        return kAstronautCloseUp;
    default:
        return {};
    }
}
