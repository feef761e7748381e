kvr_add_benchmark(windowtransfer SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/windowtransfer_bench.cpp DEPS kvr_app Qt6::Network)
target_sources(bench_windowtransfer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fullproject.cpp ${CMAKE_CURRENT_SOURCE_DIR}/largestproject.cpp)
add_dependencies(bench_windowtransfer rurez devemu)
target_include_directories(bench_windowtransfer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_windowtransfer PRIVATE
  KVR_RUREZ_PATH="$<TARGET_FILE:rurez>"
  KVR_DEVEMU_PATH="$<TARGET_FILE:devemu>")
