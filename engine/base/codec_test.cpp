#include "engine/base/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(Codec, Utf8DecodesValidAndEscapesInvalidBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    Text text;
  } cases[] = {
      {"empty", "", u""},
      {"ascii longer than a word", "abcdefghijklmnop\r\n", u"abcdefghijklmnop\r\n"},
      {"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation", "a\x80z", Text{u'a', 0xDC80, u'z'}},
      {"byte FF", "\xFF", Text{0xDCFF}},
      {"truncated sequence at end", "x\xE2\x82", Text{u'x', 0xDCE2, 0xDC82}},
      {"overlong slash", "\xC0\xAF", Text{0xDCC0, 0xDCAF}},
      {"encoded surrogate", "\xED\xA0\x80", Text{0xDCED, 0xDCA0, 0xDC80}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Text{0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
      {"NUL byte", std::string("a\0b", 3), Text{u'a', 0, u'b'}},
      {"invalid after eight ascii", "12345678\xFE", Text{u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', 0xDCFE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes, Codec::utf8), c.text);
    EXPECT_EQ(encode(c.text, Codec::utf8), c.bytes);
  }
}

TEST(Codec, RandomBytesRoundTripInBothCodecs) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 200, '\0');
    // Mix plain ASCII, UTF-8 lead bytes and arbitrary bytes.
    for (auto& b : bytes) {
      unsigned r = rng() % 4;
      b = static_cast<char>(r == 0   ? rng() % 0x80
                            : r == 1 ? 0xC0 + rng() % 0x40
                            : r == 2 ? 0x80 + rng() % 0x40
                                     : rng() % 256);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(encode(decode(bytes, Codec::utf8), Codec::utf8), bytes);
    EXPECT_EQ(encode(decode(bytes, Codec::latin1), Codec::latin1), bytes);
  }
}

TEST(Codec, Latin1IsOneCharacterPerByte) {
  std::string bytes = std::string("\x00\x7F\x80\xE9\xFF", 5);
  Text t = decode(bytes, Codec::latin1);
  EXPECT_EQ(t, (Text{0, 0x7F, 0x80, 0xE9, 0xFF}));
  // An escaped byte from the utf8 codec writes as that byte.
  EXPECT_EQ(encode(Text{u'a', 0xDC9A}, Codec::latin1), "a\x9A");
}

TEST(Codec, LoneSurrogatesEncodeWithoutLosingUnits) {
  // A lone high surrogate and a low one outside the escape range take three bytes each.
  EXPECT_EQ(encode(Text{0xD800, u'a'}, Codec::utf8),
            "\xED\xA0\x80"
            "a");
  EXPECT_EQ(encode(Text{0xDC10}, Codec::utf8), "\xED\xB0\x90");
  // A valid pair whose low half lies in the escape range is still a pair.
  EXPECT_EQ(encode(Text{0xD800, 0xDC80}, Codec::utf8), "\xF0\x90\x82\x80");
}

// Bytes that come a block at a time decode as the whole does, wherever the
// blocks end: inside a sequence, after a cut one, among invalid bytes.
TEST(Codec, BlocksDecodeAsTheWhole) {
  const std::vector<std::string> samples = {
      "plain ascii text",
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end",
      "x\xE2\x82",                                     // cut at the very end
      "\xE2\xC3\xA9\x80\x80\x80z",                     // a lead byte cut by another, stray continuations
      "\xF0\x9F\x98",                                  // only a cut four-byte sequence
      "\xF4\x90\x80\x80\xED\xA0\x80\xC0\xAF\xFF\xFE",  // invalid in several ways
  };
  std::mt19937 rng(2026);
  std::vector<std::string> inputs = samples;
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int k = rng() % 12; k > 0; --k) bytes += samples[rng() % samples.size()];
    for (auto& b : bytes)
      if (rng() % 16 == 0) b = static_cast<char>(rng() % 256);
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    for (Codec codec : {Codec::utf8, Codec::latin1}) {
      const Text whole = decode(bytes, codec);
      // Blocks of every small size, then reads of random lengths within them.
      for (size_t block = 1; block <= 9; ++block) {
        for (int random_reads = 0; random_reads < 2; ++random_reads) {
          SCOPED_TRACE(::testing::Message() << "codec " << static_cast<int>(codec) << " block " << block
                                            << (random_reads ? " random reads" : ""));
          size_t at = 0;
          Text out;
          decode_blocks(codec, block, out, [&](char* into, size_t room) {
            size_t n = std::min(room, bytes.size() - at);
            if (random_reads && n > 1) n = 1 + rng() % n;
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n), into);
            at += n;
            return n;
          });
          ASSERT_EQ(out, whole);
        }
      }
    }
  }
}

