# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread and
# friends work). The runtime libraries are linked statically: the binaries need nothing beyond
# Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${MORVANE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${MORVANE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The static libraries built for Windows (scripts/windows-deps.sh) live in their own prefix.
set(MORVANE_WIN_DEPS "$ENV{MORVANE_WIN_DEPS}" CACHE PATH "Prefix of the Windows libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${MORVANE_MINGW_TRIPLE} ${MORVANE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes libgcc, libstdc++ and winpthread part of each binary; Windows' own libraries are
# import libraries and stay DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

