# Writes a C++ source that holds program texts (.vsh/.fsh files) as byte
# arrays, with a lookup by catalogue name: "QBBoxFilter.fsh" is "QBBoxFilterFsh".
#
#   cmake -DOUTPUT=file.cpp -DFUNCTION=name -DHEADER=include -DINPUTS=a|b -P EmbedProgramTexts.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(body "")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  get_filename_component(extension "${input}" EXT)
  if(extension STREQUAL ".vsh")
    set(name "${stem}Vsh")
  else()
    set(name "${stem}Fsh")
  endif()
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR length "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char text${index}[] = {${bytes} 0};\n")
  string(APPEND table "        {\"${name}\", std::string_view(text${index}, ${length})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the program text files at build time; edit those instead.
#include \"${HEADER}\"

#include <map>

namespace {
${body}}

const std::map<std::string_view, std::string_view>& ${FUNCTION}()
{
    static const std::map<std::string_view, std::string_view> texts = {
${table}    };
    return texts;
}
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
