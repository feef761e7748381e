# "rurez --help" names every option its command line takes (read from the parser's own source:
# its comparisons and its table of the options that take a number) and every variable of the
# environment that it and the layers it stands on read (a name "KVR_...", "XDG_..." or "TMPDIR" in
# quotes), and ends with exit code 0; an unknown argument points to it.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KvrHelpCheck.cmake)
file(STRINGS ${SOURCE} parsed REGEX "arg == \"[-/][-a-z]+\"")
set(options "")
foreach(line IN LISTS parsed)
  string(REGEX MATCHALL "arg == \"[-/][-a-z]+\"" found "${line}")
  foreach(match IN LISTS found)
    string(REGEX REPLACE "arg == \"([-/][-a-z]+)\"" "\\1" option "${match}")
    list(APPEND options ${option})
  endforeach()
endforeach()
file(STRINGS ${SOURCE} table REGEX "^ *{\"--[-a-z]+\", ")
foreach(line IN LISTS table)
  string(REGEX REPLACE "^ *{\"(--[-a-z]+)\", .*" "\\1" option "${line}")
  list(APPEND options ${option})
endforeach()
list(LENGTH options count)
if(count LESS 15)
  message(FATAL_ERROR "the options were not found in ${SOURCE}")
endif()
# Spellings kept for older callers need no line of their own.
list(REMOVE_ITEM options "-regserver" "--regserver" "-h")
# Each on a line of its own.
list(TRANSFORM options PREPEND "  ")
list(TRANSFORM options APPEND " ")
get_filename_component(source_dir ${SOURCE}/../../.. ABSOLUTE)
kvr_environment_names(variables ${source_dir} "" tools/rurez src/commserver src/diagnostics)
# The folder of the diagnostic output's log files, which the server keeps none of.
list(REMOVE_ITEM variables XDG_STATE_HOME)
list(LENGTH variables count)
if(count LESS 6)
  message(FATAL_ERROR "the variables were not found under ${source_dir}: ${variables}")
endif()
kvr_check_help(${PROGRAM} ${options} ${variables})

execute_process(COMMAND ${PROGRAM} --no-such-option ERROR_VARIABLE usage RESULT_VARIABLE rc TIMEOUT 30)
if(NOT rc EQUAL 64 OR NOT usage MATCHES "rurez --help")
  message(FATAL_ERROR "an unknown argument ended with ${rc}: ${usage}")
endif()
