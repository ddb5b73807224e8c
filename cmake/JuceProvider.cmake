# JUCE is compiled once per configuration. With the plug-in, its shared-code library holds the
# compiled modules; without it (the sanitizer configuration), a small static library holds
# juce_core alone. `morvane_juce_api` gives the headers and settings to our libraries and links
# whichever provider exists.

add_library(morvane_juce_api INTERFACE)
target_include_directories(morvane_juce_api INTERFACE
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_juce_api INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODULE_AVAILABLE_juce_core=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

find_package(PkgConfig REQUIRED)
if(WIN32)
    # Windows: static builds of the same libraries (scripts/windows-deps.sh) plus the image
    # codecs, which JUCE links by itself only on Linux, and mingw-w64's zlib. Only the static
    # archives are wanted, so nothing needs a DLL beside the binaries.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    pkg_check_modules(MORVANE_CODECS REQUIRED IMPORTED_TARGET
                      flac vorbisenc vorbisfile vorbis ogg libpng libjpeg zlib)
    set_property(TARGET PkgConfig::MORVANE_CODECS APPEND PROPERTY
                 INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
    # JUCE implements DirectWrite for MSVC only and draws text with GDI on MinGW anyway.
    add_compile_definitions(JUCE_USE_DIRECTWRITE=0)
else()
    pkg_check_modules(MORVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
endif()

if(NOT MORVANE_PLUGIN)
    add_library(morvane_juce_core STATIC)
    target_link_libraries(morvane_juce_core
        PRIVATE juce::juce_core
        PUBLIC morvane_juce_api)
    target_compile_definitions(morvane_juce_core PRIVATE JUCE_STANDALONE_APPLICATION=1)
    target_link_libraries(morvane_juce_api INTERFACE morvane_juce_core)
endif()
