# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
# The Windows libraries come from one install prefix (scripts/build-windows-deps makes it),
# given as BREVANDEL_WINDOWS_DEPS (cache variable or environment variable).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BREVANDEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BREVANDEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVANDEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVANDEL_MINGW}-windres)
set(CMAKE_AR ${BREVANDEL_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${BREVANDEL_MINGW}-ranlib CACHE FILEPATH "")

if(NOT BREVANDEL_WINDOWS_DEPS AND DEFINED ENV{BREVANDEL_WINDOWS_DEPS})
  set(BREVANDEL_WINDOWS_DEPS "$ENV{BREVANDEL_WINDOWS_DEPS}")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BREVANDEL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${BREVANDEL_MINGW})
if(BREVANDEL_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${BREVANDEL_WINDOWS_DEPS}")
  # pkg-config sees the prefix only, never the build machine's own .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} "${BREVANDEL_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
