# Writes OUTPUT from TEMPLATE with @KESTRUNE_RELEASE@ (RELEASE, the project's
# version) and @KESTRUNE_GIT@ (`git describe --always --dirty --tags` of
# SOURCE_DIR, "unknown" when it is not a git checkout or git is missing).
# Run at every build (cmake -P); the file is rewritten only when its text
# changes, so an unchanged HEAD rebuilds nothing.
set(KESTRUNE_RELEASE "${RELEASE}")
set(KESTRUNE_GIT "unknown")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --tags
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND NOT described STREQUAL "")
    set(KESTRUNE_GIT "${described}")
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
