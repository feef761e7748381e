# Helpers shared by every folder's CMakeLists.txt.

# kvr_unity_code(<target>)
# The target compiles eight of its files to a compiler run. Its sources are checked for file-local
# names that two of them declare (kvr_check_unity_names).
function(kvr_unity_code target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  set_property(GLOBAL APPEND PROPERTY KVR_UNITY_TARGETS ${target})
endfunction()

# kvr_library_code(<target>)
# With KVR_UNITY_LIBRARIES (the test build), a library compiles eight of its files to a compiler
# run: most of a file's time went into the same Qt and standard headers. No two files of a library
# declare one file-local name twice, in an unnamed namespace or not, which the build checks; the
# release build compiles file by file.
function(kvr_library_code target)
  if(KVR_UNITY_LIBRARIES)
    kvr_unity_code(${target})
  endif()
endfunction()

# kvr_check_unity_names()
# Called once every target is made: a build step that fails while two source files of one unity
# target declare the same file-local name (static, in an unnamed namespace, a namespace-scope
# constant, or an alias, class or enumeration of the file's own), naming it and both files. Each
# file is held against every other file of its target, not only against those of its batch: the
# batches shift when a file is added. cmake/unitynames.py reads the declarations from the files'
# own tokens (the whole tree in a few seconds) and runs again when one of them changes.
function(kvr_check_unity_names)
  get_property(targets GLOBAL PROPERTY KVR_UNITY_TARGETS)
  if(NOT targets)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(folder ${CMAKE_BINARY_DIR}/unity-names)
  set(lists)
  foreach(target ${targets})
    file(GENERATE OUTPUT ${folder}/${target}.txt CONTENT
      "target ${target}\ndir $<TARGET_PROPERTY:${target},SOURCE_DIR>\n$<JOIN:$<TARGET_PROPERTY:${target},SOURCES>,\n>\n")
    list(APPEND lists ${folder}/${target}.txt)
  endforeach()
  add_custom_command(OUTPUT ${folder}/checked
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unitynames.py --skip ${CMAKE_BINARY_DIR}
            --stamp ${folder}/checked --depfile ${folder}/checked.d ${lists}
    DEPENDS ${lists} ${CMAKE_SOURCE_DIR}/cmake/unitynames.py
    DEPFILE ${folder}/checked.d
    COMMENT "Checking that no two files of a unity target declare the same file-local name")
  add_custom_target(kvr_unity_names ALL DEPENDS ${folder}/checked)
endfunction()

# kvr_add_library(<name> [QT <components...>] [DEPS <targets...>])
# Builds every .cpp in the calling folder into a static library kvr_<name>.
function(kvr_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(kvr_${name} STATIC ${sources} ${headers})
  kvr_library_code(kvr_${name})
  target_link_libraries(kvr_${name} PUBLIC ${ARG_DEPS})
  foreach(component ${ARG_QT})
    target_link_libraries(kvr_${name} PUBLIC Qt6::${component})
  endforeach()
  if(NOT ARG_QT)
    set_target_properties(kvr_${name} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# kvr_test_code(<target>)
# The code of the tests themselves is built without optimisation, a few files to a compiler run:
# most of a test build's time went into optimising and instrumenting the same test macros and
# templates file by file. The libraries under test keep the build's own flags, and every
# sanitizer stays on. No two files of a test program declare one file-local name twice, in an
# unnamed namespace or not, which the build checks (kvr_check_unity_names), so a file added
# anywhere cannot make two others clash when the groups shift; a test's unnamed types are not the main file's
# there, which the compiler would warn of.
# A test program starts once for every case: linked at a fixed address, it starts without
# relocating its own code first, which took a third of each start.
function(kvr_test_code target)
  target_compile_options(${target} PRIVATE -O0 -Wno-subobject-linkage)
  target_link_options(${target} PRIVATE -no-pie)
  kvr_unity_code(${target})
endfunction()

# kvr_add_gtest(<name> [DEPS <targets...>])
# One GoogleTest program of every *_test.cpp in the calling folder; each case is one CTest test.
function(kvr_add_gtest name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE KVR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  kvr_test_code(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KVR_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config")
endfunction()

# kvr_add_fuzz(<name> SOURCE <files...> [DEPS <targets...>])
# With clang and KVR_FUZZ a libFuzzer program; under any compiler a replay program that runs
# every file of fuzz/corpus/<name> once, registered as a CTest test.
function(kvr_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCE;DEPS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(KVR_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  endif()
  if(KVR_BUILD_TESTS)
    add_executable(replay_${name} ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz_replay.${name} COMMAND replay_${name} ${corpus})
  endif()
endfunction()

# kvr_add_benchmark(<name> SOURCE <file> [DEPS <targets...>])
function(kvr_add_benchmark name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${ARG_SOURCE})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # With the tests, one brief run of every benchmark: each one once, no figure asserted; a
  # benchmark that stops with an error fails.
  if(KVR_BUILD_TESTS)
    add_test(NAME bench.${name} COMMAND bench_${name} --benchmark_min_time=0)
    set_tests_properties(bench.${name} PROPERTIES
      ENVIRONMENT "KVR_BENCH_BRIEF=1;QT_QPA_PLATFORM=offscreen;KVR_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config"
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
      # Among the longest of the suite: started early, not last.
      COST 40)
  endif()
endfunction()
