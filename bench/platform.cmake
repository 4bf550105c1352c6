# Window kit benchmarks. bench_platform_drawing runs anywhere; bench_platform_present needs an
# X server, e.g. bash tests/support/with-xvfb.sh build/release/bench/bench_platform_present
add_executable(bench_platform_drawing ${CMAKE_CURRENT_SOURCE_DIR}/platform/DrawingBench.cpp)
target_link_libraries(bench_platform_drawing PRIVATE brevandel_kit benchmark::benchmark)
add_executable(bench_platform_present ${CMAKE_CURRENT_SOURCE_DIR}/platform/PresentBench.cpp)
target_link_libraries(bench_platform_present PRIVATE brevandel_kit benchmark::benchmark)
# How soon a key reaches the window thread (needs an X server, as bench_platform_present).
if(NOT WIN32)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(bench_platform_key_arrival ${CMAKE_CURRENT_SOURCE_DIR}/platform/KeyArrivalBench.cpp)
  target_link_libraries(bench_platform_key_arrival PRIVATE brevandel_kit brevandel_system PkgConfig::X11)
endif()
