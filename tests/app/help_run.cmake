# "kvrconfig --help" tells the command line without opening a window, and ends with exit code 0.
# It names every variable of the environment that the program reads (found in the sources of
# the program's layers: a name "KVR_...", "XDG_..." or "TMPDIR" in quotes), the hooks of its tests
# among them, TMPDIR's default, and the names saved as "Last edit by" in the order they are read.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KvrHelpCheck.cmake)
# The server's own folder is rurez's, whose --help tells its variables.
kvr_environment_names(variables ${SOURCE_DIR} "/src/commserver/server/" src/app src/client src/platform src/diagnostics src/commserver)
list(LENGTH variables count)
if(count LESS 11)
  message(FATAL_ERROR "the variables were not found under ${SOURCE_DIR}/src: ${variables}")
endif()
kvr_check_help(${PROGRAM} "PROJECT.kvp" "vux" "-debug:N" "-file:NAME" "-csdepth:N" "-debughelp" ${variables}
               "(/tmp without it)" "USER, LOGNAME, USERNAME" "\"Last edit by\"")
