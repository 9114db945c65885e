#include "engine/base/text.h"

#include <gtest/gtest.h>

#include "engine/base/errors.h"

namespace morvane {
namespace {

TEST(Text, Utf8RoundTripKeepsInvalidBytes) {
  std::string bytes = "a\xC3\xA9\xFF\x80z\xF0\x9F\x98\x80";
  Text t = u(bytes);
  EXPECT_EQ(t[1], u'\u00E9');
  EXPECT_EQ(t[2], 0xDCFF);
  EXPECT_EQ(t[3], 0xDC80);
  EXPECT_EQ(to_utf8(t), bytes);
}

TEST(Text, WholeNumbersRoundHalvesToEven) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {3.49, 3}};
  for (auto& c : cases) EXPECT_EQ(to_whole_number(c.in), c.out) << c.in;
  EXPECT_THROW(to_whole_number(2147483648.0), EngineError);
}

TEST(Text, ReadsAsNumber) {
  struct Case {
    const char16_t* in;
    bool ok;
    double v;
  } cases[] = {{u" 12 ", true, 12}, {u"-1.5e2", true, -150}, {u"+.5", true, 0.5}, {u"1e", false, 0},
               {u"", false, 0},     {u"abc", false, 0},      {u"1 2", false, 0},  {u".", false, 0}};
  for (auto& c : cases) {
    double v = -999;
    EXPECT_EQ(reads_as_number(c.in, v), c.ok) << to_utf8(c.in);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.v);
    }
  }
}

TEST(Text, CaseMappingIsUnicode) {
  EXPECT_EQ(upper(u"abc\u00e9\u0434"), u"ABC\u00c9\u0414");
  EXPECT_EQ(lower(u"ABC\u00c9"), u"abc\u00e9");
}

// The table looks up only the units that change when lowercased; every
// unit must still map as lower_char maps it on its own.
TEST(Text, TheLowercaseTableIsLowerCharOfEveryUnit) {
  const std::vector<char16_t> table = lower_table();
  ASSERT_EQ(table.size(), 65536u);
  size_t changed = 0;
  for (uint32_t c = 0; c < 65536; ++c) {
    const auto unit = static_cast<char16_t>(c);
    ASSERT_EQ(table[c], lower_char(unit)) << "unit " << c;
    if (table[c] != unit) ++changed;
  }
  // (the mappings themselves: A, Ä, Ω, Cyrillic and İ, which has only a simple one)
  EXPECT_EQ(table[u'A'], u'a');
  EXPECT_EQ(table[u'\u00C4'], u'\u00E4');
  EXPECT_EQ(table[u'\u03A9'], u'\u03C9');
  EXPECT_EQ(table[u'\u0416'], u'\u0436');
  EXPECT_EQ(table[u'\u0130'], u'i');
  EXPECT_GT(changed, 1000u);
}

TEST(Text, SameUnitsAgreesWithTheComparisonOfTextsAtEveryLengthAndPlace) {
  // Every length up to well past the short forms, and texts that part at
  // every place, by a unit that differs in its low or its high byte only.
  for (size_t n = 0; n <= 20; ++n) {
    Text a;
    for (size_t k = 0; k < n; ++k) a += static_cast<char16_t>(u'a' + k);
    EXPECT_TRUE(same_units(a, Text(a))) << n;
    EXPECT_FALSE(same_units(a, a + u"x")) << n;
    if (n > 0) {
      EXPECT_FALSE(same_units(a, TextView(a).substr(1))) << n;
    }
    for (size_t k = 0; k < n; ++k)
      for (const char16_t flip : {char16_t{0x0001}, char16_t{0x0100}}) {
        Text b = a;
        b[k] = static_cast<char16_t>(b[k] ^ flip);
        EXPECT_EQ(same_units(a, b), TextView(a) == TextView(b)) << n << " at " << k;
        EXPECT_FALSE(same_units(b, a)) << n << " at " << k;
      }
  }
}

}  // namespace
}  // namespace morvane
