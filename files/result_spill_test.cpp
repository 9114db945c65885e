// A result written out in pieces must give back exactly the result built
// whole: read back, handed over in pieces, and encoded piece by piece.
#include "files/result_spill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/base/codec.h"

namespace morvane {
namespace {

// Units that stress the piece boundaries: ASCII, Latin-1, BMP, both halves
// of surrogate pairs (also alone) and the escaped bytes of invalid input.
char16_t random_unit(std::mt19937& g) {
  static const char16_t kUnits[] = {u'a', u' ', u'\n', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC80, 0xDCFF, 0xD800, 0xDFFF};
  return kUnits[g() % (sizeof kUnits / sizeof kUnits[0])];
}

Text pieces_of(const ResultSpill& spill, const Text& result) {
  Text all;
  EXPECT_TRUE(spill.for_each_piece(result, [&](TextView v) {
    EXPECT_FALSE(v.empty());
    all.append(v);
    return true;
  }));
  return all;
}

std::string encoded_in_pieces(const ResultSpill& spill, const Text& result, Codec codec) {
  std::string bytes;
  spill.for_each_piece(result, [&](TextView v) {
    bytes += encode(v, codec);
    return true;
  });
  return bytes;
}

TEST(ResultSpill, PiecesAgreeWithTheWholeResultOnRandomAppends) {
  int cases = 300;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  int spilled = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 g(static_cast<uint32_t>(seed));
    ResultSpill spill;
    spill.spill_from = 0;
    spill.piece = 1 + g() % 9;
    Text result, whole;
    ASSERT_TRUE(spill.begin(result, 0));
    for (int k = static_cast<int>(g() % 60); k > 0; --k) {
      Text v(g() % 5, u'\0');
      for (char16_t& c : v) c = random_unit(g);
      // As the result's appends do: make room when it would grow.
      if (result.size() + v.size() > result.capacity()) spill.make_room(result, v.size());
      result += v;
      whole += v;
    }
    if (spill.spilled() > 0) ++spilled;
    EXPECT_EQ(spill.spilled() + result.size(), whole.size());
    EXPECT_EQ(spill.empty(result), whole.empty());
    ASSERT_TRUE(pieces_of(spill, result) == whole);
    for (Codec codec : {Codec::utf8, Codec::latin1})
      EXPECT_EQ(encoded_in_pieces(spill, result, codec), encode(whole, codec));
    // Read back whole, the result is the one built whole, and stays whole.
    EXPECT_TRUE(spill.whole(result) == whole);
    EXPECT_EQ(spill.spilled(), 0u);
    result += u"x";
    spill.make_room(result, 1000);
    EXPECT_EQ(spill.spilled(), 0u);
  }
  EXPECT_GT(spilled, cases / 2);
}

TEST(ResultSpill, ASmallTextOrADroppedResultIsNotWrittenOut) {
  ResultSpill spill;
  spill.spill_from = 100;
  spill.piece = 4;
  Text result;
  EXPECT_FALSE(spill.begin(result, 99));
  result = u"abcdef";
  spill.make_room(result, 10);
  EXPECT_EQ(spill.spilled(), 0u);
  EXPECT_TRUE(result == u"abcdef");

  result.clear();
  ASSERT_TRUE(spill.begin(result, 100));
  result = u"abcd";
  spill.make_room(result, 1);
  EXPECT_EQ(spill.spilled(), 4u);
  EXPECT_TRUE(result.empty());
  spill.drop();  // the result is replaced: the written-out units are gone
  result = u"new";
  EXPECT_TRUE(pieces_of(spill, result) == u"new");
  EXPECT_TRUE(spill.whole(result) == u"new");
}

TEST(ResultSpill, APieceThatStopsEndsTheHandOver) {
  ResultSpill spill;
  spill.spill_from = 0;
  spill.piece = 2;
  Text result;
  ASSERT_TRUE(spill.begin(result, 0));
  for (char16_t c : Text(u"abcdefghijklmnopqrstuvwxyz")) {  // beyond the room a short text has anyway
    if (result.size() + 1 > result.capacity()) spill.make_room(result, 1);
    result += c;
  }
  ASSERT_GT(spill.spilled(), 0u);
  int calls = 0;
  EXPECT_FALSE(spill.for_each_piece(result, [&](TextView) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace morvane
