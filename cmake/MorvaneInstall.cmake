# Install layout: the tool, the workbench, the shared library with its public
# headers, a pkg-config file, a CMake package exporting morvane::morvane, man
# pages, the desktop entry with its icon, the examples and the documentation.
#
# Installed programs find the library through a RUNPATH relative to their own
# folder ($ORIGIN/../lib), so an installed tree may be moved as a whole. The
# .deb packages drop that RUNPATH (cmake/MorvaneDebPrepare.cmake): there the
# library lies in the system's search path.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(MORVANE_INSTALL_RUNPATH "Give installed programs a RUNPATH relative to their folder" ON)

# Components, one per package: morvane (tool), lib, dev, workbench.
set(MORVANE_RELATIVE_LIBDIR_FROM_BIN "../${CMAKE_INSTALL_LIBDIR}")

function(morvane_installed_program target)
  if(MORVANE_INSTALL_RUNPATH)
    set_target_properties(${target} PROPERTIES
      INSTALL_RPATH "$ORIGIN/${MORVANE_RELATIVE_LIBDIR_FROM_BIN}")
  endif()
  # A RUNPATH (not an RPATH): LD_LIBRARY_PATH still wins over it.
  set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS "LINKER:--enable-new-dtags")
endfunction()

# The library. Its public headers need C++17 at least.
set_property(TARGET morvane APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_17)
install(TARGETS morvane EXPORT morvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/include/morvane
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev FILES_MATCHING PATTERN "*.h")

# pkg-config: the prefix is found from the file's own place, so a moved tree
# still gives the right flags.
file(RELATIVE_PATH MORVANE_PC_TO_PREFIX
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/packaging/morvane.pc.in
  ${PROJECT_BINARY_DIR}/packaging/morvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/morvane.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# CMake package: find_package(morvane) gives the target morvane::morvane.
set(MORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/morvane)
install(EXPORT morvaneTargets NAMESPACE morvane:: DESTINATION ${MORVANE_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/morvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/morvaneConfig.cmake INSTALL_DESTINATION ${MORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/morvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/morvaneConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/morvaneConfigVersion.cmake
  DESTINATION ${MORVANE_CMAKE_DIR} COMPONENT dev)

# The tool.
if(TARGET morvane_cli)
  morvane_installed_program(morvane_cli)
  install(TARGETS morvane_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT morvane)
endif()
# The web host's module, which the tool loads for `morvane serve` from
# LIBDIR/morvane (found from its own folder); it finds the library one folder up.
if(TARGET morvane_serve_module)
  if(MORVANE_INSTALL_RUNPATH)
    set_target_properties(morvane_serve_module PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  endif()
  set_property(TARGET morvane_serve_module APPEND PROPERTY LINK_OPTIONS "LINKER:--enable-new-dtags")
  install(TARGETS morvane_serve_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/morvane COMPONENT morvane)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/man/morvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT morvane)
install(FILES ${PROJECT_SOURCE_DIR}/man/morvane-schema.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT morvane)
if(EXISTS ${PROJECT_SOURCE_DIR}/cli/completion/morvane.bash)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/morvane.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME morvane COMPONENT morvane)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/morvane/examples COMPONENT morvane)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT morvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT morvane)

# The workbench (its own CMakeLists installs the program and its example folder).
if(TARGET quor)
  morvane_installed_program(quor)
  install(FILES ${PROJECT_SOURCE_DIR}/man/quor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT workbench)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quor.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT workbench)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quor.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT workbench)
endif()
