# The decoding benchmark program (one decode per process, timed by scripts/bench-decode).
add_executable(decoder_bench ${CMAKE_CURRENT_SOURCE_DIR}/decoder_main.cpp)
target_link_libraries(decoder_bench PRIVATE brevandel_decoder)
