// Tests of the dialog with a text: the order of "bot" and the first token,
// the end of the text, the result file on disk and the processed-files list.
// Schemas are compiled straight into a fresh engine state.
#include "engine/runtime/dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/object/engine_init.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "engine/compiler/compiler.h"
#include "files/file_ops.h"
#include "tests/support/open_files.h"
#include "tests/support/scoped_env.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Each test builds a fresh engine state and compiles its schema into it. FakeConsole collects
// every line the engine prints. The file name defaults to "stdin", which has no extension.
struct DialogFixture {
  EngineState st;
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();

  explicit DialogFixture(const Text& schema) {
    InitEngineState(st);
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
    // Compile the schema proper (what follows the two backslashes of a schema text).
    st.conv.current_text = schema;
    st.conv.position = 1;
    // The schema is compiled from position 1 of current_text. The nest is then set to one level
    // holding the root state, and text_terminated is cleared, so that the dialog starts from the
    // same place for every schema.
    proc_Schema(st);
    st.conv.nest.depth = 1;
    st.conv.nest.slots[1] = kStateRoot;
    st.host.control.text_terminated = false;
    st.schema.edit_options().output_text_to_console = false;
    // The console is cleared after compiling, so any find in a test sees only what the conversion
    // printed.
    console->all.clear();
    st.conv.run.file_name = u"stdin";
  }
  // When point_at_file has set take_from_disk, proc_Dialog_with_Text replaces current_text with
  // the file it reads, so the text passed here is not used.
  void convert(const Text& text) {
    st.conv.current_text = text;
    proc_Dialog_with_Text(st);
  }
  /// Console output after the "PROCESSING FILE: " block.
  Text console_after_banner() const {
    // The banner ends in "\r\n". For the default name it is "PROCESSING FILE: stdin\r\n". If the
    // banner is missing, the whole console is returned, so an expected empty text still fails.
    const Text banner = u"PROCESSING FILE: " + st.conv.run.file_name + u"\r\n";
    size_t at = console->all.find(banner);
    return at == Text::npos ? console->all : console->all.substr(at + banner.size());
  }
};

// ".bot" emits "<", the token (the extension that the dialog queues with "bot") and ">". ".w"
// emits each word and a space. ".eot" ends the text, so "a b" becomes "<txt>a b ".
const Text kWordsSchema =
    u"-r\n"
    u"  .bot :\"<\" :.& :\">\"\n"
    u"  .w :.& :\" \"\n"
    u"  .eot :.end\n";

TEST(DialogTest, BotRunsBeforeTheFirstTokenAndCarriesTheExtension) {
  DialogFixture f(kWordsSchema);
  f.st.conv.run.file_name = u"notes.txt";
  f.convert(u"a b");
  EXPECT_EQ(f.st.conv.result, u"<txt>a b ");
  EXPECT_EQ(f.st.conv.run.extension, u"txt");
  EXPECT_EQ(f.st.conv.run.base_name, u"notes");
  EXPECT_EQ(f.st.conv.counters.files_processed, 1);
  // total_bytes counts the units of the converted text: "a b" has 3.
  EXPECT_EQ(f.st.conv.counters.total_bytes, 3);
  EXPECT_EQ(f.st.conv.queue.count, 0);
}

TEST(DialogTest, QuietNormalEndWritesNothingAfterTheBanner) {
  DialogFixture f(kWordsSchema);
  f.convert(u"x");
  EXPECT_EQ(f.console_after_banner(), u"");
  // With debug off, a normal end prints nothing after the banner, and the banner itself follows a
  // line break.
  EXPECT_NE(f.console->all.find(u"\r\nPROCESSING FILE: stdin\r\n"), Text::npos);
}

TEST(DialogTest, DebugMarksTheEndOfTheText) {
  DialogFixture f(kWordsSchema);
  f.st.host.control.debug = true;
  f.convert(u"x");
  EXPECT_NE(f.console->all.find(u"\r\nTEXT TERMINATED\r\n"), Text::npos);
}

TEST(DialogTest, ResultStartsEmptyForEveryText) {
  DialogFixture f(kWordsSchema);
  f.convert(u"one");
  f.convert(u"two");
  // start_text clears the result, so the second text leaves nothing from "one". "stdin" has no
  // extension, so ".bot" emits "<>". The position is 1-based: after the 3 units of "two" it is 4.
  EXPECT_EQ(f.st.conv.result, u"<>two ");
  EXPECT_EQ(f.st.conv.position, 4);
}

