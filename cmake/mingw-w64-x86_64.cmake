# Cross-build for 64-bit Windows with Debian's mingw-w64 compilers. The posix thread model gives
# std::thread; the runtime is linked in statically, so the programs need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_host}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_host}-windres)

# Libraries, headers and CMake packages come from the mingw sysroot only.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_host})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Tests run the Windows programs through Wine.
find_program(TONQUEL_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TONQUEL_WINE})