TEST(Codec, LongTextsDecodeAsInSmallBlocksAndEncodeBack) {
  // Texts far longer than the pieces the codec works in, with ASCII runs of
  // every length and sequences of every size (invalid ones too) standing
  // across every piece's end: decoded whole they must be what small blocks
  // give, and encoded back the bytes they came from.
  const std::vector<std::string> sequences = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                              "\xFF",     "\xE2\x82",     "\xED\xA0\x80"};
  std::mt19937 rng(4096);
  for (int round = 0; round < 24; ++round) {
    std::string bytes;
    const size_t length = 5000 + rng() % 40000;
    const size_t ascii_run = rng() % 3 == 0 ? 5000 : 1 + rng() % 40;
    while (bytes.size() < length) {
      bytes.append(rng() % ascii_run, static_cast<char>('a' + rng() % 26));
      bytes += sequences[rng() % sequences.size()];
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << bytes.size() << " bytes");
    const Text whole = decode(bytes, Codec::utf8);
    size_t at = 0;
    Text in_blocks;
    decode_blocks(Codec::utf8, 7, in_blocks, [&](char* into, size_t room) {
      const size_t n = std::min(room, bytes.size() - at);
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n),
                into);
      at += n;
      return n;
    });
    ASSERT_EQ(whole, in_blocks);
    ASSERT_EQ(encode(whole, Codec::utf8), bytes);
  }
}

TEST(Codec, CutSequenceCountsTheBytesThatWaitForMore) {
  struct Case {
    const char* bytes;
    size_t cut;
  } cases[] = {
      {"abc", 0},      {"a\xC3", 1},         {"a\xE2\x82", 2}, {"\xF0\x9F\x98", 3},     {"\xF0\x9F\x98\x80", 0},
      {"\xC3\xA9", 0}, {"a\x80\x80\x80", 0}, {"a\xFF", 0},     {"\xE2\x82\xAC\xC3", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(cut_sequence(c.bytes, Codec::utf8), c.cut);
    EXPECT_EQ(cut_sequence(c.bytes, Codec::latin1), 0u);
  }
}

// A text encoded in pieces gives the bytes of the whole, surrogate pairs and
// escaped bytes at any piece boundary included.
TEST(Codec, PiecesEncodeAsTheWhole) {
  const Text text = {u'a', 0xD83D, 0xDE00, 0xDC9A, u'\u20AC', 0xD800, u'b', 0xD83D, 0xDE00, 0xDCFF, 0xDC10};
  for (Codec codec : {Codec::utf8, Codec::latin1}) {
    const std::string whole = encode(text, codec);
    for (size_t units = 1; units <= 4; ++units) {
      SCOPED_TRACE(::testing::Message() << "codec " << static_cast<int>(codec) << " units " << units);
      std::string joined;
      int pieces = 0;
      EXPECT_TRUE(encode_in_pieces(text, codec, units, [&](const std::string& bytes) {
        joined += bytes;
        ++pieces;
        return true;
      }));
      EXPECT_EQ(joined, whole);
      EXPECT_GT(pieces, 1);
    }
  }
  // A sink that stops ends the encoding.
  int calls = 0;
  EXPECT_FALSE(encode_in_pieces(text, Codec::utf8, 2, [&](const std::string&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace morvane
