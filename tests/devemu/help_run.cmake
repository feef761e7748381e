# "devemu --help" prints the options, the device keys and the commands on standard input and ends
# with exit code 0; an unknown argument points to it.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KvrHelpCheck.cmake)
kvr_check_help(${PROGRAM} "--device KEY=VALUE" "--udp-target HOST:PORT" "--broadcast-ms N" "ip=ADDRESS" "pid=ABCD" "did=N"
               "stamp=N" "image=FILE" "modules=NUMBER:TYPE:INDEX" "cards=MODULE:SLOT" "delay=MS" "cut-after=N"
               "error N MODULE CODE P1" "logic N NUMBER STATE" "state N ID VALUE" "last N K" "quit")

execute_process(COMMAND ${PROGRAM} --no-such-option ERROR_VARIABLE usage RESULT_VARIABLE rc TIMEOUT 30)
if(NOT rc EQUAL 64 OR NOT usage MATCHES "unknown argument --no-such-option.*devemu --help")
  message(FATAL_ERROR "an unknown argument ended with ${rc}: ${usage}")
endif()
