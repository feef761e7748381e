kvr_add_benchmark(projectfile SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/projectfile_bench.cpp DEPS kvr_app)
target_sources(bench_projectfile PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fullproject.cpp ${CMAKE_CURRENT_SOURCE_DIR}/largestproject.cpp)