TEST(DialogTest, ProcessedFilesListInUpperCase) {
  DialogFixture f(kWordsSchema);
  for (const char16_t* name : {u"a.txt", u"B.md", u"c"}) {
    f.st.conv.run.file_name = name;
    f.convert(u"x");
  }
  // Each name is appended in upper case followed by LF. A name without a dot is kept whole.
  EXPECT_EQ(f.st.conv.run.processed_files, u"A.TXT\nB.MD\nC\n");
  EXPECT_EQ(f.st.conv.counters.files_processed, 3);
}

TEST(DialogTest, StopEndsTheRunAndSaysSo) {
  DialogFixture f(u"-r\n  .w :.& :.stop\n");
  f.convert(u"a b c");
  // ".stop" after the first token leaves only "a" in the result.
  EXPECT_EQ(f.st.conv.result, u"a");
  EXPECT_TRUE(f.st.host.control.projects_stopped);
  EXPECT_NE(f.console->all.find(u"\r\nPROJECTS STOPPED\r\n"), Text::npos);
  // A stopped run converts no further text.
  f.convert(u"d");
  EXPECT_EQ(f.st.conv.result, u"a");
}

TEST(DialogTest, UnhandledEndOfTextEndsThroughAnException) {
  // Without an ".eot" statement, the end of the text is recognised again and again until it is
  // reported. The run is not stopped by this, unlike a ".stop".
  DialogFixture f(u"-r\n  .w :.&\n");
  f.convert(u"a");
  EXPECT_EQ(f.st.conv.result, u"a");
  EXPECT_NE(f.console->all.find(u"End of text has been met 10 times, "), Text::npos);
  EXPECT_FALSE(f.st.host.control.projects_stopped);
}

class DialogDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch root is named after the process id and the test name, so separate tests and runs
    // do not share folders. The source "S/sub/in.txt" holds "p q", and its result folder exists
    // beforehand.
    root = fs::temp_directory_path() / ("morvane_dialog_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "S" / "sub");
    fs::create_directories(root / "RESULT_FILES" / "S" / "sub");
    std::ofstream(root / "S" / "sub" / "in.txt", std::ios::binary) << "p q";
  }
  void TearDown() override { fs::remove_all(root); }
  // The source path is umbrella + sub_path + file_name. The result path is destination + sub_path
  // + result file name, which here is "RESULT_FILES/S/sub/in.txt".
  void point_at_file(DialogFixture& f, const Text& save) {
    f.st.conv.run.take_from_disk = true;
    f.st.conv.run.save_to_disk = save;
    f.st.conv.run.save_file_mode = true;
    f.st.conv.run.umbrella = u(root.string());
    f.st.conv.run.destination = u((root / "RESULT_FILES").string());
    f.st.conv.run.sub_path = u"S/sub";
    f.st.conv.run.file_name = u"in.txt";
  }
  fs::path result_file() const { return root / "RESULT_FILES" / "S" / "sub" / "in.txt"; }
  fs::path root;
};

TEST_F(DialogDiskTest, ReadsTheFileAndWritesTheResult) {
  DialogFixture f(kWordsSchema);
  point_at_file(f, u"Y");
  f.convert(u"ignored");
  // The text read from disk replaces the text passed to convert.
  EXPECT_EQ(f.st.conv.current_text, u"p q");
  ASSERT_TRUE(fs::exists(result_file()));
  EXPECT_EQ(read_f(u(result_file().string()), Codec::utf8), u"<txt>p q ");
  EXPECT_NE(f.console->all.find(u"WRITING TO DISK: " + u(result_file().string()) + u"\r\n"), Text::npos);
  EXPECT_EQ(f.st.host.progress_label, u"in.txt");
  EXPECT_EQ(f.st.conv.run.current_source_folder, u((root / "S" / "sub").string()));
  EXPECT_EQ(f.st.conv.run.current_result_folder, u((root / "RESULT_FILES" / "S" / "sub").string()));
}

TEST_F(DialogDiskTest, RenamedResultFile) {
  // ".bot" sets p_rextension to "out", so the result is written as "in.out" and no "in.txt"
  // appears. The file's "p q" is still read, although an empty text was passed.
  DialogFixture f(u"-r\n  .bot :out.=p_rextension\n  .w :.&\n  .eot :.end\n");
  point_at_file(f, u"Y");
  f.convert(u"");
  EXPECT_TRUE(fs::exists(root / "RESULT_FILES" / "S" / "sub" / "in.out"));
  EXPECT_FALSE(fs::exists(result_file()));
}

