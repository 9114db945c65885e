// A result written out in pieces must give back exactly the result built
// whole: read back, handed over in pieces, and encoded piece by piece.
#include "files/result_spill.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/base/codec.h"
#include "files/result_root.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/open_files.h"
#include "tests/support/scoped_env.h"

namespace morvane {
namespace {

// Units that stress the piece boundaries: ASCII, Latin-1, BMP, both halves
// of surrogate pairs (also alone) and the escaped bytes of invalid input.
char16_t random_unit(std::mt19937& g) {
  static const char16_t kUnits[] = {u'a', u' ', u'\n', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC80, 0xDCFF, 0xD800, 0xDFFF};
  return kUnits[g() % (sizeof kUnits / sizeof kUnits[0])];
}

// A spill that writes out every result, in pieces of `piece` units.
ResultSpill in_pieces(size_t piece) {
  ResultSpill spill;
  spill.spill_from = 0;
  spill.piece = piece;
  return spill;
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

// What write_encoded writes: to a file of its own, which the kernel may copy
// the written-out units to; or, without a descriptor, all through `write`.
std::string written_encoded(const ResultSpill& spill, const Text& result, Codec codec, bool to_file) {
  FILE* file = to_file ? std::tmpfile() : nullptr;
  const int fd = file ? ::fileno(file) : -1;
  std::string through_write;
  bool reading = true;
  const bool ok = spill.write_encoded(
      result, codec, fd,
      [&](std::string_view bytes) {
        if (fd < 0) {
          through_write += bytes;
          return true;
        }
        return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      },
      reading);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(reading);
  if (!file) return through_write;
  std::string bytes;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(size));
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(size));
  std::fclose(file);
  return bytes;
}

TEST(ResultSpill, PiecesAgreeWithTheWholeResultOnRandomAppends) {
  int cases = 300;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  int spilled = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 g(static_cast<uint32_t>(seed));
    ResultSpill spill = in_pieces(1 + g() % 9);
    // A third of the results are written on the second thread, piece by piece.
    const bool behind = g() % 3 == 0;
    if (behind) spill.write_behind_from = 1;
    // Reads back of a byte or a few at a time end inside a unit's bytes.
    if (g() % 2) spill.read_block = 1 + g() % 7;
    Text result, whole;
    ASSERT_TRUE(spill.begin(result, 0));
    // The file holds UTF-8 until the first piece with a surrogate: some
    // results have none, some only after a while, some from the start.
    const int appends = static_cast<int>(g() % 60);
    const int clean = g() % 3 == 0 ? appends : static_cast<int>(g() % (appends + 1));
    for (int k = 0; k < appends; ++k) {
      Text v(g() % 5, u'\0');
      for (char16_t& c : v) {
        c = random_unit(g);
        if (k < clean && c >= 0xD800 && c <= 0xDFFF) c = u'\u00e9';
      }
      // As the result's appends do: make room when it would grow.
      if (result.size() + v.size() > result.capacity()) spill.make_room(result, v.size());
      result += v;
      whole += v;
    }
    if (spill.spilled() > 0) ++spilled;
    EXPECT_EQ(spill.spilled() + result.size(), whole.size()) << (behind ? "written behind" : "");
    EXPECT_EQ(spill.empty(result), whole.empty());
    ASSERT_TRUE(pieces_of(spill, result) == whole);
    for (Codec codec : {Codec::utf8, Codec::latin1}) {
      EXPECT_EQ(encoded_in_pieces(spill, result, codec), encode(whole, codec));
      EXPECT_EQ(written_encoded(spill, result, codec, true), encode(whole, codec));
      EXPECT_EQ(written_encoded(spill, result, codec, false), encode(whole, codec));
    }
    // Read back whole, the result is the one built whole, and stays whole.
    EXPECT_TRUE(spill.whole(result) == whole);
    EXPECT_EQ(spill.spilled(), 0u);
    result += u"x";
    spill.make_room(result, 1000);
    EXPECT_EQ(spill.spilled(), 0u);
  }
  EXPECT_GT(spilled, cases / 2);
}

