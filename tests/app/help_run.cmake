# "kvrconfig --help" tells the command line without opening a window, and ends with exit code 0.
# It names every variable of the environment that the program reads (found in the sources of
# the program's layers: a name "KVR_..." in quotes), but the hooks of its tests.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KvrHelpCheck.cmake)
set(variables "")
foreach(layer app client platform diagnostics commserver)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${layer}/*.cpp ${SOURCE_DIR}/src/${layer}/*.h)
  # The server's own folder is rurez's, whose --help tells its variables.
  list(FILTER sources EXCLUDE REGEX "/src/commserver/server/")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "\"KVR_[A-Z0-9_]+\"")
    foreach(line IN LISTS lines)
      string(REGEX MATCHALL "\"KVR_[A-Z0-9_]+\"" found "${line}")
      foreach(match IN LISTS found)
        string(REPLACE "\"" "" variable "${match}")
        list(APPEND variables ${variable})
      endforeach()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES variables)
# The hooks of the program-level tests (main.cpp and programservices.cpp tell them), no user's.
list(REMOVE_ITEM variables KVR_EXIT_AFTER_START KVR_START_REPORT KVR_MESSAGE_LOG)
list(LENGTH variables count)
if(count LESS 4)
  message(FATAL_ERROR "the variables were not found under ${SOURCE_DIR}/src: ${variables}")
endif()
kvr_check_help(${PROGRAM} "PROJECT.kvp" "vux" "-debug:N" "-file:NAME" "-csdepth:N" "-debughelp" ${variables})
