#pragma once
// The brush tools' program texts, compiled in from the .fsh files beside this header.
#include <map>
#include <string_view>

const std::map<std::string_view, std::string_view>& VelloraBrushProgramTexts();
