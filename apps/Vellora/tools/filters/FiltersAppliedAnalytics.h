#pragma once
// One look the user kept (by the in-tool Apply or by accepting the tool):
// the chosen paper, lighting and texture rows, as the usage reports label
// them ("%lu").
#include <string>

struct FiltersAppliedAnalytics {
    std::string paperFiltersApplied;
    std::string lightingFiltersApplied;
    std::string textureFiltersApplied;

    static FiltersAppliedAnalytics withRows(unsigned long paper, unsigned long lighting, unsigned long texture)
    {
        return {std::to_string(paper), std::to_string(lighting), std::to_string(texture)};
    }
    bool operator==(const FiltersAppliedAnalytics&) const = default;
};
