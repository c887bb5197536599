# A call into a higher layer fails the build, not only the include check:
# each layer's library is linked whole into a shared object of its own with
# only the libraries below it, and no symbol may stay undefined. (In the
# programs' static links an upward call can go unnoticed when the object it
# calls is pulled in by someone else.)
set(closure_source ${CMAKE_BINARY_DIR}/layer_closure.cpp)
if(NOT EXISTS ${closure_source})
  file(WRITE ${closure_source} "// the translation unit of the layers' link checks\n")
endif()
foreach(layer IN ITEMS kestrune_base kestrune_numerics kestrune_formats kestrune_driver kestrune45_model
                      kestrune20_model)
  add_library(${layer}_closed SHARED ${closure_source})
  target_link_libraries(${layer}_closed PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
  target_link_options(${layer}_closed PRIVATE -Wl,--no-undefined)
endforeach()
