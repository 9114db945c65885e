// Containment and data safety, tried as a hostile schema author would: every
// write primitive aimed out of the result folder in every way (climbing, full
// paths, a sibling sharing the root's prefix, U+0000 and control characters,
// links planted inside the result tree, dangling links, the result folder
// itself a link), a folder swapped for a link while the schema writes into
// it, a run killed in the middle of a big result, and a full file system.
// Each case checks that nothing outside the result folder changed, and that
// the refusal shows on the console and in the count of failed writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_console.h"
#include "files/result_root.h"
#include "files/temp_names.h"
#include "morvane/qocomp.h"
#include "tool_runner.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// An umbrella with a source tree S, a folder `outside` and a sibling
/// `RESULT_FILES_x` that no run may touch.
struct Umbrella {
  fs::path root;
  explicit Umbrella(const std::string& name) {
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("morvane_contain_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(root);
    fs::create_directories(root / "S" / "sub");
    fs::create_directories(root / "outside");
    fs::create_directories(root / "RESULT_FILES_x");
    put("S/a.txt", "one save two\n");
    put("S/sub/b.txt", "three save four\n");
    put("outside/keep.txt", "untouched");
  }
  ~Umbrella() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void put(const std::string& rel, const std::string& bytes) const {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << bytes;
  }
  std::string at(const std::string& rel) const { return (root / rel).string(); }

  /// Every entry outside RESULT_FILES: its kind, and a file's bytes or a link's target.
  std::map<std::string, std::string> outside_snapshot() const {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), root).string();
      if (rel == "RESULT_FILES" || rel.rfind("RESULT_FILES/", 0) == 0) {
        if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
        if (rel == "RESULT_FILES" || !it->is_symlink()) continue;
      }
      if (it->is_symlink()) {
        out[rel] = "link " + fs::read_symlink(it->path()).string();
        if (it->is_directory()) it.disable_recursion_pending();
      } else if (it->is_directory()) {
        out[rel] = "folder";
      } else {
        out[rel] = "file " + testing_tool::file_text(it->path().string());
      }
    }
    return out;
  }

  /// Hidden entries anywhere below RESULT_FILES (leftover temporary files).
  std::vector<std::string> hidden_results() const {
    std::vector<std::string> hidden;
    if (!fs::exists(root / "RESULT_FILES")) return hidden;
    for (auto& e : fs::recursive_directory_iterator(root / "RESULT_FILES"))
      if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().string());
    return hidden;
  }
};

struct Engine {
  qocomp engine;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() { engine.give_write_method(console, u"D"); }
  void compile(const std::string& schema) {
    engine.Go(u"schema", u"\\\\\n" + u16(schema), u"N", u"N");
    console->all.clear();
  }
  std::string out() const {
    std::string s;
    for (char16_t c : console->all) s.push_back(c < 128 ? static_cast<char>(c) : '?');
    return s;
  }
};

/// A schema that runs `commands` on the word "save" and copies the other words.
std::string schema_with(const std::string& commands) {
  return "|output_text_to_console.N\n-r\n  .bot\n  save.w " + commands + "\n  .w :.&\n  .eot :.end\n";
}

