# kvr_add_qtests(<program> SOURCES <files...> [DEPS <targets...>])
# One QtTest program, qtest_<program>, of a folder's widget tests: each file registers its test
# with KVR_QTEST_MAIN (tests/support/qtestmain.h) and is one CTest test, qtest.<file name>, that
# runs the program with the file's name as its first argument, so that every test still runs
# alone in a process of its own. The tests run on the offscreen platform with a settings folder
# each, so that no test touches the user's settings. Every program may deliver input through the
# window system (tests/support), and sees the windows in their system font. The screen is a
# desktop's 1920 x 1080 (tests/offscreenscreen.json): windows open within the screen, so the
# offscreen default of 800 x 800 would give the main window less than its own size.
function(kvr_add_qtests program)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(qtest_${program} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/qtestmain.cpp
                 ${PROJECT_SOURCE_DIR}/tests/qtstartup.cpp)
  target_link_libraries(qtest_${program} PRIVATE ${ARG_DEPS} kvr_testsupport Qt6::Test)
  set_target_properties(qtest_${program} PROPERTIES AUTOMOC ON)
  kvr_test_code(qtest_${program})
  foreach(source ${ARG_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    add_test(NAME qtest.${stem} COMMAND qtest_${program} ${stem})
    set_tests_properties(qtest.${stem} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/offscreenscreen.json;KVR_CONFIG_DIR=${CMAKE_BINARY_DIR}/qtest-config/${stem}")
  endforeach()
endfunction()