TEST_F(DialogDiskTest, NoFileWithoutSaving) {
  struct Case {
    const char* name;
    Text schema;
    Text save;
  };
  // Each case ends with no file and no "WRITING TO DISK" line. In the first, saving is off. In the
  // second, ".w" has no actions, so the result stays empty. In the third, ".bot" switches off
  // save_file_mode.
  const Case cases[] = {
      {"save N", kWordsSchema, u"N"},
      {"empty result", u"-r\n  .w\n  .eot :.end\n", u"Y"},
      {"save_file_mode switched off", u"-r\n  .bot :..save_file_mode.N\n  .w :.&\n  .eot :.end\n", u"Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogFixture f(c.schema);
    point_at_file(f, c.save);
    f.convert(u"");
    EXPECT_FALSE(fs::exists(result_file()));
    EXPECT_EQ(f.console->all.find(u"WRITING TO DISK: "), Text::npos);
  }
}

TEST_F(DialogDiskTest, StoppedTextStillWritesItsResult) {
  DialogFixture f(u"-r\n  .w :.& :.stop\n");
  point_at_file(f, u"Y");
  // write_result runs in its own guarded call after the dialog. A ".stop" does not set
  // stopped_from_outside, so the partial result "p" is still written.
  f.convert(u"");
  EXPECT_NE(f.console->all.find(u"PROJECTS STOPPED"), Text::npos);
  EXPECT_EQ(read_f(u(result_file().string()), Codec::utf8), u"p");
}

TEST_F(DialogDiskTest, BlockedResultPathIsReported) {
  // A plain file stands where the result folder should be, so the write fails after "WRITING TO
  // DISK" is printed.
  fs::remove_all(root / "RESULT_FILES" / "S" / "sub");
  std::ofstream(root / "RESULT_FILES" / "S" / "sub", std::ios::binary) << "in the way";
  DialogFixture f(kWordsSchema);
  point_at_file(f, u"Y");
  f.convert(u"");
  EXPECT_NE(f.console->all.find(u"WRITING TO DISK: "), Text::npos);
  // The write failure is reported under the dialog's procedure name and stops the run. The name is
  // still added to processed_files, because that append comes after the guarded calls.
  EXPECT_NE(f.console->all.find(u"proc_Dialog_with_Text"), Text::npos);
  EXPECT_TRUE(f.st.host.control.projects_stopped);
  EXPECT_EQ(f.st.conv.run.processed_files, u"IN.TXT\n");
  // The source is untouched and the blocking file is left as it was.
  EXPECT_EQ(read_f(u((root / "S" / "sub" / "in.txt").string()), Codec::utf8), u"p q");
  EXPECT_EQ(read_f(u((root / "RESULT_FILES" / "S" / "sub").string()), Codec::utf8), u"in the way");
}

TEST_F(DialogDiskTest, RenamedResultStaysInTheResultRoot) {
  struct Case {
    const char* name;
    Text rbasic;
    bool written;    // inside the result root
    fs::path where;  // relative to the scratch root
  };
  // The renamed path is resolved from RESULT_FILES/S/sub. Three ".." steps reach the scratch root,
  // and four reach its parent, so both are refused with a message. "../x" ends in
  // RESULT_FILES/S/x.txt, inside the root, and is written. A refusal counts a failed write but
  // does not stop the run.
  const Case cases[] = {
      {"climbing out", u"../../../escaped", false, "escaped.txt"},
      {"climbing to the umbrella", u"../../../../escaped", false, "../escaped.txt"},
      {"climbing to a sibling folder", u"../x", true, "RESULT_FILES/S/x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogFixture f(u"-r\n  .bot :\"" + c.rbasic + u"\".=p_rbasic\n  .w :.&\n  .eot :.end\n");
    point_at_file(f, u"Y");
    f.convert(u"");
    EXPECT_EQ(fs::exists(root / c.where), c.written);
    EXPECT_EQ(f.console->all.find(u"Attempt to work with unit ") != Text::npos, !c.written) << to_utf8(f.console->all);
    EXPECT_FALSE(f.st.host.control.projects_stopped);
  }
}

// A long text's result written out in pieces: beneath the result root when
// its results go to disk, whatever $TMPDIR is (even one that does not exist);
// in $TMPDIR for a text without a root; in memory when the root cannot be
// opened, never in $TMPDIR instead. The result is whole in every case.
TEST_F(DialogDiskTest, AResultWrittenOutInPiecesStaysBeneathTheResultRoot) {
  enum class Unit { disk, not_saved, screen, root_blocked };
  struct Case {
    const char* name;
    Unit unit;
    const char* tmpdir;    // beneath the scratch root
    const char* spill_in;  // beneath the scratch root; null: held in memory
  };
  const Case cases[] = {
      {"disk unit, no temporary folder", Unit::disk, "missing", "RESULT_FILES"},
      {"disk unit, a temporary folder", Unit::disk, "tmp", "RESULT_FILES"},
      {"results not saved", Unit::not_saved, "tmp", "tmp"},
      {"screen text", Unit::screen, "tmp", "tmp"},
      {"a result root that cannot be opened", Unit::root_blocked, "tmp", nullptr},
  };
  // "tmp" exists, while "missing" does not. "blocked" is a plain file, used as a destination that
  // cannot be opened as a folder.
  fs::create_directories(root / "tmp");
  std::ofstream(root / "blocked", std::ios::binary) << "not a folder";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result of the previous case is removed, so the exists check at the end reflects this
    // case only.
    fs::remove(result_file());
    test_support::ScopedEnv tmpdir("TMPDIR", (root / c.tmpdir).string());
    DialogFixture f(kWordsSchema);
    // spill_from 0 and a piece of 2 units make even the short text "p q" be written out in pieces.
    f.st.conv.spill.spill_from = 0;
    f.st.conv.spill.piece = 2;
    point_at_file(f, c.unit == Unit::not_saved ? u"N" : u"Y");
    // With no disk source and no destination there is no result root, so the pieces go to TMPDIR.
    // ".bot" still emits "<txt>", since the file name is still "in.txt".
    if (c.unit == Unit::screen) {
      f.st.conv.run.take_from_disk = false;
      f.st.conv.run.destination.clear();
    }
    // A destination that is a plain file cannot be opened as a root, so the whole result stays in
    // memory and nothing is spilled.
    if (c.unit == Unit::root_blocked) f.st.conv.run.destination = u((root / "blocked").string());
    f.convert(u"p q");
    const Text want = u"<txt>p q ";
    if (c.spill_in) {
      EXPECT_GT(f.st.conv.spill.spilled(), 0u);
      // The file is still open after the text: "FOLDER/#INODE (deleted)".
      const auto open = test_support::open_files_beneath(root / c.spill_in);
      EXPECT_EQ(open.size(), 1u);
      for (const std::string& file : open) EXPECT_NE(file.find(" (deleted)"), std::string::npos) << file;
    } else {
      EXPECT_EQ(f.st.conv.spill.spilled(), 0u);
    }
    // Only the folder named by spill_in may hold an open file. Every other folder must hold none.
    for (const char* other : {"tmp", "RESULT_FILES"}) {
      if (!c.spill_in || std::string(other) != c.spill_in) {
        EXPECT_TRUE(test_support::open_files_beneath(root / other).empty()) << other;
      }
    }
    EXPECT_EQ(fs::exists(result_file()), c.unit == Unit::disk);
    if (c.unit == Unit::disk) {
      EXPECT_EQ(read_f(u(result_file().string()), Codec::utf8), want);
    }
    // whole() joins the pieces written out with the rest held in memory, so the full result is
    // checked in every case, including when no file was written.
    EXPECT_EQ(f.st.conv.spill.whole(f.st.conv.result), want);
  }
}

TEST_F(DialogDiskTest, MissingSourceIsReportedAndEndsTheRun) {
  DialogFixture f(kWordsSchema);
  point_at_file(f, u"Y");
  f.st.conv.run.file_name = u"missing.txt";
  // read_f fails for the missing file. The error is reported under the procedure name and
  // terminates the text, and the name is still listed.
  f.convert(u"");
  EXPECT_NE(f.console->all.find(u"proc_Dialog_with_Text"), Text::npos);
  EXPECT_TRUE(f.st.host.control.text_terminated);
  EXPECT_EQ(f.st.conv.run.processed_files, u"MISSING.TXT\n");
}

}  // namespace
}  // namespace morvane
