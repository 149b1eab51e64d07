#pragma once
// The eleven tools by number. The number is also the tool button's tag and
// part of its control name, so it never changes.
#include <array>
#include <string>

enum VelloraFeature : unsigned {
    VelloraFeatureCrop = 0,
    VelloraFeatureWhiten = 1,
    VelloraFeatureSmooth = 2,
    VelloraFeatureDetails = 3,
    VelloraFeatureReshape = 4,
    VelloraFeaturePatch = 5,
    VelloraFeatureTones = 6,
    VelloraFeatureRedEye = 7,
    VelloraFeatureDefocus = 8,
    VelloraFeatureFilters = 9,
    VelloraFeatureFrames = 10,
};

inline constexpr unsigned kVelloraFeatureCount = 11;

// The layout resource that describes the tool's screen ("SmoothStoryboard");
// empty for a number that names no tool.
std::string VelloraFeatureLayoutResource(unsigned feature);
