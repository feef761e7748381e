# "kvrconfig --help" tells the command line without opening a window, and ends with exit code 0.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KvrHelpCheck.cmake)
kvr_check_help(${PROGRAM} "PROJECT.kvp" "vux" "-debug:N" "-file:NAME" "-csdepth:N" "-debughelp" "KVR_CONFIG_DIR")
