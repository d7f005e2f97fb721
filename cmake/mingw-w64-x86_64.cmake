# Cross-building the Windows program on Debian with mingw-w64, posix-threads variant: only that
# variant gives std::thread and std::mutex. Use with -DCMAKE_TOOLCHAIN_FILE=<this file>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CTRAY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CTRAY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CTRAY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CTRAY_MINGW_PREFIX}-windres)
set(CMAKE_AR ${CTRAY_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CTRAY_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the mingw-w64 tree only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${CTRAY_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained exe: libstdc++, libgcc and winpthread linked in, so that it imports
# system DLLs only and runs from a folder holding nothing else.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# No CMAKE_CROSSCOMPILING_EMULATOR: Wine without a prefix and a display of its own can hang, so
# the Windows programs run only from the Linux build, through tests/wine/run-in-wine.

# What users download is the release build, without symbols: a few hundred kilobytes.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
