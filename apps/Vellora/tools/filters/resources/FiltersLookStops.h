#pragma once
// The colours of Filters' looks as the build draws them: each paper's
// gradient map as colour stops over the picture's brightness (they follow
// the look's name, and keep the bright middle tones where skin lies warm, so
// that a face stays a face), and each lighting's curve per channel.
#include <array>
#include <functional>
#include <vector>

namespace FiltersLookStops {

struct Stop {
    double at;  // brightness 0…1
    double red, green, blue;  // bytes
};

// The stops of paper row `row` (as FiltersCatalogue::paper()).
const std::vector<Stop>& paper(unsigned row);
// Channel curves of lighting row `row` (as FiltersCatalogue::lighting()):
// red, green and blue, each from 0…1 to 0…1.
std::array<std::function<double(double)>, 3> lighting(unsigned row);

}  // namespace FiltersLookStops
