#pragma once
// The two demonstration portraits the looks are judged on, with where their
// faces and skin are, and the measures of a look on a face: the hue of the
// skin and how many face pixels it clips that were not clipped before.
// Pictures are RGBA bytes as the textures hold them.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace FiltersPortraits {

struct Portrait {
    std::string name;
    cv::Mat rgba;                    // empty when the file is missing
    cv::Rect face;                   // forehead to chin, cheek to cheek
    std::vector<cv::Rect> skin;      // patches of bare skin (cheeks, forehead)
};

// The astronaut and the admiral (demo-photo-1 and demo-photo-2).
const std::vector<Portrait>& portraits();

// The mean colour of the patches, as hue in degrees (0…360) and HSV
// saturation (0…1).
struct Hue {
    double degrees = 0;
    double saturation = 0;
};
Hue skinHue(const cv::Mat& rgba, const std::vector<cv::Rect>& patches);
// Skin that a viewer still reads as skin: red to yellow-orange hues, or
// nearly grey (toned black and white).
bool plausibleSkin(const Hue& hue);
// The share of `region`'s pixels that have a channel at 0 or 255 in `after`
// but had none in `before`.
double newlyClippedFraction(const cv::Mat& before, const cv::Mat& after, const cv::Rect& region);

}  // namespace FiltersPortraits
