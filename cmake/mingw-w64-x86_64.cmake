# Cross-compiles the Windows console build with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MODCAT_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${MODCAT_MINGW_TRIPLE}-g++-posix ${MODCAT_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${MODCAT_MINGW_TRIPLE}-gcc-posix ${MODCAT_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MODCAT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MODCAT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static runtime: modcat.exe and mcvmake.exe need no DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run under Wine when it is there.
find_program(MODCAT_WINE NAMES wine wine64)
if(MODCAT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MODCAT_WINE})
endif()
