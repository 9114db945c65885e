# The shared library exports its public API only: every symbol is hidden
# unless MORVANE_API (include/morvane/host.h) marks it, and a version script
# keeps the std:: template instantiations the library makes for itself out of
# the dynamic symbol table. The tests link the static core and see everything.
set_target_properties(morvane_base morvane_files morvane_model morvane_diagnostics morvane_program
                      morvane_compiler morvane_runtime morvane_object morvane_core morvane PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
set(MORVANE_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/libmorvane.map)
target_link_options(morvane PRIVATE "LINKER:--version-script=${MORVANE_VERSION_SCRIPT}")
set_property(TARGET morvane APPEND PROPERTY LINK_DEPENDS ${MORVANE_VERSION_SCRIPT})
