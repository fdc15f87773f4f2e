# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
# Tests run under Wine through CTest's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_vk_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vk_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vk_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_vk_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_vk_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One file for the player: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(_vk_wine NAMES wine wine64)
if(_vk_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_vk_wine})
endif()
