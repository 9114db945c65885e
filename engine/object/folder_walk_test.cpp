// Tests of the folder walk: listing order, hidden entries and links, folder
// events and their variables, the mirrored result tree, skipping and stopping.
#include "engine/object/folder_walk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A scratch umbrella folder, removed afterwards.
struct Scratch {
  // The umbrella folder of the test: sources are made beneath it (usually under "S"), and the
  // engine puts its result root "RESULT_FILES" beside them, so results are read back relative to
  // it too.
  fs::path root;
  explicit Scratch(const std::string& name) {
    static int counter = 0;
    // The name joins the test's name, the process id and a counter that rises with each Scratch of
    // the process, so two scratches of one run, or two test processes at once, get different
    // folders.
    root = fs::temp_directory_path() /
           ("morvane_walk_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    // A folder left over under the same name would otherwise carry old sources or old results into
    // the test.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Scratch() { fs::remove_all(root); }
  // Parent folders are made first, so one call can place "S/sub/c.txt"; content is written in
  // binary mode, byte for byte.
  void file(const std::string& rel, const std::string& content) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so a check on it fails by its content
  // rather than by an exception.
  std::string read(const std::string& rel) const {
    std::ifstream in(root / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Text path(const std::string& rel) const { return u((root / rel).string()); }
};

// An engine whose console writes all go to a FakeConsole, so each test can read everything the run
// wrote from `console->all`.
struct Engine {
  qocomp engine;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  Engine() { engine.give_write_method(console, u"D"); }
  void compile(const Text& schema) {
    engine.Go(u"schema", u"\\\\\n" + schema, u"N", u"N");
    // The schema must compile without stopping projects; the console is then cleared so that later
    // checks see only what the run itself writes.
    ASSERT_FALSE(thread_engine_state().host.control.projects_stopped) << to_utf8(console->all);
    console->all.clear();
  }
  std::string out() const { return to_utf8(console->all); }
};

// Console lines that start with "@" (what the schema below writes), joined by "|".
std::string marks(const Text& console) {
  std::string out;
  size_t at = 0;
  // Each "@" starts a mark that runs up to the next CRLF: "@bot a.txt\r\n@eof S \r\n" gives "bot
  // a.txt|eof S ". A mark with no CRLF after it takes the rest of the text and ends the loop.
  while ((at = console.find(u"@", at)) != Text::npos) {
    size_t end = console.find(u"\r\n", at);
    if (!out.empty()) out += "|";
    out += to_utf8(console.substr(at + 1, end - at - 1));
    at = end;
  }
  return out;
}

// Writes "@bof name path", "@eof name path", "@bot file" to the console; copies words.
const Text kFolderSchema =
    u"-r\n"
    u"  .bof :\"@bof $token  $p_local_path \\l\".~\n"
    u"  .eof :\"@eof $token  $p_local_path \\l\".~\n"
    u"  .bot :\"@bot $p_file \\l\".~\n"
    u"  .w :.&\n"
    u"  .eot :.end\n";

// The listing test needs no engine: it checks ListFolder's sorting and filtering directly.
TEST(FolderWalkTest, ListingIsSortedWithoutHiddenEntriesOrFolderLinks) {
  Scratch s("list");
  for (const char* name : {"b.txt", "A.txt", "a.txt", "C.txt", ".hidden", "_x"}) s.file(std::string("S/") + name, "x");
  fs::create_directories(s.root / "S/sub");
  fs::create_directories(s.root / "S/Alpha");
  fs::create_directories(s.root / "S/.git");
  fs::create_directories(s.root / "elsewhere");
  fs::create_directory_symlink(s.root / "elsewhere", s.root / "S/linked_dir");
  fs::create_symlink(s.root / "S/a.txt", s.root / "S/linked_file");
  // A link to nothing: its target's status is neither a file nor a special file, so it appears in
  // no list.
  fs::create_symlink(s.root / "missing", s.root / "S/broken");
  FolderListing l = ListFolder(s.path("S"));
  // Folded to lower case, as strcasecmp does: "_" sorts before the letters.
  EXPECT_EQ(l.files, (std::vector<Text>{u"_x", u"A.txt", u"a.txt", u"b.txt", u"C.txt", u"linked_file"}));
  // ".git" is hidden and "linked_dir" is a link to a folder, so neither is listed.
  EXPECT_EQ(l.folders, (std::vector<Text>{u"Alpha", u"sub"}));
  EXPECT_THROW(ListFolder(s.path("nothing_here")), std::exception);
  int looked_at = 0;
  ListFolder(s.path("S"), [&] { ++looked_at; });
  // S holds 12 entries: six files (".hidden" included), three folders (".git" included) and three
  // links; `per_entry` runs before any entry is filtered out.
  EXPECT_EQ(looked_at, 12);  // every entry, hidden ones and links included
}

TEST(FolderWalkTest, EventsInOrderWithTheirPaths) {
  Scratch s("events");
  s.file("S/b.txt", "bee");
  s.file("S/a.txt", "ay");
  s.file("S/sub/c.txt", "see");
  Engine e;
  e.compile(kFolderSchema);
  // With the last argument "Y" results are saved beneath RESULT_FILES; the next-but-one test uses
  // "N".
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  // a.txt precedes b.txt, and S's files precede its subfolder "sub"; each "eof" shows the parent's
  // path, because ProcessFolder restores the relative path before raising it.
  EXPECT_EQ(marks(e.console->all), "bof S S|bot a.txt|bot b.txt|bof sub S/sub|bot c.txt|eof sub S|eof S ") << e.out();
  EXPECT_EQ(s.read("RESULT_FILES/S/a.txt"), "ay");
  EXPECT_EQ(s.read("RESULT_FILES/S/b.txt"), "bee");
  EXPECT_EQ(s.read("RESULT_FILES/S/sub/c.txt"), "see");
  EXPECT_NE(e.console->all.find(u"  Files processed = 3\r\n"), Text::npos);
  EXPECT_NE(e.console->all.find(u"parent for file/folder \r\n" + s.path("RESULT_FILES")), Text::npos);
  // After the walk the depth and the relative path are back where the walk started, which the next
  // unit relies on.
  EXPECT_EQ(thread_engine_state().conv.run.folder_depth, 0);
  EXPECT_EQ(thread_engine_state().conv.run.sub_path, u"");
}

TEST(FolderWalkTest, EmptyFolderGetsItsMirrorAndBothEvents) {
  Scratch s("empty");
  fs::create_directories(s.root / "S");
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  EXPECT_EQ(marks(e.console->all), "bof S S|eof S ");
  // The mirror folder is made before the source is listed, so even a folder without files gets
  // one.
  EXPECT_TRUE(fs::is_directory(s.root / "RESULT_FILES/S"));
}

TEST(FolderWalkTest, NoSavingCreatesNothingButConvertsEverything) {
  Scratch s("nosave");
  s.file("S/a.txt", "a");
  s.file("S/sub/b.txt", "b");
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"N");
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES"));
  EXPECT_EQ(marks(e.console->all), "bof S S|bot a.txt|bof sub S/sub|bot b.txt|eof sub S|eof S ");
  // Nothing is saved, yet each file is still converted: the engine's result text is that of
  // sub/b.txt, the last file walked.
  EXPECT_EQ(e.engine.GetResultText(), u"b");
}

TEST(FolderWalkTest, AFileWhereAResultFolderMustGoIsReplaced) {
  Scratch s("blocked");
  s.file("S/sub/b.txt", "b");
  // A plain file sits where the mirror folder "S/sub" has to go; the walk deletes it and makes the
  // folder.
  s.file("RESULT_FILES/S/sub", "in the way");
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  EXPECT_TRUE(fs::is_directory(s.root / "RESULT_FILES/S/sub")) << e.out();
  EXPECT_EQ(s.read("RESULT_FILES/S/sub/b.txt"), "b");
}

TEST(FolderWalkTest, AFileWhereTheResultRootMustGoIsReplaced) {
  Scratch s("blockedroot");
  s.file("S/a.txt", "a");
  // Here the result root itself is blocked by a file; the run is still expected to save a.txt
  // beneath a real RESULT_FILES folder.
  s.file("RESULT_FILES", "in the way");
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  EXPECT_EQ(s.read("RESULT_FILES/S/a.txt"), "a") << e.out();
}

TEST(FolderWalkTest, EndingTheTextOnBofSkipsTheSubtree) {
  Scratch s("skip");
  s.file("S/a/x.txt", "x");
  s.file("S/skip/deep/y.txt", "y");
  s.file("S/z/w.txt", "w");
  Engine e;
  e.compile(
      u"-r\n"
      u"  skip.bof :.end\n" +
      kFolderSchema.substr(3));
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  EXPECT_EQ(marks(e.console->all), "bof S S|bof a S/a|bot x.txt|eof a S|bof z S/z|bot w.txt|eof z S|eof S ") << e.out();
  // The walk returns as soon as the text is ended on "bof", before the mirror folder is made, so
  // the skipped folder leaves nothing behind and gets no "eof".
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES/S/skip"));
  EXPECT_EQ(s.read("RESULT_FILES/S/z/w.txt"), "w");
}

TEST(FolderWalkTest, StopInADeepFolderConvertsNothingMore) {
  Scratch s("stop");
  s.file("S/a/b/c/1.txt", "STOP");
  s.file("S/a/b/c/2.txt", "two");
  // later.txt sits in S/a/b, one level above c, so it is converted before 1.txt.
  s.file("S/a/b/later.txt", "later");  // files of a level come before its subfolders
  s.file("S/z/3.txt", "three");
  Engine e;
  e.compile(
      u"-r\n"
      u"  STOP.w :.& :.stop\n"
      u"  .bot :\"@bot $p_file \\l\".~\n"
      u"  .w :.&\n"
      u"  .eot :.end\n");
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  // This schema writes only "bot" marks; after STOP in 1.txt the file loop and every folder loop
  // up the tree break, so 2.txt and S/z are never reached.
  EXPECT_EQ(marks(e.console->all), "bot later.txt|bot 1.txt") << e.out();
  EXPECT_EQ(s.read("RESULT_FILES/S/a/b/c/1.txt"), "STOP");  // the stopped text is still written
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES/S/a/b/c/2.txt"));
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES/S/z"));
  EXPECT_NE(e.console->all.find(u"PROJECTS STOPPED"), Text::npos);
  EXPECT_NE(e.console->all.find(u"  Files processed = 2\r\n"), Text::npos);
}

TEST(FolderWalkTest, RenamedResultFile) {
  Scratch s("rename");
  s.file("S/page.txt", "p");
  Engine e;
  e.compile(
      u"-r\n"
      u"  .bot |program =p_rextension.\"htm\" end_program\n"
      u"  .w :.&\n"
      u"  .eot :.end\n");
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  EXPECT_EQ(s.read("RESULT_FILES/S/page.htm"), "p") << e.out();
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES/S/page.txt"));
}

TEST(FolderWalkTest, TheResultRootItselfIsNeverWalkedIntoItself) {
  Scratch s("self");
  s.file("RESULT_FILES/a.txt", "a");
  Engine e;
  e.compile(kFolderSchema);
  // The source is the result root itself: its umbrella is the scratch folder, so its mirror is
  // RESULT_FILES/RESULT_FILES, made inside the source before that is listed.
  e.engine.Go(s.path("RESULT_FILES"), u"", u"Y", u"Y");
  EXPECT_EQ(s.read("RESULT_FILES/RESULT_FILES/a.txt"), "a") << e.out();
  // The mirror appears in the source listing, but its path equals the folder's own result folder,
  // so it is skipped and never mirrored again.
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES/RESULT_FILES/RESULT_FILES"));
  e.console->all.clear();
  e.engine.Go(s.path("RESULT_FILES"), u"", u"Y", u"Y");  // again: the old results are not sources
  // On the second run the old mirror is found and skipped in the same way: only a.txt is
  // converted.
  EXPECT_EQ(marks(e.console->all), "bof RESULT_FILES RESULT_FILES|bot a.txt|eof RESULT_FILES ") << e.out();
}

TEST(FolderWalkTest, FileUnitAndRelativeEntry) {
  Scratch s("fileunit");
  s.file("one.txt", "one two");
  Engine e;
  e.compile(kFolderSchema);
  fs::path old = fs::current_path();
  // A relative unit name is taken against the current folder; the old one is restored at once,
  // before the scratch folder is removed.
  fs::current_path(s.root);
  e.engine.Go(u"one.txt", u"", u"Y", u"Y");
  fs::current_path(old);
  // The schema copies words without the space between them, so "one two" becomes "onetwo".
  EXPECT_EQ(s.read("RESULT_FILES/one.txt"), "onetwo") << e.out();
  EXPECT_NE(e.console->all.find(u"RESULT NAME: \r\n" + s.path("RESULT_FILES/one.txt") + u"\r\n"), Text::npos);
  EXPECT_NE(e.console->all.find(u"processing from disk"), Text::npos);
  EXPECT_NE(e.console->all.find(u"WRITING TO DISK: " + s.path("RESULT_FILES/one.txt")), Text::npos);
}

TEST(FolderWalkTest, NamingAUnit) {
  struct Case {
    Text path, umbrella, name, destination, result;
  } cases[] = {
      {u"/u/S", u"/u", u"S", u"/u/RESULT_FILES", u"/u/RESULT_FILES/S"},
      {u"/u/f.txt", u"/u", u"f.txt", u"/u/RESULT_FILES", u"/u/RESULT_FILES/f.txt"},
      {u"stdin", u"", u"stdin", u"", u""},  // no umbrella: nowhere to write
      {u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.path));
    EngineState st;
    // A relative path left from an earlier walk must be cleared by NameUnit.
    st.conv.run.sub_path = u"left over";
    NameUnit(st, c.path);
    EXPECT_EQ(st.conv.run.umbrella, c.umbrella);
    EXPECT_EQ(st.conv.run.unit_name, c.name);
    EXPECT_EQ(st.conv.run.destination, c.destination);
    EXPECT_EQ(st.conv.run.result_name, c.result);
    EXPECT_EQ(st.conv.run.current_result_folder, c.destination);
    EXPECT_EQ(st.conv.run.current_source_folder, c.umbrella);
    EXPECT_EQ(st.conv.run.sub_path, u"");
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(FolderWalkTest, AResultFolderBeyondThePathLimitIsMadeBeneathTheOpenRoot) {
  Scratch s("toolong");
  // A source tree whose mirror path is longer than the system allows as a
  // full path: mirror folders are made step by step beneath the open result
  // root, so the walk still mirrors it and converts the file at its bottom.
  std::string rel = "S";
  const std::string level(200, 'd');
  while ((s.root / rel).string().size() + level.size() + 1 < 3900) rel += "/" + level;
  rel += "/" + std::string(4080 - (s.root / rel).string().size() - 1, 'e');  // source 4080, mirror 4093+
  fs::create_directories(s.root / rel);
  {
    // The file's full path is past the limit too: write it from its folder.
    const std::string folder = (s.root / rel).string();
    // The file's full path is too long for open, so it is created relative to a handle on its
    // folder.
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    const int fd = ::openat(dir, "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "deep", 4), 4);
    ::close(fd);
    ::close(dir);
  }
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  const Text& c = e.console->all;
  // The run is expected to report "Maximum nest reached" on its console and still convert the file
  // at the bottom.
  EXPECT_NE(c.find(u"Maximum nest reached"), Text::npos) << e.out();
  EXPECT_NE(c.find(u"bot deep.txt"), Text::npos) << e.out();
  // The deepest mirror folder exists: reach it a step at a time.
  int dir = ::open((s.root / "RESULT_FILES").string().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  std::stringstream steps(rel);
  // Each step opens the next level relative to the last handle and closes that handle, so no call
  // ever takes the full path.
  for (std::string step; std::getline(steps, step, '/');) {
    const int next = ::openat(dir, step.c_str(), O_PATH | O_DIRECTORY);
    ::close(dir);
    ASSERT_GE(next, 0) << step;
    dir = next;
  }
  ::close(dir);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(FolderWalkTest, AResultFolderLinkLeadingOutIsReplacedNotFollowed) {
  Scratch s("resultlink");
  s.file("S/sub/b.txt", "b");
  fs::create_directories(s.root / "outside");
  fs::create_directories(s.root / "RESULT_FILES/S");
  // The mirror place of "sub" holds a link to a folder outside the result root.
  fs::create_directory_symlink(s.root / "outside", s.root / "RESULT_FILES/S/sub");
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  EXPECT_FALSE(fs::is_symlink(s.root / "RESULT_FILES/S/sub")) << e.out();
  EXPECT_EQ(s.read("RESULT_FILES/S/sub/b.txt"), "b");
  // The link is deleted, not followed, so nothing is written into the outside folder.
  EXPECT_TRUE(fs::is_empty(s.root / "outside"));
}

TEST(FolderWalkTest, ALinkToAFileIsConvertedAndALinkToAFolderIsNotEntered) {
  Scratch s("sourcelinks");
  s.file("data/real.txt", "real");
  s.file("elsewhere/hidden_away.txt", "no");
  fs::create_directories(s.root / "S");
  fs::create_symlink(s.root / "data/real.txt", s.root / "S/link.txt");
  fs::create_directory_symlink(s.root / "elsewhere", s.root / "S/dirlink");
  Engine e;
  e.compile(kFolderSchema);
  e.engine.Go(s.path("S"), u"", u"Y", u"Y");
  // The link to a file is converted under its own name, with its target's content; the link to a
  // folder is neither walked nor mirrored.
  EXPECT_EQ(marks(e.console->all), "bof S S|bot link.txt|eof S ") << e.out();
  EXPECT_EQ(s.read("RESULT_FILES/S/link.txt"), "real");
  EXPECT_FALSE(fs::exists(s.root / "RESULT_FILES/S/dirlink"));
}

}  // namespace
}  // namespace morvane
