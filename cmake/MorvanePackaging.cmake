# Debian packages built by CPack from the install components:
#   morvane        the command-line tool, its man pages, examples and documentation
#   libmorvane0    the shared library
#   libmorvane-dev headers, the development link, pkg-config and CMake files
#   quor           the Qt 6 workbench, its desktop entry and icon
# `cpack -G DEB` in a build folder makes them (installed under /usr); the
# programs lose their RUNPATH and the packages get their Debian files in
# cmake/MorvaneDebPrepare.cmake.
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "the morvane developers")
set(CPACK_PACKAGE_CONTACT "the morvane developers <dev@morvane.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://morvane.org/")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL morvane lib dev)
if(TARGET quor)
  list(APPEND CPACK_COMPONENTS_ALL workbench)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CPACK_PACKAGE_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs need libmorvane.so.0 of this build, which no installed package
# provides yet: dpkg-shlibdeps finds it here and the Depends line names it below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(MORVANE_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(CPACK_DEBIAN_MORVANE_PACKAGE_NAME morvane)
set(CPACK_DEBIAN_MORVANE_PACKAGE_DEPENDS "libmorvane0 (= ${MORVANE_DEB_VERSION})")
set(CPACK_DEBIAN_MORVANE_DESCRIPTION "rule-driven text conversion tool
morvane converts a text, a file or a whole folder tree as a schema
written in a small rule language says: a filter on standard input, a
batch converter writing its results beside the sources, or a one-off
rewrite of a source tree. This package holds the command-line tool,
its manual pages, example schemas and the schema language guide.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libmorvane0)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# A shlibs file for the library and the ldconfig trigger (only the library package has a shared object).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/deb/libmorvane0/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "rule-driven text conversion engine - shared library
The morvane engine compiles a schema written in a small rule language and
converts texts, files and folder trees with it. This package holds the
shared library used by the morvane tool, the quor workbench and other
programs.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmorvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libmorvane0 (= ${MORVANE_DEB_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION "rule-driven text conversion engine - development files
The morvane engine compiles a schema written in a small rule language and
converts texts, files and folder trees with it. This package holds the C++
headers, the development link, a pkg-config file and a CMake package
(find_package(morvane) gives the target morvane::morvane).")

set(CPACK_DEBIAN_WORKBENCH_PACKAGE_NAME quor)
set(CPACK_DEBIAN_WORKBENCH_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_WORKBENCH_PACKAGE_DEPENDS "libmorvane0 (= ${MORVANE_DEB_VERSION})")
set(CPACK_DEBIAN_WORKBENCH_DESCRIPTION "workbench for morvane conversion schemas
quor is a Qt 6 workbench around the morvane engine: edit a schema and a
source side by side, compile and convert them, trace the run step by
step, look into the compiled schema and the run state, and convert files
and folder trees.")

# Drops the RUNPATH, compresses man pages and adds each package's copyright
# and changelog once the components are staged.
set(MORVANE_DEB_CHANGELOG_DATE "Mon, 01 Jul 2024 12:00:00 +0000")
configure_file(${PROJECT_SOURCE_DIR}/cmake/MorvaneDebPrepare.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/MorvaneDebPrepare.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/MorvaneDebPrepare.cmake)

include(CPack)
