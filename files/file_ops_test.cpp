/*
 * Exercises the file primitives, each test in a fresh temporary folder made in SetUp and removed
 * in TearDown. The helpers give a path both as engine text for the calls under test and as bytes
 * for checks made through the standard library. The tests cover byte round-trips in both codecs,
 * reads in blocks, the classic error numbers and location lines, atomic replacement with no
 * temporary file left behind, folder making, and scope checks by text and on disk.
 */
#include "files/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/paths.h"
#include "tests/support/file_size_limit.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

/// A fresh temporary folder, removed with everything in it at the end of the test.
class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the string's own buffer receives the unique name; a
    // null result stops the test.
    std::string tmpl = (fs::temp_directory_path() / "morvane-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Text at(const std::string& rel) const { return u(root_ + "/" + rel); }
  std::string os(const std::string& rel) const { return root_ + "/" + rel; }
  // Binary streams pass the bytes through unchanged, so the tests compare exact bytes.
  void put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(os(rel), std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(os(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts the entries directly in the folder; the write tests use it to show that no temporary
  // file is left.
  size_t entries(const std::string& rel) const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(os(rel))) ++n;
    return n;
  }
  std::string root_;
};

TEST_F(FileOpsTest, BinaryFilesRoundTripInBothCodecs) {
  std::string bytes;
  // All 256 byte values, then 10 more bytes of valid sequences and one cut sequence; both codecs
  // must give back the very same bytes.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  bytes += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3";  // valid sequences and a cut one
  put("bin", bytes);
  for (Codec codec : {Codec::utf8, Codec::latin1}) {
    SCOPED_TRACE(static_cast<int>(codec));
    Text t = read_f(at("bin"), codec);
    EXPECT_EQ(ReadFileIfExists(at("bin"), codec), t);
    write_f(at("copy"), t, codec);
    EXPECT_EQ(get("copy"), bytes);
  }
  // latin1 gives one unit per byte: 256 + 10 = 266 units.
  EXPECT_EQ(read_f(at("bin"), Codec::latin1).size(), bytes.size());
}

// A file bigger than a read block: sequences cut by the blocks' ends decode
// whole, and writing it back gives the same bytes.
TEST_F(FileOpsTest, BigFilesReadAndWriteInBlocks) {
  std::string bytes;
  // 18 bytes: the ends of the first three 1 MB blocks fall inside the
  // two-, three- and four-byte sequences.
  const std::string piece = "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 \xFFxx\n";
  while (bytes.size() < (size_t{3} << 20)) bytes += piece;
  bytes += "\xE2\x82";  // a sequence cut at the end of the file
  put("big", bytes);
  for (Codec codec : {Codec::utf8, Codec::latin1}) {
    SCOPED_TRACE(static_cast<int>(codec));
    Text t = read_f(at("big"), codec);
    // Decoding in blocks must match decoding all the bytes at once, so block boundaries change
    // nothing.
    ASSERT_TRUE(t == decode(bytes, codec));
    write_f(at("big-copy"), t, codec);
    EXPECT_TRUE(get("big-copy") == bytes);
  }
}

TEST_F(FileOpsTest, ReadFailuresCarryTheClassicNumberAndLocation) {
  fs::create_directory(os("dir"));
  struct Case {
    std::string rel;
    int number;
    std::string description;
  } cases[] = {
      {"missing.txt", 53, "File not found"},
      {"nofolder/x.txt", 76, "Path not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    try {
      read_f(at(c.rel), Codec::utf8);
      FAIL() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), u(c.description) + u"\r\nwhen opening a file `" + at(c.rel) + u"` in `read_f` module");
    }
    EXPECT_EQ(ReadFileIfExists(at(c.rel), Codec::utf8), u"");
  }
  try {
    // A folder opens but is refused with EISDIR, which has no classic number of its own and falls
    // to 75.
    read_f(at("dir"), Codec::utf8);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kErrPathFileAccess);
  }
  put("empty", "");
  // An empty file reads as the empty text, not as an error.
  EXPECT_EQ(read_f(at("empty"), Codec::utf8), u"");
}

