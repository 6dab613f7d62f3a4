# What both MinGW-w64 toolchain files share; MARVOY_MINGW_TRIPLET names the
# target. The "-posix" compilers give the C++ runtime std::thread and
# std::mutex; everything they link against is linked statically, so the
# programs and the DLL need nothing beyond the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MARVOY_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${MARVOY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARVOY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MARVOY_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MARVOY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

