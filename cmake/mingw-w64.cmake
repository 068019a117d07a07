# Cross-building markers.dll for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64, the posix-threads variant):
#
#   cmake -S . -B build-w32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The tests run through Wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${MINGW_PREFIX}-gcc-posix ${MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_PREFIX}-g++-posix ${MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs the test programs; wine64 alone is enough for 64-bit programs.
find_program(MARKERS_WINE NAMES wine64 wine)
if(MARKERS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARKERS_WINE})
endif()

# Programs and markers.dll carry the C++ runtime and winpthread inside, so
# that they need no DLL beside the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
