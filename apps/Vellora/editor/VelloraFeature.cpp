/*
 * Maps a tool number to its layout resource name by table lookup.
 */
#include "apps/Vellora/editor/VelloraFeature.h"

std::string VelloraFeatureLayoutResource(unsigned feature)
{
    static constexpr std::array<const char*, kVelloraFeatureCount> kLayouts = {
        "CropStoryboard", "ToothbrushStoryboard", "SmoothStoryboard", "DetailsStoryboard",
        "ReshapeStoryboard", "PatchStoryboard", "TonesStoryboard", "RedEyeStoryboard",
        "DefocusStoryboard", "FiltersStoryboard", "FramesStoryboard",
    };
    // A number at or past the table size, such as 11, gives an empty name.
    return feature < kLayouts.size() ? kLayouts[feature] : std::string();
}
