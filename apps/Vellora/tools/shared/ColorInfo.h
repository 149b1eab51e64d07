#pragma once
// A palette: named opaque colours and the image of each one's button, read
// by tag (a colour's index). Red Eye's eye colours and Tones' skin colours
// are palettes.
#include "common/QBKit/base/QBColor.h"

#include <string>
#include <vector>

struct NamedColor {
    QBColor rgb;  // alpha 1
    std::string name;
};

class ColorInfo {
public:
    static constexpr unsigned defaultColorTag = 0;

    ColorInfo(std::vector<NamedColor> colors, std::vector<std::string> icons);

    unsigned count() const { return static_cast<unsigned>(colors_.size()); }
    // A tag past the end reads as the default colour's.
    QBColor colorForTag(unsigned tag) const;
    const std::string& nameForTag(unsigned tag) const;
    const std::string& iconForTag(unsigned tag) const;
    const std::vector<NamedColor>& colors() const { return colors_; }
    const std::vector<std::string>& icons() const { return icons_; }

private:
    unsigned valid(unsigned tag) const { return tag < count() ? tag : defaultColorTag; }

    std::vector<NamedColor> colors_;
    std::vector<std::string> icons_;
};
