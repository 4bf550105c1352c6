# Window kit benchmarks. bench_platform_drawing runs anywhere; bench_platform_present needs an
# X server, e.g. bash tests/support/with-xvfb.sh build/release/bench/bench_platform_present
add_executable(bench_platform_drawing ${CMAKE_CURRENT_SOURCE_DIR}/platform/DrawingBench.cpp)
target_link_libraries(bench_platform_drawing PRIVATE brevandel_kit benchmark::benchmark)
add_executable(bench_platform_present ${CMAKE_CURRENT_SOURCE_DIR}/platform/PresentBench.cpp)
target_link_libraries(bench_platform_present PRIVATE brevandel_kit benchmark::benchmark)
