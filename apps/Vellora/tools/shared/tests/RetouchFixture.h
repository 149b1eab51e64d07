#pragma once
// Portraits with marks a retoucher removes, and the measurements a
// photographer would judge a retouch by. A demonstration portrait is the
// clean reference; its marked copy has small dark blemishes on the skin and
// a little sensor noise. Pictures are RGBA bytes; levels are 0..255 luma.
#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace RetouchFixture {

struct Portrait {
    std::string name;
    cv::Mat clean;
    std::vector<cv::Rect> skin;  // cheeks, forehead, chin
    cv::Rect face;               // eyes, brows, lips and the face's outline
    cv::Rect painted;            // where the brush goes: the whole face
};

// The two demonstration portraits with their regions; empty `clean` when
// the resource is missing.
Portrait hopper();
Portrait astronaut();

struct Blemish {
    cv::Point2d centre;
    double radius;  // pixels
    double depth;   // levels darker at the middle
};

struct MarksOptions {
    double minRadius = 2, maxRadius = 4;
    double minDepth = 15, maxDepth = 25;
    double noise = 2;  // standard deviation per channel, levels
    std::uint64_t seed = 15;
};

struct Marked {
    cv::Mat picture;
    std::vector<Blemish> blemishes;
};

// Reddish-brown soft-edged spots one every 16 pixels or so over the skin,
// each with room for its surround inside the skin, and noise everywhere.
Marked withBlemishes(const Portrait& portrait, const MarksOptions& options = {});

// Mean over the blemishes of how much darker each spot's disc is than the
// ring around it (levels), less what the same places measure on `reference`.
double blemishContrast(const cv::Mat& rgba, const cv::Mat& reference, const std::vector<Blemish>& blemishes);
// Root mean square of luma minus its Gaussian blur (sigma 2 px) over the skin
// (levels): the skin's fine texture.
double skinHighFrequency(const cv::Mat& rgba, const std::vector<cv::Rect>& skin);
// Mean CIEDE2000 difference over the skin between two pictures seen at
// colour scale (both blurred with sigma 2 px first, so grain does not count).
double meanSkinDeltaE2000(const cv::Mat& a, const cv::Mat& b, const std::vector<cv::Rect>& skin);
// The largest difference of luma (levels) between two pictures blurred with
// sigma 4 px over the skin: a patch that came out lighter or darker.
double largestBlotch(const cv::Mat& a, const cv::Mat& b, const std::vector<cv::Rect>& skin);
// The strongest 5% of `reference`'s edges in `region` (eyes, brows, lips,
// outline) as a mask, and the band 2 to 6 pixels beside them where a halo
// would show.
cv::Mat strongEdges(const cv::Mat& reference, const cv::Rect& region);
cv::Mat besideEdges(const cv::Mat& edges);
// Mean gradient magnitude over `pixels` (levels per pixel).
double meanGradientLevels(const cv::Mat& rgba, const cv::Mat& pixels);
// Mean luma difference a - b (levels) over `pixels`: a band beside the edges
// that came out lighter or darker (a halo) shows as a shift.
double meanLumaShift(const cv::Mat& a, const cv::Mat& b, const cv::Mat& pixels);

// How far (levels, any colour channel) a pixel of `after` lies outside the
// range of its 5 x 5 neighbourhood in `before`, at most: a halo or a rim.
int largestStepBeyondNeighbourhood(const cv::Mat& after, const cv::Mat& before);
// Root mean square of luma minus its Gaussian blur (sigma 2 px) over a
// region (levels): its local contrast.
double localContrast(const cv::Mat& rgba, const cv::Rect& region);

// CIEDE2000 of two CIE L*a*b* colours.
double deltaE2000(const cv::Vec3d& lab1, const cv::Vec3d& lab2);

}  // namespace RetouchFixture
