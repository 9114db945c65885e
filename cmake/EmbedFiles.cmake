# Writes OUTPUT, a C++ source that defines a function returning each INPUT
# file's bytes (the page of `morvane serve`, say), so a binary carries them.
# Run as: cmake -DOUTPUT=... -DNAMESPACE=... -DNAMES=f,g -DINPUTS=a,b -P EmbedFiles.cmake
string(REPLACE "," ";" NAMES "${NAMES}")
string(REPLACE "," ";" INPUTS "${INPUTS}")
set(code "// Generated from ${INPUTS} by cmake/EmbedFiles.cmake: do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(name input IN ZIP_LISTS NAMES INPUTS)
  file(READ ${input} bytes)
  string(FIND "${bytes}" ")embedded\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the raw-string end marker )embedded\"")
  endif()
  string(APPEND code "\nstd::string_view ${name}() {\n  static constexpr char bytes[] = R\"embedded(${bytes})embedded\";\n  return {bytes, sizeof bytes - 1};\n}\n")
endforeach()
string(APPEND code "\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT}.new "${code}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
