# Warnings every target of ours compiles with.
add_library(vellora_warnings INTERFACE)
target_compile_options(vellora_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