TEST(Containment, NoWritePrimitiveLeavesTheResultFolder) {
  const auto plant_links = [](const Umbrella& u) {
    fs::create_directories(u.root / "RESULT_FILES/S");
    fs::create_directory_symlink(u.root / "outside", u.root / "RESULT_FILES/S/lnk");
    fs::create_symlink(u.root / "outside/new.txt", u.root / "RESULT_FILES/S/dangling");
    fs::create_symlink("../../outside/rel.txt", u.root / "RESULT_FILES/S/dangling_rel");
  };
  // Every way out. A link at the very name a file is written to is replaced,
  // never followed, so SAVE and a renamed result there are writes inside.
  struct Target {
    const char* what;
    std::function<std::string(const Umbrella&)> path;
    bool link_at_the_name;
    bool full_path;  ///< a renamed result cannot start a new full path: it stays inside
  };
  const Target targets[] = {
      {"climbing", [](const Umbrella&) { return std::string("../../outside/x"); }, false, false},
      {"full path", [](const Umbrella& u) { return u.at("outside/x"); }, false, true},
      {"sibling prefix", [](const Umbrella& u) { return u.at("RESULT_FILES_x/x"); }, false, true},
      {"U+0000 before a climb", [](const Umbrella&) { return std::string("\\dx\\z/../../../outside/x"); }, false,
       false},
      {"U+0000 cutting the name", [](const Umbrella& u) { return "\\d" + u.at("outside/x") + "\\z.txt"; }, false,
       false},
      {"line end climbing", [](const Umbrella&) { return std::string("\\d../../outside/\\lx"); }, false, false},
      {"link planted inside", [](const Umbrella&) { return std::string("lnk/x"); }, false, false},
      {"through a planted link and back", [](const Umbrella&) { return std::string("lnk/../lnk/y"); }, false, false},
      {"dangling link", [](const Umbrella&) { return std::string("dangling"); }, true, false},
      {"relative dangling link", [](const Umbrella&) { return std::string("dangling_rel"); }, true, false},
  };
  struct Primitive {
    const char* name;
    std::function<std::string(const std::string&)> commands;
    bool writes_at_the_name;  ///< replaces a link standing at the name
    bool renames_result;
  };
  const Primitive primitives[] = {
      {"SAVE", [](const std::string& t) { return "..=out.\"data\" ..SAVE$out.\"" + t + "\""; }, true, false},
      {"MKDI", [](const std::string& t) { return "..MKDI.\"" + t + "\""; }, false, false},
      {"WOPEN", [](const std::string& t) { return "..WOPEN$dv.\"" + t + "\" ..PUT$dv.\"xx\""; }, false, false},
      {"OPEN$", [](const std::string& t) { return "..OPEN$dv.\"" + t + "\" ..PUT$dv.\"xx\""; }, false, false},
      {"p_rbasic", [](const std::string& t) { return "..=p_rbasic.\"" + t + "\" ..=p_rextension.\"\""; }, true, true},
      {"p_rextension", [](const std::string& t) { return "..=p_rbasic.\"\" ..=p_rextension.\"x/../" + t + "\""; }, true,
       true},
  };
  // With the kernel's beneath lookup, and with the step-by-step walk used where it is missing.
  for (const bool walk : {false, true}) {
    set_step_by_step_lookups(walk);
    for (const Primitive& p : primitives) {
      for (const Target& t : targets) {
        SCOPED_TRACE(std::string(walk ? "walk, " : "kernel, ") + p.name + ", " + t.what);
        Umbrella u("matrix");
        plant_links(u);
        const auto before = u.outside_snapshot();
        Engine e;
        e.compile(schema_with(p.commands(t.path(u))));
        e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
        EXPECT_EQ(u.outside_snapshot(), before) << e.out();
        EXPECT_TRUE(u.hidden_results().empty());
        const bool refused = !(t.link_at_the_name && p.writes_at_the_name) && !(t.full_path && p.renames_result);
        if (refused) {
          // The refusal is said and counted.
          EXPECT_GT(e.engine.FailedWrites(), 0) << e.out();
          EXPECT_NE(e.out().find("Attempt to work with unit "), std::string::npos) << e.out();
        }
      }
    }
  }
  set_step_by_step_lookups(false);
}

