/*
 * Builds image-button lists from parallel lists of icon names and captions.
 */
#include "common/QBKit/tools/QBImageButtonInfo.h"

namespace QBImageButtonInfoCollection {

std::vector<QBImageButtonInfo> withIcons(const std::vector<std::string>& icons,
    const std::vector<std::string>& descriptions, double spacing)
{
    std::vector<QBImageButtonInfo> buttons;
    buttons.reserve(icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        QBImageButtonInfo button;
        button.icon = icons[i];
        // With three icons and two descriptions, the third button has an empty caption.
        if (i < descriptions.size())
            button.caption = descriptions[i];
        button.horizontalSpacing = spacing;
        button.firstButtonHorizontalSpacing = spacing;
        buttons.push_back(std::move(button));
    }
    return buttons;
}

}  // namespace QBImageButtonInfoCollection
