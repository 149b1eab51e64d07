/*
 * Builds a palette that refuses an empty colour list or a colour count that differs from the icon
 * count. Every colour is forced opaque, and colour, name or icon is read by tag, with any tag past
 * the end reading as tag 0.
 */
#include "apps/Vellora/tools/shared/ColorInfo.h"

#include "common/QBKit/base/QBInternalInconsistency.h"

ColorInfo::ColorInfo(std::vector<NamedColor> colors, std::vector<std::string> icons)
    : colors_(std::move(colors)), icons_(std::move(icons))
{
    if (colors_.empty() || colors_.size() != icons_.size())
        QBRaiseInternalInconsistency("A palette needs one icon per colour (%zu colours, %zu icons)", colors_.size(),
            icons_.size());
    for (auto& color : colors_)
        color.rgb.alpha = 1;
}

QBColor ColorInfo::colorForTag(unsigned tag) const
{
    return colors_[valid(tag)].rgb;
}

const std::string& ColorInfo::nameForTag(unsigned tag) const
{
    return colors_[valid(tag)].name;
}

const std::string& ColorInfo::iconForTag(unsigned tag) const
{
    return icons_[valid(tag)];
}