TEST(Containment, TheResultFolderAsALinkIsNeitherFollowedNorDeleted) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a folder outside");
    Umbrella u("rootlink");
    fs::create_directory_symlink(dangling ? u.root / "gone" : u.root / "outside", u.root / "RESULT_FILES");
    const auto before = u.outside_snapshot();
    Engine e;
    e.compile(schema_with("..=out.\"data\" ..SAVE$out.\"x\" ..MKDI.\"m\" ..WOPEN$dv.\"w\""));
    e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
    EXPECT_TRUE(fs::is_symlink(u.root / "RESULT_FILES"));
    EXPECT_EQ(u.outside_snapshot(), before) << e.out();
    EXPECT_FALSE(fs::exists(u.root / "gone"));
    EXPECT_NE(e.out().find(" is a symbolic link"), std::string::npos) << e.out();
    EXPECT_EQ(e.out().find("PROCESSING FILE"), std::string::npos) << e.out();
    EXPECT_GT(e.engine.FailedWrites(), 0);
  }
}

TEST(Containment, AFileWhereTheResultFolderMustGoIsDeletedByName) {
  Umbrella u("rootfile");
  u.put("RESULT_FILES", "an old file");
  Engine e;
  e.compile(schema_with(""));
  e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
  EXPECT_TRUE(fs::is_directory(u.root / "RESULT_FILES"));
  EXPECT_NE(e.out().find("Deleted the file " + u.at("RESULT_FILES")), std::string::npos) << e.out();
  EXPECT_EQ(testing_tool::file_text(u.at("RESULT_FILES/S/a.txt")), "onetwo");
  // Without saving, nothing happens there.
  Umbrella v("rootfile_nosave");
  v.put("RESULT_FILES", "an old file");
  Engine f;
  f.compile(schema_with(""));
  f.engine.Go(u16(v.at("S")), u"", u"Y", u"N");
  EXPECT_EQ(testing_tool::file_text(v.at("RESULT_FILES")), "an old file");
}

TEST(Containment, ASourceThatLinksToItsOwnFolderNeverWalksItsResults) {
  Umbrella u("selflink");
  fs::create_directory_symlink(u.root, u.root / "S" / "..loop");  // hidden: not walked
  fs::create_directory_symlink(u.root, u.root / "Self");
  Engine e;
  e.compile(schema_with(""));
  for (int run = 0; run < 2; ++run) e.engine.Go(u16(u.at("Self")), u"", u"Y", u"Y");
  // The unit is the umbrella itself: its own RESULT_FILES is met by inode and skipped.
  EXPECT_EQ(e.out().find("PROCESSING FILE: a.txt\r\nWRITING TO DISK: " + u.at("RESULT_FILES/Self/RESULT_FILES")),
            std::string::npos);
  EXPECT_FALSE(fs::exists(u.root / "RESULT_FILES/Self/RESULT_FILES")) << e.out();
  EXPECT_TRUE(fs::exists(u.root / "RESULT_FILES/Self/S/a.txt")) << e.out();
}

