#pragma once
// The kit's program texts, compiled in from the .vsh/.fsh files beside this header.
#include <map>
#include <string_view>

const std::map<std::string_view, std::string_view>& QBKitProgramTexts();
