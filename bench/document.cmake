# Benchmarks of the subtitle document: reading, importing and writing a full table (the save
# through the platform's file replacement).
add_executable(document_bench ${CMAKE_CURRENT_SOURCE_DIR}/document_bench.cpp)
target_link_libraries(document_bench PRIVATE brevandel_document brevandel_system brevandel_test_support benchmark::benchmark)
