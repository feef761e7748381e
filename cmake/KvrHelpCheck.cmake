# For the --help checks of the programs (run with cmake -P): PROGRAM --help must end with exit code
# 0, and its text must hold every item given after the program, as given.
function(kvr_check_help program)
  execute_process(COMMAND ${program} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "--help ended with ${rc}")
  endif()
  foreach(item IN LISTS ARGN)
    string(FIND "${help}" "${item}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "--help does not tell \"${item}\":\n${help}")
    endif()
  endforeach()
endfunction()