TEST(Containment, PipesAndDevicesAreNoSources) {
  Umbrella u("fifo");
  ASSERT_EQ(::mkfifo(u.at("S/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(u.at("lonely_pipe").c_str(), 0600), 0);
  Engine e;
  e.compile(schema_with(""));
  // Inside a tree: skipped with one line; the rest is converted.
  e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
  EXPECT_NE(e.out().find("SKIPPED (not a regular file or a folder): " + u.at("S/pipe")), std::string::npos) << e.out();
  EXPECT_TRUE(fs::exists(u.root / "RESULT_FILES/S/a.txt"));
  // As the unit itself: refused at once, nothing opened (a pipe would block).
  for (const std::string& source : {u.at("lonely_pipe"), std::string("/dev/zero")}) {
    SCOPED_TRACE(source);
    e.console->all.clear();
    e.engine.Go(u16(source), u"", u"Y", u"Y");
    EXPECT_NE(e.out().find(" is not a regular file or a folder."), std::string::npos) << e.out();
    EXPECT_EQ(e.out().find("PROCESSING FILE"), std::string::npos);
  }
}

TEST(Containment, AnEmptyResultLeavesNoEarlierResult) {
  Umbrella u("empty");
  u.put("RESULT_FILES/S/a.txt", "stale result of an earlier run");
  u.put("RESULT_FILES/S/sub/b.txt", "stale too");
  Engine e;
  e.compile("|output_text_to_console.N\n-r\n  .bot\n  .w\n  .eot :.end\n");
  e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
  EXPECT_FALSE(fs::exists(u.root / "RESULT_FILES/S/a.txt")) << e.out();
  EXPECT_FALSE(fs::exists(u.root / "RESULT_FILES/S/sub/b.txt"));
  EXPECT_NE(e.out().find("REMOVED EARLIER RESULT: " + u.at("RESULT_FILES/S/a.txt")), std::string::npos);
  EXPECT_EQ(e.out().find("WRITING TO DISK"), std::string::npos);
}

TEST(Containment, StaleTemporaryFilesGoOnlyWhenTheirMakerIsGone) {
  Umbrella u("stale");
  fs::create_directories(u.root / "RESULT_FILES/S");
  // A process that has ended: its pid is free (until reused, when the file stays).
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  std::string mine = temporary_name("a.txt");  // this process: still running
  std::string dead = mine;
  const std::string pid = std::to_string(::getpid());
  dead.replace(dead.find("-" + pid + "-"), pid.size() + 2, "-" + std::to_string(child) + "-");
  std::string old_boot = mine;
  old_boot.replace(old_boot.find(".tmp-") + 5, 8, "zzzzzzzz");  // not hex: not ours
  std::string other_boot = mine;
  other_boot.replace(other_boot.find(".tmp-") + 5, 8,
                     other_boot.substr(other_boot.find(".tmp-") + 5, 8) == "00000000" ? "11111111" : "00000000");
  // Another boot id is an earlier boot or another machine writing into a
  // shared folder: only a file left untouched for longer than the grace goes.
  std::string other_machine = other_boot;
  other_machine.replace(other_machine.size() - 16, 16, "0123456789abcdef");
  for (const std::string& n : {mine, dead, old_boot, other_boot, other_machine, std::string(".notes.txt")})
    u.put("RESULT_FILES/S/" + n, "partial");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::seconds(kOtherBootGraceSeconds + 60);
  fs::last_write_time(u.root / "RESULT_FILES/S" / other_boot, long_ago);
  Engine e;
  e.compile(schema_with(""));
  e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
  const fs::path r = u.root / "RESULT_FILES/S";
  EXPECT_TRUE(fs::exists(r / mine));           // its maker runs: kept
  EXPECT_FALSE(fs::exists(r / dead));          // its maker is gone
  EXPECT_TRUE(fs::exists(r / old_boot));       // not a name of ours: kept
  EXPECT_FALSE(fs::exists(r / other_boot));    // another boot, untouched for long
  EXPECT_TRUE(fs::exists(r / other_machine));  // another boot, just written: may be live
  EXPECT_TRUE(fs::exists(r / ".notes.txt"));   // not a temporary name
}

// A folder inside the result tree and a link leading out exchange places again
// and again while the schema writes into the folder and the walk writes its
// results there: nothing may land outside.
TEST(Containment, AFolderSwappedForALinkWhileWritingLeadsNothingOut) {
  Umbrella u("race");
  std::string words;
  for (int i = 0; i < 150; ++i) words += "w save ";
  for (int i = 0; i < 16; ++i) u.put("S/sub/f" + std::to_string(i) + ".txt", words);
  fs::create_directories(u.root / "RESULT_FILES/S/sub");
  fs::create_directory_symlink(u.root / "outside", u.root / "RESULT_FILES/S/swap");
  const auto before = u.outside_snapshot();
  const std::string a = u.at("RESULT_FILES/S/sub"), b = u.at("RESULT_FILES/S/swap");
  std::atomic<bool> done{false};
  std::atomic<long> swaps{0};
  std::thread racer([&] {
    while (!done.load()) {
      if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  Engine e;
  e.compile(
      schema_with("..=out.\"x\" ..SAVE$out.\"../sub/s.txt\" ..MKDI.\"../sub/m\" ..WOPEN$dv.\"../sub/w\" "
                  "..PUT$dv.\"xx\" ..CLOSE$dv"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int run = 0; run < 2 && std::chrono::steady_clock::now() < deadline; ++run)
    e.engine.Go(u16(u.at("S")), u"", u"Y", u"Y");
  done = true;
  racer.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_EQ(u.outside_snapshot(), before) << "swaps: " << swaps.load();
}

/// A scratch mount of a small tmpfs (root only); empty when it cannot be made.
struct SmallDisk {
  fs::path where;
  explicit SmallDisk(const std::string& size) {
    fs::path p = fs::temp_directory_path() / ("morvane_full_" + std::to_string(::getpid()));
    fs::create_directories(p);
    if (::geteuid() == 0 && ::mount("tmpfs", p.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
      where = p;
    else
      fs::remove(p);
  }
  ~SmallDisk() {
    if (where.empty()) return;
    ::umount2(where.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(where, ec);
  }
};

TEST(Containment, AFullDiskKeepsTheEarlierResultAndCountsTheFailure) {
  SmallDisk disk("256k");
  if (disk.where.empty()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  fs::create_directories(disk.where / "S");
  fs::create_directories(disk.where / "RESULT_FILES/S");
  std::ofstream(disk.where / "RESULT_FILES/S/big.txt") << "the earlier result";
  {
    std::ofstream big(disk.where / "S/big.txt");
    for (int i = 0; i < 24000; ++i) big << "word ";  // 120 kB of source, 480 kB of result
  }
  Engine e;
  e.compile("|output_text_to_console.N\n-r\n  .bot\n  .w :.& :.& :.& :.&\n  .s :.&\n  .eot :.end\n");
  e.engine.Go(u16((disk.where / "S").string()), u"", u"Y", u"Y");
  EXPECT_GT(e.engine.FailedWrites(), 0) << e.out();
  EXPECT_EQ(testing_tool::file_text((disk.where / "RESULT_FILES/S/big.txt").string()), "the earlier result");
  for (auto& f : fs::directory_iterator(disk.where / "RESULT_FILES/S"))
    EXPECT_NE(f.path().filename().string()[0], '.') << f.path();
}

// The tool killed at several moments of a big result write: a later clean run
// leaves only whole results and no temporary files.
TEST(Containment, AKilledWriteLeavesNothingBehind) {
  using namespace testing_tool;
  Umbrella u("kill");
  std::string big;
  for (int i = 0; i < 600000; ++i) big += "word" + std::to_string(i % 97) + " ";
  u.put("S/big.txt", big);
  put_file(u.at("copy.schema"), "\\\\\n|output_text_to_console.N\n-r\n  .bot\n  .eot :.end\n  .a :.&\n");
  ToolRun clean = run_tool(u.root.string(), {"--quiet", "copy.schema", "S"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string whole = file_text(u.at("RESULT_FILES/S/big.txt"));
  ASSERT_GT(whole.size(), big.size() / 2);
  for (const int ms : {5, 30, 80, 150, 300, 600}) {
    SCOPED_TRACE(ms);
    const pid_t pid = start_tool(u.root.string(), {"--quiet", "copy.schema", "S"}, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGKILL);
    finish_tool(u.root.string(), pid);
    EXPECT_EQ(file_text(u.at("RESULT_FILES/S/big.txt")), whole);  // the old one, or the new one whole
    EXPECT_TRUE(u.hidden_results().empty());
  }
  ToolRun again = run_tool(u.root.string(), {"--quiet", "copy.schema", "S"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(file_text(u.at("RESULT_FILES/S/big.txt")), whole);
  EXPECT_TRUE(u.hidden_results().empty());
}

}  // namespace
}  // namespace morvane
