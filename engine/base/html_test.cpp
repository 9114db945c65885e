// Tests of the console HTML encoding.
#include "engine/base/html.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(HtmlTest, Cases) {
  struct Case {
    Text text, want;
  } cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"a  b", u"a &nbsp;b"},
      {u"a    b", u"a &nbsp;&nbsp;&nbsp;b"},
      {u" ", u" "},
      {u"a<b", u"a&#60;b"},
      {u"x>y", u"x&#62;y"},
      {u"&", u"&#38;"},
      {u"\"q\"", u"&#34;q&#34;"},
      {u"\t\r\n", u"\t\r\n"},
      {Text(1, u'\0'), u"&#0;"},
      {Text(1, u'\x1f'), u"&#31;"},
      {Text(1, u'\x7f'), Text(1, u'\x7f')},
      {Text(1, u'\xfe'), Text(1, u'\xfe')},
      {Text(1, u'\xff'), u"&#255;"},
      {u"\u20ac", u"&#8364;"},
      {u"\U0001F600", u"&#128512;"},             // a surrogate pair is one character
      {Text(1, char16_t(0xDC80)), u"&#56448;"},  // an escaped byte on its own
      {u" \t ", u" \t "},                        // a tab ends a run of blanks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(html(c.text), c.want);
  }
}

}  // namespace
}  // namespace morvane
