# cmake -DCOMMANDS=compile_commands.json -P check_compile_options.cmake
# Fails naming each source compiled without -O2 and -ffp-contract=off, or with
# an option that reorders floating point or targets the building machine.
file(READ "${COMMANDS}" json)
string(JSON count LENGTH "${json}")
if(count EQUAL 0)
  message(FATAL_ERROR "${COMMANDS} lists no compile commands")
endif()
math(EXPR last "${count} - 1")
set(bad "")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON command ERROR_VARIABLE no_command GET "${json}" ${i} command)
  if(no_command)
    string(JSON command GET "${json}" ${i} arguments)
  endif()
  set(command " ${command} ")
  # Any optimisation level but 2, any contraction setting but off, any
  # -f...math... option, or a target processor.
  if(NOT command MATCHES " -O2 " OR NOT command MATCHES " -ffp-contract=off "
     OR command MATCHES " -O[^2 ]" OR command MATCHES " -ffp-contract=[^o]"
     OR command MATCHES " -f[a-z-]*math" OR command MATCHES " -m(arch|tune)=")
    string(APPEND bad "\n  ${file}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "compiled without -O2 -ffp-contract=off, or with an option that changes floating point:${bad}")
endif()
message(STATUS "${count} compile commands, all with -O2 -ffp-contract=off")