TEST_F(FileOpsTest, WriteReplacesWholeAndLeavesNoTemporaryFile) {
  put("f.txt", "old content that is longer");
  write_f(at("f.txt"), u"new", Codec::utf8);
  EXPECT_EQ(get("f.txt"), "new");
  // One entry left: the temporary file was renamed or linked into place and is gone.
  EXPECT_EQ(entries(""), 1u);
  // An empty text or an empty name writes nothing.
  write_f(at("f.txt"), u"", Codec::utf8);
  EXPECT_EQ(get("f.txt"), "new");
  write_f(u"", u"x", Codec::utf8);
  EXPECT_EQ(entries(""), 1u);
}

TEST_F(FileOpsTest, WriteWorksForTheLongestNames) {
  // Names at the 255-byte entry limit must still be written; 125 two-byte characters make 250
  // bytes.
  const std::string name(255, 'n');  // the longest name a folder entry may have
  write_f(at(name), u"x", Codec::utf8);
  EXPECT_EQ(get(name), "x");
  std::string wide;  // 125 two-byte characters: 250 bytes
  for (int i = 0; i < 125; ++i) wide += "\xC3\xA9";
  write_f(at(wide), u"y", Codec::utf8);
  EXPECT_EQ(get(wide), "y");
  EXPECT_EQ(entries(""), 2u);
}

