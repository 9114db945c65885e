# Every build replays the fuzz targets' saved inputs (fuzz/regressions/<name>,
# the inputs that once crashed or hung the engine, and the seed corpus
# fuzz/corpus/<name>) through the targets' entry points with a plain main, so
# that a regression shows in ctest without the clang fuzzing build.
set(MORVANE_REPLAY_TARGETS schema operand program convert)
foreach(name IN LISTS MORVANE_REPLAY_TARGETS)
  set(target morvane_replay_${name})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${target} PRIVATE morvane_core)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set(replayed)
  foreach(folder regressions corpus)
    if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${folder}/${name})
      list(APPEND replayed ${PROJECT_SOURCE_DIR}/fuzz/${folder}/${name})
    endif()
  endforeach()
  add_test(NAME fuzz_replay.${name} COMMAND ${target} ${replayed})
  # Some kept inputs are schemas that loop until a host stops them: the
  # replay stops each input after two seconds, as a user would.
  set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "MORVANE_REPLAY_STOP_MS=2000")
endforeach()
