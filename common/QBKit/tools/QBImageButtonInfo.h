#pragma once
// One button of an image-button strip (a palette of eye colours, the looks of
// a filter, the ratios of a crop): the chrome lays the buttons from left to
// right, the button's index in the list being its tag, and keeps exactly one
// selected (or none). The images are resources by name.
#include <string>
#include <vector>

struct QBImageButtonInfo {
    std::string icon;            // image resource, e.g. "red-eye-grey.png"
    std::string selectedIcon;    // shown while selected; empty: the icon with a border
    std::string caption;         // shown under the image; empty: none
    std::string accessibleName;  // what assistive technology reads; empty: the caption
    double horizontalSpacing = 0;             // points before every button but the first
    double firstButtonHorizontalSpacing = 0;  // points before the first

    bool operator==(const QBImageButtonInfo&) const = default;
};

namespace QBImageButtonInfoCollection {

// One button per icon, captioned with the description of the same index (none
// when there are fewer descriptions), both spacings `spacing`.
std::vector<QBImageButtonInfo> withIcons(const std::vector<std::string>& icons,
    const std::vector<std::string>& descriptions, double spacing);

}  // namespace QBImageButtonInfoCollection
