kvr_add_benchmark(messagememo SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/messagememo_bench.cpp DEPS kvr_service Qt6::Widgets)
