# vellora_embed_program_texts(TARGET target FUNCTION name HEADER include FILES ...)
# Compiles the listed program texts into the target; they are regenerated
# whenever a text changes.
function(vellora_embed_program_texts)
  cmake_parse_arguments(P "" "TARGET;FUNCTION;HEADER" "FILES" ${ARGN})
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${P_FUNCTION}.cpp")
  string(REPLACE ";" "|" inputs "${P_FILES}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DFUNCTION=${P_FUNCTION}" "-DHEADER=${P_HEADER}"
            "-DINPUTS=${inputs}" -P "${PROJECT_SOURCE_DIR}/cmake/EmbedProgramTexts.cmake"
    DEPENDS ${P_FILES} "${PROJECT_SOURCE_DIR}/cmake/EmbedProgramTexts.cmake"
    COMMENT "Embedding program texts for ${P_TARGET}"
    VERBATIM)
  target_sources(${P_TARGET} PRIVATE "${output}")
endfunction()
