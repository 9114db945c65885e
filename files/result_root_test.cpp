// Lookups beneath a folder, with the kernel's own beneath lookup and with the
// step-by-step walk used where it is missing: links that stay inside may be
// followed (the walk refuses them too), nothing ever leads out.
#include "files/result_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace morvane {
namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path top;
  Tree() {
    top = fs::temp_directory_path() / ("morvane_beneath_" + std::to_string(::getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "R/in/deep");
    fs::create_directories(top / "out");
    std::ofstream(top / "R/in/f.txt") << "f";
    fs::create_directory_symlink(top / "out", top / "R/abs_out");
    fs::create_directory_symlink("../out", top / "R/rel_out");
    fs::create_directory_symlink("in/deep", top / "R/inner");
    fs::create_symlink(top / "out/new.txt", top / "R/dangling");
    fs::create_symlink("/proc/self/cwd", top / "R/magic");
  }
  ~Tree() { fs::remove_all(top); }
};

TEST(ResultRootTest, LookupsNeverLeaveTheRoot) {
  Tree t;
  struct Case {
    const char* rel;
    int flags;
    int kernel;  ///< 0: opens; otherwise the error with the kernel's lookup
    int walk;    ///< the same, step by step
  };
  const int dir = O_PATH | O_DIRECTORY;
  const Case cases[] = {
      {"", dir, 0, 0},
      {"in", dir, 0, 0},
      {"in/deep", dir, 0, 0},
      {"in/f.txt", O_RDONLY, 0, 0},
      {"in/../in/f.txt", O_RDONLY, 0, EXDEV},  // ".." that stays inside: the walk refuses every ".."
      {"..", dir, EXDEV, EXDEV},
      {"in/../../out", dir, EXDEV, EXDEV},
      {"abs_out", dir, EXDEV, ELOOP},
      {"abs_out/x", O_WRONLY | O_CREAT, EXDEV, ELOOP},
      {"rel_out/x", O_WRONLY | O_CREAT, EXDEV, ELOOP},
      {"inner", dir, 0, ELOOP},  // a link inside: followed only by the kernel's lookup
      {"dangling", O_WRONLY | O_CREAT, EXDEV, ELOOP},
      {"magic", dir, EXDEV, ELOOP},
  };
  ResultRoot root;
  const std::string r = (t.top / "R").string();
  ASSERT_EQ(root.open(std::u16string(r.begin(), r.end())), 0);
  for (const bool walk : {false, true}) {
    set_step_by_step_lookups(walk);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(walk ? "walk: " : "kernel: ") + c.rel);
      const int fd = root.open_beneath(c.rel, c.flags, 0644);
      const int expected = walk ? c.walk : c.kernel;
      if (expected == 0) {
        EXPECT_GE(fd, 0) << -fd;
      } else {
        EXPECT_LT(fd, 0);
        EXPECT_TRUE(fd == -expected || (is_escape_error(-fd) && is_escape_error(expected))) << -fd;
      }
      if (fd >= 0) ::close(fd);
    }
  }
  set_step_by_step_lookups(false);
  EXPECT_TRUE(fs::is_empty(t.top / "out"));
}

TEST(ResultRootTest, TheRootItselfIsNeverALink) {
  Tree t;
  fs::create_directory_symlink(t.top / "R", t.top / "L");
  ResultRoot root;
  const std::string l = (t.top / "L").string();
  EXPECT_EQ(root.open(std::u16string(l.begin(), l.end())), ELOOP);
  EXPECT_FALSE(root.is_open());
  const std::string f = (t.top / "R/in/f.txt").string();
  EXPECT_EQ(root.open(std::u16string(f.begin(), f.end())), ENOTDIR);
}

TEST(ResultRootTest, RelativeStepsFollowTheTextOnly) {
  ResultRoot root;
  const std::string tmp = fs::temp_directory_path().string();
  ASSERT_EQ(root.open(std::u16string(tmp.begin(), tmp.end())), 0);
  const Text base(tmp.begin(), tmp.end());
  struct Case {
    Text unit;
    bool inside;
    std::string rel;
  } cases[] = {
      {base, true, ""},
      {base + u"/a/b", true, "a/b"},
      {base + u"/a/../b", true, "b"},
      {base + u"/a/./b/", true, "a/b"},
      {base + u"/../x", false, ""},
      {base + u"x/y", false, ""},  // a sibling sharing the prefix
      {u"relative/a", false, ""},
  };
  for (const Case& c : cases) {
    std::string rel;
    EXPECT_EQ(root.relative(c.unit, rel), c.inside) << std::string(c.unit.begin(), c.unit.end());
    if (c.inside) {
      EXPECT_EQ(rel, c.rel);
    }
  }
}

}  // namespace
}  // namespace morvane
