# The libraries of the Windows build, all static, from the prefix scripts/build-windows-deps
# makes (BREVANDEL_WINDOWS_DEPS; the toolchain file points pkg-config into it). Each becomes
# an imported target of the same name the Linux build gets from pkg_check_modules, with the
# static link flags (the system libraries behind each) and without SDL's own main and
# -mwindows: only brevandel.exe is a GUI program, the test programs stay console programs.
if(NOT BREVANDEL_WINDOWS_DEPS)
  message(FATAL_ERROR "BREVANDEL_WINDOWS_DEPS is not set: run scripts/build-windows")
endif()

function(brevandel_static_target target)
  pkg_check_modules(${target}_PC REQUIRED ${ARGN})
  set(flags ${${target}_PC_STATIC_LDFLAGS})
  list(REMOVE_ITEM flags -mwindows -lmingw32 -lSDL2main)
  set(cflags ${${target}_PC_STATIC_CFLAGS_OTHER})
  list(REMOVE_ITEM cflags -Dmain=SDL_main)
  add_library(PkgConfig::${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_PC_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${cflags}"
    INTERFACE_LINK_LIBRARIES "${flags}")
endfunction()

brevandel_static_target(SDL2 sdl2)
brevandel_static_target(SDL2TTF SDL2_ttf)
brevandel_static_target(FFMPEG libavformat libavcodec libswresample libavutil)
brevandel_static_target(SAMPLERATE samplerate)

# SDL's headers must not rename main: the program's entry is its own.
add_compile_definitions(SDL_MAIN_HANDLED)
# libstdc++, libgcc and winpthread inside each executable: nothing to ship but the exe.
add_link_options(-static -Wl,--no-insert-timestamp)  # and no link time: same sources, same exe
