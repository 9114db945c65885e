# Programs built against the shared library as an outside program would be:
# only the public headers and libmorvane. The install test builds the same
# example again against an installed tree (pkg-config and find_package).
add_executable(embed_convert examples/embed_convert/main.cpp)
target_link_libraries(embed_convert PRIVATE morvane)

if(BUILD_TESTING)
  # Standard input through the built-in filter: the words come out upper-cased,
  # one a line, and the program ends with status 0.
  add_test(NAME embed_convert_example
    COMMAND sh -c [=[out=$(printf 'Hello, big world.' | "$0") && [ "$out" = "$(printf 'HELLO,\nBIG\nWORLD.')" ]]=]
            $<TARGET_FILE:embed_convert>)
endif()
