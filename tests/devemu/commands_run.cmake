# The emulator answers every line of its standard input, quit too: "ok COMMAND" once done, and a
# line it cannot take (an unknown command, a device it does not have, data that is no hex, an ID
# out of its range, a word too many) with "refused LINE: WHY", in the order given.
set(input ${WORK}/commands.txt)
file(WRITE ${input} "frob 1\nquiet 2\nsend 1 zz 00\nsend 1 0x10 zz\nstate 1 16384 1\ncut 1 2\nreceived 1\nquit\n")
execute_process(COMMAND ${PROGRAM} --device ip=127.0.0.1,port=0 INPUT_FILE ${input} OUTPUT_VARIABLE out
                RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ended with ${rc}: ${out}")
endif()
string(REGEX REPLACE "^.*devemu ready\n" "" answers "${out}")
set(expected "refused frob 1: unknown command \"frob\"; devemu --help lists the commands
refused quiet 2: there is no device 2 (devices 1 to 1)
refused send 1 zz 00: ID \"zz\" is not a number
refused send 1 0x10 zz: HEX \"zz\" is not pairs of hex digits
refused state 1 16384 1: ID 16384 is out of its range, from 1 to 16383
refused cut 1 2: too many arguments: cut N
received 1 blocks=0 datagrams=0
ok received
ok quit
")
if(NOT answers STREQUAL expected)
  message(FATAL_ERROR "answers:\n${answers}\nexpected:\n${expected}")
endif()
