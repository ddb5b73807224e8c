# Warnings for our own targets only; JUCE's sources keep their own settings.
add_library(morvane_warnings INTERFACE)
target_compile_options(morvane_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-unused-parameter>)
