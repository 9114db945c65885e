// Tests of the pieces of the compiler's warnings: the nearest known name and
// the action codes that convert-time actions know. The warnings themselves
// are tested end to end in tests/diagnostics_cli_test.cpp.
#include "engine/compiler/schema_warnings.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// "keyword_case_sensitive" is one change from the known name, within its limit of 3. "Debug" is
// equal once lowercased. "idnent" and "stpo" are each one swap away. For "x" the limit is 1 and
// the nearest name, "stop", is 4 edits away. "no_such_option" is more than 3 edits from every
// name.
TEST(SchemaWarningsTest, NearestNameIsAMisspellingOrNothing) {
  const std::vector<Text> known = {u"debug", u"keyword_case_sensetive", u"indent", u"stop"};
  struct Case {
    Text name;
    Text nearest;
  } cases[] = {
      {u"keyword_case_sensitive", u"keyword_case_sensetive"},
      {u"Debug", u"debug"},
      {u"idnent", u"indent"},
      {u"stpo", u"stop"},
      {u"no_such_option", u""},
      {u"x", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    EXPECT_EQ(nearest_name(c.name, known), c.nearest);
  }
}

TEST(SchemaWarningsTest, KnownActionCodes) {
  // Exact forms, and prefix forms with or without more characters, where the prefix allows it:
  // "&&" matches through "&", "%dc" through "%d", "str12" through "str".
  for (const Text code : {u"n",
                          u"&",
                          u"&&",
                          u"~",
                          u"U",
                          u"Lname",
                          u"=x",
                          u"0",
                          u"1",
                          u"i",
                          u"+",
                          u"*",
                          u"-",
                          u"end",
                          u"end_text",
                          u"stop",
                          u"compile_schema",
                          u"compile_project",
                          u"p",
                          u"<",
                          u"char",
                          u"byte",
                          u"2chars",
                          u"word",
                          u"bword",
                          u"lword",
                          u"blword",
                          u"str12",
                          u"upto",
                          u"%dc",
                          u"%h"}) {
    SCOPED_TRACE(to_utf8(code));
    EXPECT_TRUE(known_action_code(code));
  }
  // "str" lacks the character it needs, "upcase" does not match the uppercase "U", and "END",
  // "chars" and "bytes" are not exact forms.
  for (const Text code : {u"", u"upcase", u"str", u"%x", u"chars", u"END", u"bytes"}) {
    SCOPED_TRACE(to_utf8(code));
    EXPECT_FALSE(known_action_code(code));
  }
}

}  // namespace
}  // namespace morvane