TEST_F(FileOpsTest, WriteKeepsTheFileMode) {
  put("f.txt", "old");
  ::chmod(os("f.txt").c_str(), 0640);
  // The new file takes the old file's permission bits before replacing it, so 0640 survives.
  write_f(at("f.txt"), u"new", Codec::utf8);
  struct stat sb;
  ASSERT_EQ(::stat(os("f.txt").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0640u);
}

TEST_F(FileOpsTest, WriteReplacesALinkInsteadOfFollowingIt) {
  put("outside.txt", "keep me");
  fs::create_symlink(os("outside.txt"), os("link.txt"));
  // The link's own name is replaced, so the outside file keeps its bytes.
  write_f(at("link.txt"), u"result", Codec::utf8);
  EXPECT_EQ(get("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(os("link.txt")));
  EXPECT_EQ(get("link.txt"), "result");
}

TEST_F(FileOpsTest, InterruptedWriteLeavesTheOldFileIntact) {
  put("f.txt", "old");
  // A file-size limit makes the write fail half-way, as a full disk would.
  int number = 0;
  Text description;
  {
    // The limit is lifted when this block ends, before the checks run.
    test_support::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    try {
      // 1000 bytes pass the limit of 16 and the write fails; the failure falls to 75, located at
      // writing.
      write_f(at("f.txt"), Text(1000, u'x'), Codec::utf8);
    } catch (const EngineError& e) {
      number = e.number();
      description = e.description();
    }
  }
  EXPECT_EQ(number, kErrPathFileAccess);
  EXPECT_NE(description.find(u"\r\nwhen writing a file \r\n" + at("f.txt") + u"\r\nin \"write_f\" module."),
            Text::npos);
  // The old bytes remain and only one entry exists: the partial temporary file was dropped.
  EXPECT_EQ(get("f.txt"), "old");
  EXPECT_EQ(entries(""), 1u);
}

TEST_F(FileOpsTest, WriteIntoAMissingFolderFailsWithTheOpeningLocation) {
  try {
    // Opening the missing folder fails with ENOENT; the path's parent "no" is not a folder, so 76.
    // The opening location carries a blank before "in".
    write_f(at("no/f.txt"), u"x", Codec::utf8);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kErrPathNotFound);
    EXPECT_EQ(e.description(),
              u"Path not found\r\nwhen opening a file \r\n" + at("no/f.txt") + u"\r\n in \"write_f\" module.");
  }
}

TEST_F(FileOpsTest, AppendCreatesThenAppends) {
  // é becomes C3 A9 in UTF-8; the empty text appends nothing; a missing folder raises.
  OpenAndAppendToFile(at("log"), u"a\u00e9", Codec::utf8);
  OpenAndAppendToFile(at("log"), u"b", Codec::utf8);
  OpenAndAppendToFile(at("log"), u"", Codec::utf8);
  EXPECT_EQ(get("log"),
            "a\xC3\xA9"
            "b");
  EXPECT_THROW(OpenAndAppendToFile(at("no/log"), u"x", Codec::utf8), EngineError);
}

TEST_F(FileOpsTest, DeleteFileReturnsAMessage) {
  put("f", "x");
  EXPECT_EQ(DeleteFile(at("f")), u"");
  EXPECT_FALSE(fs::exists(os("f")));
  // The second unlink meets ENOENT in an existing folder: 53.
  EXPECT_EQ(DeleteFile(at("f")), u"53 File not found");
}

TEST_F(FileOpsTest, MakeFolder) {
  fs::create_directory(os("a"));
  EXPECT_EQ(MakeFolder(at("a/b/c")), u"");
  EXPECT_TRUE(fs::is_directory(os("a/b/c")));
  EXPECT_EQ(MakeFolder(at("a/b/c")), u"");  // exists already
  // A relative path is refused before anything is made.
  EXPECT_EQ(MakeFolder(u"rel/x"), u"Missed \"/\" when creating folder with name:\r\nrel/x");
  EXPECT_FALSE(fs::exists("rel"));
  // A file in the way is deleted; the folder comes with the second call.
  put("a/f", "x");
  // The first call deletes the file in the way and returns the empty text; the second makes the
  // folder.
  EXPECT_EQ(MakeFolder(at("a/f")), u"");
  EXPECT_FALSE(fs::exists(os("a/f")));
  EXPECT_EQ(MakeFolder(at("a/f")), u"");
  EXPECT_TRUE(fs::is_directory(os("a/f")));
  // Beneath a file: a clear message, nothing made.
  put("a/g", "x");
  Text m = MakeFolder(at("a/g/h"));
  // lstat of a path through a file fails with ENOTDIR, which maps to 76 and is reported as a
  // check.
  EXPECT_EQ(m, u"Exception 76 Path not found\r\nwhen checking directory: " + at("a/g/h"));
  EXPECT_EQ(get("a/g"), "x");
}

TEST_F(FileOpsTest, SaveFileStaysInsideTheScope) {
  const Text scope = at("u/RESULT_FILES");
  fs::create_directories(os("u/RESULT_FILES"));
  fs::create_directories(os("elsewhere"));
  fs::create_directory_symlink(os("elsewhere"), os("u/RESULT_FILES/escape"));

  EXPECT_EQ(SaveFile(at("u/RESULT_FILES/S/T/x.txt"), u"ok", scope, true, Codec::utf8), u"");
  EXPECT_EQ(get("u/RESULT_FILES/S/T/x.txt"), "ok");
  // ".." is resolved as text, so S/../y.txt lands at the scope's own y.txt.
  EXPECT_EQ(SaveFile(at("u/RESULT_FILES/S/../y.txt"), u"y", scope, true, Codec::utf8), u"");
  EXPECT_EQ(get("u/RESULT_FILES/y.txt"), "y");

  struct Case {
    std::string rel;
  } refused[] = {
      {"u/x.txt"},          // the umbrella
      {"u/SIBLING/x.txt"},  // a sibling
      {"u/RESULT_FILES/../x.txt"},
      {"other/x.txt"},
      {"u/RESULT_FILES/escape/x.txt"},  // a link that leaves the scope
      {"u/RESULT_FILES/escape/d/x.txt"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.rel);
    Text unit = at(c.rel);
    // The textual cases are refused by the text check; the link cases pass it and are refused by
    // the on-disk check made while the folder is made.
    Text m = SaveFile(unit, u"bad", scope, true, Codec::utf8);
    EXPECT_EQ(m.rfind(u"Attempt to work with unit ", 0), 0u) << to_utf8(m);
  }
  EXPECT_FALSE(fs::exists(os("u/x.txt")));
  EXPECT_FALSE(fs::exists(os("u/SIBLING")));
  EXPECT_FALSE(fs::exists(os("other")));
  // Nothing was written through the link.
  EXPECT_EQ(entries("elsewhere"), 0u);

  // Without the check the scope is not consulted.
  EXPECT_EQ(SaveFile(at("free/x.txt"), u"free", scope, false, Codec::utf8), u"");
  EXPECT_EQ(get("free/x.txt"), "free");
}

// A refusal names the folder the file would go to, as the scope check of that
// folder words it; a name that climbs by itself is named whole.
TEST_F(FileOpsTest, SaveFileRefusalNamesTheFolder) {
  const Text scope = at("u/RESULT_FILES");
  fs::create_directories(os("u/RESULT_FILES"));
  struct Case {
    std::string path;
    std::string named;
  } cases[] = {
      {"u/RESULT_FILES/../x.txt", "u/RESULT_FILES/.."},
      {"u/other/deep/x.txt", "u/other/deep"},
      {"u/RESULT_FILES/a/../..", "u/RESULT_FILES/a/../.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Text m = SaveFile(at(c.path), u"bad", scope, true, Codec::utf8);
    EXPECT_EQ(m, CheckUnitInScope(scope, at(c.named)));
    EXPECT_EQ(m.rfind(u"Attempt to work with unit " + at(c.named) + CRLF, 0), 0u) << to_utf8(m);
  }
  EXPECT_FALSE(fs::exists(os("u/x.txt")));
  EXPECT_FALSE(fs::exists(os("u/other")));
}

TEST_F(FileOpsTest, SaveFileReportsAWriteFailure) {
  // The write meets a folder under the file's name, fails with EISDIR and is reported as 75.
  fs::create_directories(os("R/x.txt"));  // a folder where the file should go
  Text m = SaveFile(at("R/x.txt"), u"text", at("R"), true, Codec::utf8);
  EXPECT_EQ(m.rfind(u"Exception 75 ", 0), 0u) << to_utf8(m);
  EXPECT_NE(m.find(u"\r\nwhen saving file with name: \r\n" + at("R/x.txt")), Text::npos);
}

TEST_F(FileOpsTest, MakeFolderInScope) {
  const Text scope = at("R");
  // R/a/../b resolves as text to R/b, so R/a is never made.
  EXPECT_EQ(MakeFolderInScope(at("R/a/../b"), scope, true), u"");
  EXPECT_TRUE(fs::is_directory(os("R/b")));
  EXPECT_FALSE(fs::exists(os("R/a")));
  EXPECT_EQ(MakeFolderInScope(at("x"), scope, true),
            u"Attempt to work with unit " + at("x") + u"\r\noutside of folder\r\n" + scope);
  // An empty scope turns the check off, so x is made outside R.
  EXPECT_EQ(MakeFolderInScope(at("x"), u"", true), u"");
  EXPECT_TRUE(fs::is_directory(os("x")));
}

TEST_F(FileOpsTest, CheckUnitInScopeOnDiskFollowsLinksOfExistingParts) {
  const Text scope = at("R");
  fs::create_directories(os("R/in"));
  fs::create_directories(os("out"));
  put("out/secret", "x");
  fs::create_symlink(os("out/secret"), os("R/file_link"));
  fs::create_directory_symlink(os("out"), os("R/dir_link"));
  fs::create_directory_symlink(os("R/in"), os("R/inner_link"));
  struct Case {
    std::string rel;
    bool inside;
  } cases[] = {
      {"R/in/new.txt", true},  {"R/not/yet/made.txt", true},  {"R/inner_link/x", true},  // a link that stays inside
      {"R/file_link", false},                                                            // a file link that leads out
      {"R/dir_link/x", false}, {"R/dir_link/../in/x", false},  // the system takes ".." after the link: outside
      {"R/in/../in/x", true},  {"R/../out/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    Text m = CheckUnitInScopeOnDisk(scope, at(c.rel));
    if (c.inside)
      EXPECT_EQ(m, u"");
    else
      EXPECT_EQ(m, u"Attempt to work with unit " + at(c.rel) + u"\r\noutside of folder\r\n" + scope);
  }
}

TEST(FileOpsErrors, SystemErrorsBecomeClassicNumbers) {
  struct Case {
    int err;
    int number;
    const char16_t* description;
  } cases[] = {
      {EACCES, 70, u"Permission denied"},
      {EPERM, 70, u"Permission denied"},
      {EROFS, 70, u"Permission denied"},
      {ENOTDIR, 76, u"Path not found"},
      {ENAMETOOLONG, 52, u"Bad file name or number"},
      {ENOENT, 76, u"Path not found"},  // the folder of the path is missing too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EngineError e = error_from_errno(c.err, u"/no/such/folder/f");
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.description);
  }
  EngineError root_file = error_from_errno(ENOENT, u"/no-such-file-at-root");
  EXPECT_EQ(root_file.number(), 53);
  // ENOSPC has no mapping: 75 with the system's text in brackets.
  EngineError other = error_from_errno(ENOSPC, u"/x");
  EXPECT_EQ(other.number(), 75);
  EXPECT_EQ(other.description().rfind(u"Path/File access error (", 0), 0u);
}

TEST(FileOpsList, AppendToListKeepsSlotZero) {
  std::vector<Text> list;
  // The first append adds the empty slot 0 as well, so two appends give three slots.
  AppendToList(list, u"a");
  AppendToList(list, u"b");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], u"");
  EXPECT_EQ(list[2], u"b");
}

}  // namespace
}  // namespace morvane