TEST(ResultSpill, APieceTheFileCannotTakeStaysInItsPlace) {
  // The file takes the first pieces and then no more: the units of the piece
  // it refused stay in the result, nothing more is written out, and the
  // result is the one built whole.
  // Written by the caller, or on the second thread, where the refusal is
  // known only at the next call, and the refused piece is no longer in the result.
  for (const int after_failure : {0, 1, 5})
    for (const bool behind : {false, true}) {
      SCOPED_TRACE("appends after the failure: " + std::to_string(after_failure) + (behind ? ", written behind" : ""));
      ResultSpill spill = in_pieces(100);
      if (behind) spill.write_behind_from = 1;
      Text result, whole;
      ASSERT_TRUE(spill.begin(result, 0));
      size_t written_before = 0;
      {
        test_support::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok());
        bool failed = false;
        // Until a piece has failed, then a few appends more.
        for (int k = 0, left = after_failure; left >= 0; ++k) {
          Text v = u"piece " + Text(1, static_cast<char16_t>(u'a' + k % 26)) + u" \u00e9 of the result; ";
          if (result.size() + v.size() > result.capacity()) {
            const size_t before = spill.spilled();
            spill.make_room(result, v.size());
            if (spill.spilled() == before) failed = true;
          }
          result += v;
          whole += v;
          if (failed) --left;
          ASSERT_LT(k, 1000);
        }
        written_before = spill.spilled();
      }
      EXPECT_GT(written_before, 0u);
      EXPECT_LT(written_before, whole.size());
      ASSERT_TRUE(pieces_of(spill, result) == whole);
      EXPECT_FALSE(spill.empty(result));
      for (Codec codec : {Codec::utf8, Codec::latin1}) {
        EXPECT_EQ(written_encoded(spill, result, codec, true), encode(whole, codec));
        EXPECT_EQ(written_encoded(spill, result, codec, false), encode(whole, codec));
      }
      // Nothing more is written out once a piece failed.
      result += u"!";
      whole += u"!";
      spill.make_room(result, 1);
      EXPECT_EQ(spill.spilled(), written_before);
      EXPECT_TRUE(spill.whole(result) == whole);
    }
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

namespace fs = std::filesystem;

using test_support::open_files_beneath;
using test_support::ScopedEnv;

// A scratch folder of its own for each test.
class SpillFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("morvane_spill_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    fs::create_directories(base / "root");
    fs::create_directories(base / "tmp");
  }
  void TearDown() override {
    set_unnamed_spill_files(true);
    fs::remove_all(base);
  }
  // Appends `text` a unit at a time, making room as the result's appends do.
  static void append(ResultSpill& spill, Text& result, const Text& text) {
    for (char16_t c : text) {
      if (result.size() + 1 > result.capacity()) spill.make_room(result, 1);
      result += c;
    }
  }
  fs::path base;
};

const Text kLong = u"the result of a long text, written out in pieces \U0001F600 \u00e9";

