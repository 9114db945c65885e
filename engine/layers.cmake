# The engine's layers as CMake targets, bottom-up as engine/LAYERS lists
# them: each is an object library that links only the layers below it, and
# morvane_core gathers them all (the shared library and the tests link it).
# Sources are listed by hand: a new file is added here, to its own layer.

add_library(morvane_base OBJECT
  ${PROJECT_SOURCE_DIR}/engine/base/ascii_copy.cpp
  ${PROJECT_SOURCE_DIR}/engine/base/char_scan.cpp
  ${PROJECT_SOURCE_DIR}/engine/base/codec.cpp
  ${PROJECT_SOURCE_DIR}/engine/base/errors.cpp
  ${PROJECT_SOURCE_DIR}/engine/base/html.cpp
  ${PROJECT_SOURCE_DIR}/engine/base/text.cpp
  ${PROJECT_SOURCE_DIR}/engine/base/version.cpp
)
target_include_directories(morvane_base PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine/include)
target_compile_definitions(morvane_base PUBLIC
  MORVANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  MORVANE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  MORVANE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(morvane_base PUBLIC ICU::uc)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_base PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_files OBJECT
  ${PROJECT_SOURCE_DIR}/files/confined_files.cpp
  ${PROJECT_SOURCE_DIR}/files/file_ops.cpp
  ${PROJECT_SOURCE_DIR}/files/paths.cpp
  ${PROJECT_SOURCE_DIR}/files/result_root.cpp
  ${PROJECT_SOURCE_DIR}/files/result_spill.cpp
  ${PROJECT_SOURCE_DIR}/files/temp_names.cpp
  ${PROJECT_SOURCE_DIR}/files/tree_top.cpp
)
target_link_libraries(morvane_files PUBLIC morvane_base)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_files PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_model OBJECT
  ${PROJECT_SOURCE_DIR}/engine/model/alphabet.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/cluster.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/engine_state.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/listings.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/output.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/percept.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/queue_ops.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/run_result_root.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/runtime_indexes.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/schema_tables.cpp
  ${PROJECT_SOURCE_DIR}/engine/model/step_gate.cpp
)
target_link_libraries(morvane_model PUBLIC morvane_files)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_model PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_diagnostics OBJECT
  ${PROJECT_SOURCE_DIR}/engine/diagnostics/diagnostic_sink.cpp
  ${PROJECT_SOURCE_DIR}/engine/diagnostics/reports.cpp
)
target_link_libraries(morvane_diagnostics PUBLIC morvane_model)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_diagnostics PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_program OBJECT
  ${PROJECT_SOURCE_DIR}/engine/program/disk_variables.cpp
  ${PROJECT_SOURCE_DIR}/engine/program/lists.cpp
  ${PROJECT_SOURCE_DIR}/engine/program/operands.cpp
  ${PROJECT_SOURCE_DIR}/engine/program/program.cpp
  ${PROJECT_SOURCE_DIR}/engine/program/number_texts.cpp
  ${PROJECT_SOURCE_DIR}/engine/program/quick_statements.cpp
  ${PROJECT_SOURCE_DIR}/engine/program/variables.cpp
)
target_link_libraries(morvane_program PUBLIC morvane_diagnostics)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_program PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_compiler OBJECT
  ${PROJECT_SOURCE_DIR}/engine/compiler/commands.cpp
  ${PROJECT_SOURCE_DIR}/engine/compiler/compiler.cpp
  ${PROJECT_SOURCE_DIR}/engine/compiler/immediate.cpp
  ${PROJECT_SOURCE_DIR}/engine/compiler/reader.cpp
  ${PROJECT_SOURCE_DIR}/engine/compiler/run_time_help.cpp
  ${PROJECT_SOURCE_DIR}/engine/compiler/schema_warnings.cpp
)
target_link_libraries(morvane_compiler PUBLIC morvane_program)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_compiler PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_runtime OBJECT
  ${PROJECT_SOURCE_DIR}/engine/runtime/actions.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/dialog.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/direct_actions.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/plain_steps.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/queue_processor.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/recognition.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/runtime_cache.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/count_stretch.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/token_run.cpp
  ${PROJECT_SOURCE_DIR}/engine/runtime/tokenizer.cpp
)
target_link_libraries(morvane_runtime PUBLIC morvane_compiler)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_runtime PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_object OBJECT
  ${PROJECT_SOURCE_DIR}/engine/object/engine_init.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/convert.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/folder_walk.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/public_files.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/qocomp.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/registration.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/run_driver.cpp
  ${PROJECT_SOURCE_DIR}/engine/object/run_setup.cpp
)
target_link_libraries(morvane_object PUBLIC morvane_runtime)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Calls inside the library bind inside it (nothing interposes them), so
  # the compiler may inline them: the conversion loop calls across files.
  target_compile_options(morvane_object PRIVATE -fno-semantic-interposition)
endif()

add_library(morvane_core STATIC
  $<TARGET_OBJECTS:morvane_base>
  $<TARGET_OBJECTS:morvane_files>
  $<TARGET_OBJECTS:morvane_model>
  $<TARGET_OBJECTS:morvane_diagnostics>
  $<TARGET_OBJECTS:morvane_program>
  $<TARGET_OBJECTS:morvane_compiler>
  $<TARGET_OBJECTS:morvane_runtime>
  $<TARGET_OBJECTS:morvane_object>
)
target_include_directories(morvane_core PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine/include)
target_compile_definitions(morvane_core PUBLIC
  MORVANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  MORVANE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  MORVANE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(morvane_core PUBLIC ICU::uc)
