# Configures the source tree with KESTRUNE_TOML and KESTRUNE_HDF5 off in a
# scratch directory and fails if the configuration looked for toml++ or HDF5:
# the programs, kestrune-fmt and kestrune-export then build without them.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -DKESTRUNE_TOML=OFF -DKESTRUNE_HDF5=OFF
                        -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring without toml++ and HDF5 failed:\n${out}\n${err}")
endif()
file(STRINGS ${WORK}/CMakeCache.txt looked REGEX "^(tomlplusplus_DIR|HDF5_[A-Za-z_]*):")
if(looked)
  message(FATAL_ERROR "configured without toml++ and HDF5, yet looked for them: ${looked}")
endif()
foreach(target kestrune45 kestrune20 kestrune-fmt kestrune-export)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target help OUTPUT_VARIABLE targets)
  if(NOT targets MATCHES "\\.\\.\\. ${target}\n")
    message(FATAL_ERROR "configured without toml++ and HDF5, the build has no target ${target}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
