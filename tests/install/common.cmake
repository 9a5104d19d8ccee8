# Helpers of the install tests (cmake -P scripts).

# Runs a command; ends the test, showing what it printed, when it fails. The variables
# named by OUTPUT and ERROR receive its standard output and standard error.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;ERROR" "COMMAND")
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN arg_COMMAND " " shown)
    message(FATAL_ERROR "${shown}\nexit status ${status}\n${out}\n${err}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
  if(arg_ERROR)
    set(${arg_ERROR} "${err}" PARENT_SCOPE)
  endif()
endfunction()

# Ends the test unless text equals expected.
function(expect_equal what text expected)
  if(NOT text STREQUAL expected)
    message(FATAL_ERROR "${what}:\n${text}\nexpected:\n${expected}")
  endif()
endfunction()

# The folder the test works in, empty.
function(fresh_folder dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
endfunction()

# What the consumer program prints for the contact it logs.
set(CONSUMER_OUTPUT "logbook ${VERSION} (${VERSION})\n2026-12-22 09:15:00 DL1ABC 70cm\n")
