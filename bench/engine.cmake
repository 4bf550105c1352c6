# The mark-accuracy benchmark: click tracks played on SDL's disk driver, the position read
# the way a mark reads it, the error against where each click was written, in ms.
add_executable(engine_bench ${CMAKE_CURRENT_SOURCE_DIR}/engine_marks.cpp)
target_include_directories(engine_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
target_link_libraries(engine_bench PRIVATE brevandel_engine brevandel_test_support benchmark::benchmark)
# The same errors through a sound server, played and recorded back (libpulse); driven by
# scripts/bench-mark-latency, which starts a private server for it.
if(NOT WIN32)
  pkg_check_modules(MARK_PULSE REQUIRED IMPORTED_TARGET libpulse)
  add_executable(mark_latency_bench ${CMAKE_CURRENT_SOURCE_DIR}/mark_latency.cpp)
  target_include_directories(mark_latency_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
  target_link_libraries(mark_latency_bench PRIVATE brevandel_engine brevandel_test_support PkgConfig::MARK_PULSE)
endif()
# The monitor recorder of the end-to-end mark benchmark (scripts/bench-marks-e2e).
if(NOT WIN32)
  add_executable(monitor_capture ${CMAKE_CURRENT_SOURCE_DIR}/monitor_capture.cpp)
  target_link_libraries(monitor_capture PRIVATE PkgConfig::MARK_PULSE)
endif()
# The same recorder on PipeWire's own API, each buffer placed at its graph cycle, and a
# native playback stream that writes clicks in known cycles to check that placement.
if(NOT WIN32)
  pkg_check_modules(MARK_PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
  add_executable(monitor_capture_graph ${CMAKE_CURRENT_SOURCE_DIR}/monitor_capture_graph.cpp)
  target_link_libraries(monitor_capture_graph PRIVATE brevandel_graph_capture)
  add_executable(graph_clicks ${CMAKE_CURRENT_SOURCE_DIR}/graph_clicks.cpp)
  target_link_libraries(graph_clicks PRIVATE PkgConfig::MARK_PIPEWIRE)
endif()
