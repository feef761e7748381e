# "kvrconfig --help" tells the command line without opening a window, and ends with exit code 0.
# It names every variable of the environment that the program reads (found in the sources of
# the program's layers: a name "KVR_...", "XDG_..." or "TMPDIR" in quotes), but the hooks of its
# tests.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KvrHelpCheck.cmake)
# The server's own folder is rurez's, whose --help tells its variables.
kvr_environment_names(variables ${SOURCE_DIR} "/src/commserver/server/" src/app src/client src/platform src/diagnostics src/commserver)
# The hooks of the program-level tests (main.cpp and programservices.cpp tell them), no user's.
list(REMOVE_ITEM variables KVR_EXIT_AFTER_START KVR_START_REPORT KVR_MESSAGE_LOG)
list(LENGTH variables count)
if(count LESS 8)
  message(FATAL_ERROR "the variables were not found under ${SOURCE_DIR}/src: ${variables}")
endif()
kvr_check_help(${PROGRAM} "PROJECT.kvp" "vux" "-debug:N" "-file:NAME" "-csdepth:N" "-debughelp" ${variables})
