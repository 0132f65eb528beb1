# Cross build of the 32-bit Windows program with Debian's mingw-w64 (g++-mingw-w64-i686).
# Usage: cmake -S . -B build-win32 --toolchain cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SWFCONV_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which gcc 12's win32 model lacks. The
# winpthread it brings is linked statically like the rest of the runtime.
set(CMAKE_C_COMPILER ${SWFCONV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SWFCONV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SWFCONV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SWFCONV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: the C++ runtime and zlib go inside, so only system DLLs are imported.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Tests run under Wine, in a prefix of the build tree's own, quiet, without Mono and Gecko prompts.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
          /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh
      CACHE STRING "Runs a cross-built test program")
endif()
