/*
 * Tests the reader primitives, which move the 1-based position `st.conv.position` through
 * `st.conv.current_text` and report where they stopped. Each case sets a text and a start position
 * on a fresh EngineState, calls one primitive, and checks what it returned and where the position
 * ended. The table tests share run_cases, which also expects no end request. FindText and
 * SkipToSignificant return a value that is compared straight with text, so they have their own
 * checks. The last test shows that an end-of-schema mark at the start of a line stops three of the
 * primitives with an end request.
 */
#include "engine/compiler/reader.h"

#include <gtest/gtest.h>

#include "engine/model/engine_state.h"

namespace morvane {
namespace {

// One table row: the primitive starts at `start` in `text`, must return `c`, and must leave the
// position at `end`; for example "  \t\rx" from 1 returns "x" at 5.
struct Case {
  const char* name;
  const char16_t* text;
  int32_t start;
  Text c;       // what the primitive returns
  int32_t end;  // position afterwards
};

// Each case gets a new EngineState, so no position carries over from the case before; SCOPED_TRACE
// names the failing case in the gtest output.
void run_cases(const Case* begin, const Case* end, ReadStop (*primitive)(EngineState&)) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    EngineState st;
    st.conv.current_text = c->text;
    st.conv.position = c->start;
    ReadStop r = primitive(st);
    EXPECT_FALSE(r.end_request);
    EXPECT_EQ(r.c, c->c);
    EXPECT_EQ(st.conv.position, c->end);
  }
}

// In "ab\ncd\n" the positions run from 1 to 6. From 2 the first line feed is at 3, and the
// position is left on the match, not after it. A match at the position itself does not move it. A
// miss returns empty text and puts the position at length + 1 = 7, even from 50, past the end.
TEST(Reader, FindText) {
  EngineState st;
  st.conv.current_text = u"ab\ncd\n";
  st.conv.position = 2;
  EXPECT_EQ(FindText(st, u"\n"), u"\n");
  EXPECT_EQ(st.conv.position, 3);
  EXPECT_EQ(FindText(st, u"\n"), u"\n");  // at the position itself
  EXPECT_EQ(st.conv.position, 3);
  st.conv.position = 4;
  EXPECT_EQ(FindText(st, u"cd"), u"cd");
  EXPECT_EQ(st.conv.position, 4);
  EXPECT_EQ(FindText(st, u"x"), u"");
  EXPECT_EQ(st.conv.position, 7);
  st.conv.position = 50;
  EXPECT_EQ(FindText(st, u"a"), u"");
  EXPECT_EQ(st.conv.position, 7);
}

// A comment runs from its quote to the line feed, and that line feed is returned: in "  ' c :x\nx"
// it is at 9. At the end of the text, empty text is returned at length + 1.
TEST(Reader, SkipBlanks) {
  const Case cases[] = {
      {"blanks, tab and carriage return", u"  \t\rx", 1, u"x", 5},
      {"stops on a line feed", u"  \nx", 1, u"\n", 3},
      {"comment gives its line feed", u"  ' c :x\nx", 1, u"\n", 9},
      {"comment at the end of the text", u" ' c", 1, u"", 5},
      {"end of the text", u"   ", 1, u"", 4},
      {"already on a significant character", u"ab", 2, u"b", 2},
  };
  run_cases(std::begin(cases), std::end(cases), SkipBlanks);
}

// Empty lines, lines that end in carriage returns, and comment lines are all passed over: in the
// first text the "a" is at 13.
TEST(Reader, NextNestStart) {
  const Case cases[] = {
      {"empty and comment lines", u"\n\r\n  ' c\r\n  a", 1, u"a", 13},
      {"first column", u"a", 1, u"a", 1},
      {"only blank lines", u"\n \n\t\r\n", 1, u"", 7},
  };
  run_cases(std::begin(cases), std::end(cases), NextNestStart);
}

// Indented text returns its first significant character. A significant character in the first
// column returns empty text and stays on that character: in "\n  \nm" the "m" is at 5, which is
// the end of the block, not a statement.
TEST(Reader, NextStatementStart) {
  const Case cases[] = {
      {"indented statement", u"  x", 1, u"x", 3},
      {"tab indentation", u"\tx", 1, u"x", 2},
      {"significant character in the first column ends the block", u"x", 1, u"", 1},
      {"the end ends the block", u"", 1, u"", 1},
      {"empty lines before the statement", u"\n\n  x", 1, u"x", 5},
      {"blank line before the statement", u"  \n  x", 1, u"x", 6},
      {"comment line in the first column", u"' c\n  x", 1, u"x", 7},
      {"indented comment line", u"  ' c\n  x", 1, u"x", 9},
      {"carriage return in the first column", u"\r\n  x", 1, u"x", 5},
      {"only blanks to the end", u"   ", 1, u"", 4},
      {"indented comment at the end", u"  ' c", 1, u"", 6},
      {"comment in the first column at the end stays at the end", u"' c", 1, u"", 4},
      {"next nest line after blank lines", u"\n  \nm", 1, u"", 5},
  };
  run_cases(std::begin(cases), std::end(cases), NextStatementStart);
}

// Every case starts at 1; in " | x" the "|" at 2 is returned as an ordinary significant character.
TEST(Reader, SkipToSignificant) {
  struct TextCase {
    const char* name;
    const char16_t* text;
    Text c;
    int32_t end;
  } cases[] = {
      {"blanks, line ends and comments", u"  \r\n ' c\n x", u"x", 11},
      {"the immediate character is not run", u" | x", u"|", 2},
      {"end of the text", u" \n ' c", u"", 7},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState st;
    st.conv.current_text = c.text;
    st.conv.position = 1;
    EXPECT_EQ(SkipToSignificant(st), c.c);
    EXPECT_EQ(st.conv.position, c.end);
  }
}

// In "\n| x" the mark is at 2, just after the line feed; each primitive must flag an end request
// and leave the position at 3, past the mark.
TEST(Reader, ImmediateEndOfSchemaMarkIsAnEndRequest) {
  for (auto primitive : {SkipBlanks, NextNestStart, NextStatementStart}) {
    EngineState st;
    st.conv.current_text = u"\n| x";
    st.conv.position = 2;
    ReadStop r = primitive(st);
    EXPECT_TRUE(r.end_request);
    EXPECT_EQ(st.conv.position, 3);
  }
}

}  // namespace
}  // namespace morvane
