# The installable library: the shared library and the two models as
# kestrune::common, kestrune::model45 and kestrune::model20, their headers
# under include/kestrune (so "base/...", "numerics/...", "formats/...",
# "driver/...", "kestrune45/..." and "kestrune20/..." include as in this tree), the programs in bin/, and a
# package configuration, so that a downstream project needs only
#   find_package(kestrune REQUIRED)
#   target_link_libraries(app PRIVATE kestrune::model20)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTRUNE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrune)

set_target_properties(kestrune_options PROPERTIES EXPORT_NAME options)
set_target_properties(kestrune_common PROPERTIES EXPORT_NAME common)
set_target_properties(kestrune_version PROPERTIES EXPORT_NAME version)
set_target_properties(kestrune45_model PROPERTIES EXPORT_NAME model45)
set_target_properties(kestrune20_model PROPERTIES EXPORT_NAME model20)
add_library(kestrune::options ALIAS kestrune_options)
add_library(kestrune::common ALIAS kestrune_common)
add_library(kestrune::model45 ALIAS kestrune45_model)
add_library(kestrune::model20 ALIAS kestrune20_model)

install(TARGETS kestrune_options kestrune_version kestrune_common kestrune45_model kestrune20_model
  EXPORT kestrune-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrune)
install(TARGETS kestrune45 kestrune20 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(dir base numerics formats driver kestrune45 kestrune20)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrune/${dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT kestrune-targets NAMESPACE kestrune:: DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kestruneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kestruneConfig.cmake INSTALL_DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kestruneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kestruneConfig.cmake ${PROJECT_BINARY_DIR}/kestruneConfigVersion.cmake
  DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
