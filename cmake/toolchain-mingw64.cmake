# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, which
# std::thread and Qt need). TERVANO_WIN_PREFIX names the folder holding the static Qt and
# libharu built for Windows (scripts/build-windows.sh sets it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{TERVANO_WIN_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{TERVANO_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib: the static archive, never the import library of zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Every program is self-contained: libstdc++, libgcc and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
