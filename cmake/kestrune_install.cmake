# The installable library: the layers and the two models as kestrune::common
# (base, numerics, formats and driver), kestrune::model45 and
# kestrune::model20, the public headers of these libraries under
# include/kestrune (so "base/...", "numerics/...", "formats/...",
# "driver/...", "kestrune45/..." and "kestrune20/..." include as in this
# tree), every executable in bin/, and a package configuration, so that a
# downstream project needs only
#   find_package(kestrune REQUIRED)
#   target_link_libraries(app PRIVATE kestrune::model20)
# The Python package is installed by python/CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTRUNE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrune)

set(installed_libraries kestrune_base kestrune_numerics kestrune_formats kestrune_driver kestrune45_model
  kestrune20_model)
foreach(target IN LISTS installed_libraries)
  string(REGEX REPLACE "^kestrune_|_model$" "" name ${target})
  string(REGEX REPLACE "^kestrune([0-9]+)$" "model\\1" name ${name})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()
set_target_properties(kestrune_options PROPERTIES EXPORT_NAME options)
set_target_properties(kestrune_common PROPERTIES EXPORT_NAME common)
set_target_properties(kestrune_version PROPERTIES EXPORT_NAME version)
add_library(kestrune::options ALIAS kestrune_options)
add_library(kestrune::common ALIAS kestrune_common)
add_library(kestrune::model45 ALIAS kestrune45_model)
add_library(kestrune::model20 ALIAS kestrune20_model)

install(TARGETS kestrune_version ${installed_libraries}
  EXPORT kestrune-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrune
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrune)
install(TARGETS kestrune_options kestrune_common EXPORT kestrune-targets)

# Every executable of apps/ (built with this configuration) and the report's
# command.
set(installed_programs kestrune45 kestrune20 kestrune-fmt kestrune-export)
if(KESTRUNE_TOML)
  list(APPEND installed_programs kestrune45-demo-inputs kestrune20-demo-inputs kestrune-inputs kestrune-batch
    kestrune-estimate)
endif()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT kestrune-targets NAMESPACE kestrune:: DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kestruneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kestruneConfig.cmake INSTALL_DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kestruneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kestruneConfig.cmake ${PROJECT_BINARY_DIR}/kestruneConfigVersion.cmake
  DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
