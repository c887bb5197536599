# cmake -DBUILD=<build dir> -DWORK=<scratch dir> -DCONSUMER=<consumer source>
#       -DINPUTS=<kestrune20 iofiles> -DCXX=<compiler> -DEXPECT=<regex> -P install_consumer.cmake
# Installs the build into a fresh prefix, then configures, builds and runs a
# downstream program that finds the package and links kestrune::model20.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix")

# The installed headers include only installed headers.
set(include_dir "${WORK}/prefix/include/kestrune")
file(GLOB_RECURSE headers "${include_dir}/*.h")
foreach(h IN LISTS headers)
  file(STRINGS "${h}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS "${include_dir}/${included}")
      message(FATAL_ERROR "the installed ${h} includes ${included}, which is not installed")
    endif()
  endforeach()
endforeach()

# The report's command runs on the installed Python package, wherever the prefix is.
if(EXISTS "${WORK}/prefix/bin/kestrune-report")
  file(RENAME "${WORK}/prefix" "${WORK}/moved-prefix")
  step("${WORK}/moved-prefix/bin/kestrune-report" --help)
  file(RENAME "${WORK}/moved-prefix" "${WORK}/prefix")
endif()
step(${CMAKE_COMMAND} -S "${CONSUMER}" -B "${WORK}/build" -DCMAKE_BUILD_TYPE=Release
     -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${WORK}/prefix)
step(${CMAKE_COMMAND} --build "${WORK}/build")
step("${WORK}/build/app" "${INPUTS}")
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the consumer printed\n${out}\nnot matching ${EXPECT}")
endif()
message(STATUS "${out}")
