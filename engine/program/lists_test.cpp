// List membership: the text scan and the cached line sets give the same
// answers, with the same case folding, for program statements and list patterns.
#include "engine/program/lists.h"

#include <gtest/gtest.h>

#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

TEST(Lists, TextScanAndLineSetsAgree) {
  qocomp engine;  // a fresh engine state with its variables
  EngineState& st = thread_engine_state();
  const Text list = EncodeListItem(u"alpha") + EncodeListItem(u"Be^ta") + EncodeListItem(u"two\nlines") +
                    EncodeListItem(u"\u212A") + EncodeListItem(u"");
  SetVariable(st, u"items", list);
  struct Case {
    Text item;
    bool exact;
    bool folded;
  } cases[] = {
      {u"alpha", true, true},  {u"ALPHA", false, true},     {u"Be^ta", true, true},  {u"be^TA", false, true},
      {u"Beta", false, false}, {u"two\nlines", true, true}, {u"two", false, false},  {u"k", false, true},
      {u"\u212A", true, true}, {u"", true, true},           {u"alph", false, false}, {u"alpha\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.item));
    const Text encoded = EncodeListItem(c.item);
    for (const bool fold : {false, true}) {
      const bool expected = fold ? c.folded : c.exact;
      EXPECT_EQ(ListTextHas(list, encoded, fold), expected);
      EXPECT_EQ(VariableListHas(st, u"items", c.item, fold), expected);
    }
  }
}

}  // namespace
}  // namespace morvane
