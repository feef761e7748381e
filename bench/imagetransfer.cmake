kvr_add_benchmark(imagetransfer SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/imagetransfer_bench.cpp DEPS kvr_client Qt6::Core Qt6::Network)
add_dependencies(bench_imagetransfer rurez devemu)
target_include_directories(bench_imagetransfer PRIVATE ${CMAKE_SOURCE_DIR}/tests/client ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_imagetransfer PRIVATE
  KVR_RUREZ_PATH="$<TARGET_FILE:rurez>"
  KVR_DEVEMU_PATH="$<TARGET_FILE:devemu>")
