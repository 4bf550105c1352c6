# One playing pass of the main loop, drawing plus update 2 into a real window, and each view
# on its own. The window figures need an X server:
#   bash tests/support/with-xvfb.sh build/<dir>/bench/perf_bench
add_executable(perf_bench ${CMAKE_CURRENT_SOURCE_DIR}/perf_playing_pass.cpp)
target_include_directories(perf_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform)
target_link_libraries(perf_bench PRIVATE brevandel_screen brevandel_kit benchmark::benchmark)
