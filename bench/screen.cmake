# The screen's drawing per pass of the main loop while playing.
add_executable(bench_screen ${CMAKE_CURRENT_SOURCE_DIR}/screen_playing_pass.cpp)
target_link_libraries(bench_screen PRIVATE brevandel_screen benchmark::benchmark)
