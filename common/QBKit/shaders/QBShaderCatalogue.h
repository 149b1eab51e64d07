#pragma once
// The catalogue of programs: one class per program text, named after it, with
// source() and one operation per input name; and the list of linkable
// programs with every input they are used with, which the tests link.
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The text named `name` in a table of program texts; raises when absent.
const std::string& QBProgramText(const std::map<std::string_view, std::string_view>& texts, std::string_view name);

#define QB_PROGRAM_INPUT(input) \
    static const char* input() { return #input; }

struct QBShaderCatalogueEntry {
    std::string name;               // the fragment program's class
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<std::string> samplers;  // texture-unit order
    std::vector<std::string> uniforms;  // the others
    std::vector<std::string> attributes;
};