// Given the result root's handle, the file is made beneath the root (unnamed,
// or named and unlinked at once where the file system has no unnamed files),
// whatever $TMPDIR says, even when $TMPDIR cannot be written.
TEST_F(SpillFolders, TheFileIsMadeBeneathTheFolderItIsGiven) {
  struct Case {
    const char* name;
    bool unnamed;
    const char* tmpdir;  // relative to the scratch folder
  };
  const Case cases[] = {
      {"unnamed file, no temporary folder", true, "missing"},
      {"named file, no temporary folder", false, "missing"},
      {"unnamed file, a temporary folder that can be written", true, "tmp"},
      {"named file, a temporary folder that can be written", false, "tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_unnamed_spill_files(c.unnamed);
    ScopedEnv tmpdir("TMPDIR", (base / c.tmpdir).string());
    ResultRoot root;
    ASSERT_EQ(root.open(u((base / "root").string())), 0);
    ResultSpill spill = in_pieces(3);
    Text result;
    ASSERT_TRUE(spill.begin(result, 0, root.fd()));
    append(spill, result, kLong);
    EXPECT_GT(spill.spilled(), 0u);
    EXPECT_TRUE(pieces_of(spill, result) == kLong);

    const std::vector<std::string> open = open_files_beneath(base / "root");
    ASSERT_EQ(open.size(), 1u);
    const std::string& file = open[0];
    const std::string deleted = " (deleted)";
    ASSERT_GT(file.size(), deleted.size());
    EXPECT_EQ(file.substr(file.size() - deleted.size()), deleted) << file;
    // An unnamed file shows as "#INODE"; a named one went from the folder at once.
    const std::string name = fs::path(file.substr(0, file.size() - deleted.size())).filename().string();
    EXPECT_EQ(name[0] == '#', c.unnamed) << file;
    EXPECT_TRUE(fs::is_empty(base / "root"));
    EXPECT_TRUE(open_files_beneath(base / "tmp").empty());

    EXPECT_TRUE(spill.whole(result) == kLong);
    EXPECT_TRUE(open_files_beneath(base / "root").empty());
  }
}

// Without a folder (standard input, a screen text, no results saved) the file
// is made in $TMPDIR; a $TMPDIR where none can be made keeps the result in memory.
TEST_F(SpillFolders, WithoutAFolderTheFileIsMadeInTheTemporaryFolder) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    set_unnamed_spill_files(unnamed);
    ScopedEnv tmpdir("TMPDIR", (base / "tmp").string());
    ResultSpill spill = in_pieces(3);
    Text result;
    ASSERT_TRUE(spill.begin(result, 0));
    append(spill, result, kLong);
    EXPECT_GT(spill.spilled(), 0u);
    EXPECT_EQ(open_files_beneath(base / "tmp").size(), 1u);
    EXPECT_TRUE(fs::is_empty(base / "tmp"));
    EXPECT_TRUE(spill.whole(result) == kLong);
  }
  ScopedEnv tmpdir("TMPDIR", (base / "missing").string());
  ResultSpill spill = in_pieces(3);
  Text result;
  EXPECT_FALSE(spill.begin(result, 0));
  append(spill, result, kLong);
  EXPECT_EQ(spill.spilled(), 0u);
  EXPECT_TRUE(result == kLong);
}

// A folder where no file can be made (here one removed while held open) keeps
// the result in memory: nothing goes to $TMPDIR instead.
TEST_F(SpillFolders, AFolderWhereNoFileCanBeMadeKeepsTheResultInMemory) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    set_unnamed_spill_files(unnamed);
    ScopedEnv tmpdir("TMPDIR", (base / "tmp").string());
    fs::create_directories(base / "gone");
    ResultRoot root;
    ASSERT_EQ(root.open(u((base / "gone").string())), 0);
    fs::remove(base / "gone");
    ResultSpill spill = in_pieces(3);
    Text result;
    EXPECT_FALSE(spill.begin(result, 0, root.fd()));
    append(spill, result, kLong);
    EXPECT_EQ(spill.spilled(), 0u);
    EXPECT_TRUE(result == kLong);
    EXPECT_TRUE(open_files_beneath(base / "tmp").empty());
    EXPECT_TRUE(fs::is_empty(base / "tmp"));
  }
}

TEST(ResultSpill, APieceThatStopsEndsTheHandOver) {
  ResultSpill spill = in_pieces(2);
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

// The file holds a unit below 0x80 in one byte, any other in three: an ASCII
// result costs half of what its units take in memory to write out and read back.
TEST_F(SpillFolders, TheFileHoldsAByteForEveryAsciiUnit) {
  ResultRoot root;
  ASSERT_EQ(root.open(u((base / "root").string())), 0);
  ResultSpill spill = in_pieces(64);
  Text result, whole;
  ASSERT_TRUE(spill.begin(result, 0, root.fd()));
  const Text ascii(1000, u'a'), wide = u"\u00e9\U0001F600";
  for (const Text* part : {&ascii, &wide, &ascii}) {
    append(spill, result, *part);
    whole += *part;
  }
  // The file's size, through the descriptor the spill holds beneath the root.
  off_t size = -1;
  const std::string prefix = (base / "root").string() + "/";
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(e.path(), ec);
    struct stat sb {};
    if (!ec && target.string().rfind(prefix, 0) == 0 && ::stat(e.path().c_str(), &sb) == 0) size = sb.st_size;
  }
  ASSERT_GT(spill.spilled(), 0u);
  const size_t wide_units = 3;  // U+00E9 and the two halves of U+1F600
  const size_t ascii_units = spill.spilled() - wide_units;
  EXPECT_EQ(size, static_cast<off_t>(ascii_units + 3 * wide_units));
  EXPECT_TRUE(spill.whole(result) == whole);
}

}  // namespace
}  // namespace morvane
