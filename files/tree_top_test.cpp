/*
 * Checks that MarkTreeTop sets the top-of-tree mark on a plain folder and IsTreeTop then reports
 * it, and that a link, a regular file, a missing path or an empty path is neither marked nor
 * reported. Each test works in a scratch folder and is skipped when marking a probe folder fails.
 */
#include "files/tree_top.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/codec.h"
#include "tests/support/scratch_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

Text u(const std::string& s) { return decode(s, Codec::utf8); }

class TreeTopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    // A probe folder of its own keeps the folders the tests make unmarked at their start.
    fs::create_directory(root_ / "probe");
    // The mark exists on ext2/3/4; elsewhere (tmpfs, overlay) there is nothing to test.
    if (!MarkTreeTop(u((root_ / "probe").string()))) GTEST_SKIP() << "this file system has no top-of-tree mark";
  }
  test_support::ScratchFolder scratch_;
  fs::path root_;
};

TEST_F(TreeTopTest, AFolderIsMarkedOnceAndStaysMarked) {
  const Text f = u((root_ / "r").string());
  fs::create_directory(root_ / "r");
  EXPECT_FALSE(IsTreeTop(f));
  EXPECT_TRUE(MarkTreeTop(f));
  EXPECT_TRUE(IsTreeTop(f));
  // A second call returns true because MarkTreeTop returns early once the flag is already set.
  EXPECT_TRUE(MarkTreeTop(f));
  EXPECT_TRUE(IsTreeTop(f));
  // A folder made in it is not a top itself.
  fs::create_directory(root_ / "r" / "tree");
  // The mark is not handed on to a folder made inside a marked one.
  EXPECT_FALSE(IsTreeTop(u((root_ / "r" / "tree").string())));
}

TEST_F(TreeTopTest, ALinkIsNotFollowedAndNothingElseIsMarked) {
  fs::create_directory(root_ / "target");
  fs::create_directory_symlink(root_ / "target", root_ / "link");
  std::ofstream(root_ / "file") << "x";
  struct Case {
    const char* name;
  } cases[] = {{"link"}, {"file"}, {"missing"}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty name gives an empty Text, which open_folder rejects before any system call.
    const Text p = *c.name ? u((root_ / c.name).string()) : Text();
    // The link fails to open because of O_NOFOLLOW, and the file because of O_DIRECTORY.
    EXPECT_FALSE(MarkTreeTop(p));
    EXPECT_FALSE(IsTreeTop(p));
  }
  // The link's target stays unmarked, which shows the link was never followed.
  EXPECT_FALSE(IsTreeTop(u((root_ / "target").string())));
}

}  // namespace
}  // namespace morvane
