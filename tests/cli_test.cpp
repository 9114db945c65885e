// Runs the built command-line tool on temporary files and checks its output
// streams and exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
  }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  void put(const std::string& rel, const std::string& bytes) const { put_file(path(rel), bytes); }
  std::string get(const std::string& rel) const { return file_text(path(rel)); }
  ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_tool(dir_, args, input);
  }
  pid_t start(const std::vector<std::string>& args, const std::string& input = "") {
    return start_tool(dir_, args, input);
  }
  ToolRun finish(pid_t pid) { return finish_tool(dir_, pid); }

  TempFolder tmp_;
  std::string dir_;
};

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  put("s.txt", "\\\\\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing SCHEMA"},
      {{"--bogus", "s.txt"}, "unknown option --bogus"},
      {{"--encoding", "ebcdic", "s.txt"}, "unknown encoding 'ebcdic'"},
      {{"--encoding"}, "option --encoding needs utf8 or latin1"},
      {{"--console"}, "option --console needs a file name"},
      {{"--quiet=yes", "s.txt"}, "option --quiet takes no value"},
      {{"--check", "s.txt", "a"}, "--check takes SCHEMA only: a"},
      {{"s.txt", "-", "-"}, "standard input (-) given twice"},
      {{"-D", "novalue", "s.txt"}, "option -D needs NAME=VALUE: novalue"},
      {{"-o"}, "option --output needs a folder"},
      {{"-x", "s.txt"}, "unknown option -x"},
      {{"-", "a"}, "SCHEMA must be a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("morvane: " + c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'morvane --help'."), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliTest, HelpAndVersion) {
  ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: morvane [OPTIONS] SCHEMA [SOURCE...]\n", 0), 0u);
  // Every option is listed, and the help names the guide and the manual page.
  for (const char* option : {"--output", "--define", "--include", "--exclude", "--check", "--quiet", "--silent",
                             "--console", "--no-save", "--encoding", "--debug", "--web", "--version", "--help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find("docs/guide/"), std::string::npos);
  EXPECT_NE(help.out.find("morvane(1)"), std::string::npos);
  EXPECT_EQ(help.err, "");
  ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Morvane Version ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

TEST_F(CliTest, MissingInputsExitWithOne) {
  put("s.txt", "\\\\\n");
  ToolRun no_schema = run({"nosuch.txt", "-"});
  EXPECT_EQ(no_schema.status, 1);
  EXPECT_NE(no_schema.err.find("morvane: schema file not found: nosuch.txt"), std::string::npos);
  ToolRun no_source = run({"s.txt", "nosuch"});
  EXPECT_EQ(no_source.status, 1);
  // The engine's own lines for an entry that does not exist.
  EXPECT_NE(no_source.err.find("File of folder " + path("nosuch") + "\r\ndoes not exist."), std::string::npos)
      << no_source.err;
  EXPECT_FALSE(fs::exists(path("RESULT_FILES")));
}

TEST_F(CliTest, ConsoleTargets) {
  put("s.txt", "\\\\\n");
  ToolRun to_file = run({"--console", "console.log", "s.txt", "-"});
  EXPECT_EQ(to_file.err, "");
  EXPECT_FALSE(get("console.log").empty());
  ToolRun quiet = run({"--quiet", "s.txt", "-"});
  EXPECT_EQ(quiet.err, "");
  ToolRun standard = run({"s.txt", "-"});
  // The same console text goes to standard error (banners may differ in their times).
  std::string logged = get("console.log");
  ASSERT_FALSE(standard.err.empty());
  EXPECT_EQ(standard.err.substr(0, standard.err.find('\n', 2)), logged.substr(0, logged.find('\n', 2)));
  ToolRun blocked = run({"--console", "no/such/folder/c.log", "s.txt", "-"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("cannot write the console file no/such/folder/c.log"), std::string::npos);
}

const char kWordPerLine[] = "\\\\\n-r\n  .w :.& :\"\\l\"\n  .eot :.end\n";
const char kEcho[] = "\\\\\n|each_char_is_separator\n-r\n  .s :.&\n  .eot :.end\n";

TEST_F(CliTest, StandardInputIsAFilter) {
  put("s.txt", kWordPerLine);
  ToolRun r = run({"s.txt", "-"}, "alpha beta\r\n  gamma\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "alpha\r\nbeta\r\ngamma\r\n");
  EXPECT_NE(r.err.find("PROCESSING FILE: stdin"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("RESULT_FILES")));  // a screen text writes nothing
  ToolRun empty = run({"--quiet", "s.txt", "-"}, "");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  // Not even when a file of the standard input's name stands in the current folder.
  put("stdin", "not this");
  ToolRun beside = run({"--quiet", "s.txt", "-"}, "");
  EXPECT_EQ(beside.status, 0);
  EXPECT_EQ(beside.out, "");
}

// A big standard input that is a file is read in place: it converts as the
// same bytes do through a pipe, also when the shell read part of it before.
TEST_F(CliTest, BigStandardInputFileConvertsAsThroughAPipe) {
  put("echo.txt", kEcho);
  std::string bytes;
  for (int i = 0; bytes.size() < (5u << 18); ++i) bytes += "line " + std::to_string(i) + " caf\xC3\xA9 \xFF\n";
  ToolRun r = run({"--quiet", "echo.txt", "-"}, bytes);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == bytes) << "output differs from input";
  put("big.txt", bytes);
  const std::string tool = tool_path();
  const std::string piped = "cd '" + dir_ + "' && cat big.txt | '" + tool + "' --quiet echo.txt - > piped.out";
  const std::string after_line =
      "cd '" + dir_ + "' && { IFS= read -r first; exec '" + tool + "' --quiet echo.txt - > rest.out; } < big.txt";
  ASSERT_EQ(std::system(piped.c_str()), 0);
  ASSERT_EQ(std::system(after_line.c_str()), 0);
  EXPECT_TRUE(get("piped.out") == bytes) << "piped output differs from input";
  EXPECT_TRUE(get("rest.out") == bytes.substr(bytes.find('\n') + 1)) << "output differs from the rest of the input";
}

// A big standard input file is decoded a block (1 MB) at a time: a sequence
// that a block's end cuts, valid or not, decodes as it does whole.
TEST_F(CliTest, BigStandardInputFileKeepsSequencesCutByABlockEnd) {
  put("echo.txt", kEcho);
  const std::string sequences[] = {"\xC3\xA9",  "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                   "\xE2\x82x", "\xF0\x9F\x98", "\x80\x80"};
  for (const std::string& seq : sequences) {
    for (size_t before = 1; before <= 4; ++before) {
      std::string bytes((size_t{1} << 20) - before, 'a');
      bytes += seq;
      bytes += "bcd\n";
      ToolRun r = run({"--quiet", "echo.txt", "-"}, bytes);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == bytes) << "output differs from input; sequence of " << seq.size() << " bytes, " << before
                                  << " before the block end";
    }
  }
}

// A standard input file cut short while the tool reads it in place: the tool
// either read it before (and converts what it read) or says so and fails; it
// never dies of the lost pages and never writes half a result.
TEST_F(CliTest, StandardInputFileCutShortWhileReadFailsCleanly) {
  put("count.txt", "\\\\\n-a\n  .w ..+words.1\n  .eot \"$words\" :.end\n");
  std::string line;
  for (int i = 0; i < 20; ++i) line += "word ";
  line += "\n";
  std::string bytes;
  while (bytes.size() < (size_t{48} << 20)) bytes += line;
  int failed_cleanly = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    put(".stdin", bytes);
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = ::open(path(".stdin").c_str(), O_RDONLY);
      int out = ::open(path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      const std::string tool = tool_path();
      ::execl(tool.c_str(), tool.c_str(), "--quiet", "count.txt", "-", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    ASSERT_EQ(::truncate(path(".stdin").c_str(), 0), 0);
    ToolRun r = finish(pid);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
    if (r.status == 1) {
      ++failed_cleanly;
      EXPECT_NE(r.err.find("morvane: standard input shrank while it was read"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // Seen to fail cleanly on every attempt here; the other outcome is legal.
  RecordProperty("failed_cleanly", failed_cleanly);
}

TEST_F(CliTest, AnyBytesRoundTripInBothEncodings) {
  put("echo.txt", kEcho);
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
  bytes += std::string("\0\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80\xC3", 12);
  for (const char* encoding : {"utf8", "latin1"}) {
    SCOPED_TRACE(encoding);
    ToolRun r = run({"--quiet", "--encoding", encoding, "echo.txt", "-"}, bytes);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == bytes) << "output differs from input";
  }
}

TEST_F(CliTest, FolderSourceGivesAResultTreeBesideIt) {
  put("s.txt", kWordPerLine);
  fs::create_directories(path("src/sub"));
  put("src/a.txt", "one two");
  put("src/sub/b.txt", "three");
  ToolRun r = run({"s.txt", "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(get("RESULT_FILES/src/a.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(get("RESULT_FILES/src/sub/b.txt"), "three\r\n");
  // The source tree is untouched.
  EXPECT_EQ(get("src/a.txt"), "one two");
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::recursive_directory_iterator(path("src"))) ++entries;
  EXPECT_EQ(entries, 3u);
}

TEST_F(CliTest, FolderNamesWithTrailingSlashOrDotsNameTheSameUnit) {
  put("s.txt", kWordPerLine);
  fs::create_directories(path("src/sub"));
  put("src/a.txt", "one");
  for (const char* source : {"src/", "./src", "src/sub/..", "src//"}) {
    SCOPED_TRACE(source);
    fs::remove_all(path("RESULT_FILES"));
    ToolRun r = run({"--quiet", "s.txt", source});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("RESULT_FILES/src/a.txt"), "one\r\n");
  }
  // "." is the current folder, named by its own name, with its results beside it.
  fs::remove_all(path("RESULT_FILES"));
  ToolRun r = run_tool(path("src"), {"--quiet", "../s.txt", "."});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(get("RESULT_FILES/src/a.txt"), "one\r\n");
  EXPECT_FALSE(fs::exists(path("src/RESULT_FILES")));
}

TEST_F(CliTest, BinaryAndEmptyFilesOfAFolder) {
  put("echo.txt", kEcho);
  fs::create_directories(path("src"));
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(255 - i));
  put("src/bin.dat", bytes);
  put("src/empty.txt", "");
  ToolRun r = run({"--quiet", "echo.txt", "src"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(get("RESULT_FILES/src/bin.dat") == bytes);
  EXPECT_FALSE(fs::exists(path("RESULT_FILES/src/empty.txt")));  // an empty result writes no file
  EXPECT_TRUE(get("src/bin.dat") == bytes);
}

TEST_F(CliTest, NoSaveWritesTheLastResultToStandardOutput) {
  put("s.txt", kWordPerLine);
  put("in.txt", "x y");
  ToolRun r = run({"--no-save", "s.txt", "in.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "x\r\ny\r\n");
  EXPECT_FALSE(fs::exists(path("RESULT_FILES")));
}

TEST_F(CliTest, WithoutSourceTheSchemaFileIsConvertedAfterItsMark) {
  // The lone "|" ends the schema; the rest of the same file is converted.
  put("s.txt", std::string(kWordPerLine) + "|\nleft right");
  ToolRun r = run({"--quiet", "s.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(get("RESULT_FILES/s.txt"), "left\r\nright\r\n");
}

TEST_F(CliTest, ASchemaThatSuspendsTheRunGetsItsStepsGranted) {
  // No one can press Step here: every step is granted and the run finishes whole.
  put("s.txt", "\\\\\n|output_text_to_console.N\n|suspend\n-a\n  .w :.& \"\\n\"\n  .eot :.end\n");
  ToolRun r = run({"--quiet", "s.txt", "-"}, "one two three\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "one\ntwo\nthree\n");
}

TEST_F(CliTest, ErrorReportsExitWithOne) {
  // Each report is followed by its located line: the schema and the position of
  // the fault for a compile error, the source and the token's position otherwise.
  struct Case {
    const char* name;
    std::string schema;
    std::string input;
    std::string located;
  } cases[] = {
      {"compile error", "\\\\\na,b,c,d,e,f,g,h,i,j,k\n", "x",
       "s.txt:2:1: error: error in schema: states' nest is greater than 10\n"},
      {"text error", "\\\\\n-r\n  .w :5.char\n", "abc",
       "stdin:1:1: error: Action takes bytes from position beyond text end.\n"},
      {"unrecognised word, no exc statement", "\\\\\n-r\n  a.w :.&\n  .eot :.end\n", "a\n\tb",
       "stdin:2:2: error: UNRECOGNIZED EVENT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("s.txt", c.schema);
    ToolRun r = run({"s.txt", "-"}, c.input);
    EXPECT_EQ(r.status, 1);
    const size_t block = r.err.find("E x c e p t i o n :");
    EXPECT_NE(block, std::string::npos) << r.err;
    const size_t line = r.err.find(c.located);
    EXPECT_NE(line, std::string::npos) << r.err;
    EXPECT_GT(line, block);
    // Quiet keeps the report and its line; silent says nothing.
    ToolRun quiet = run({"--quiet", "s.txt", "-"}, c.input);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err.rfind("\r\nE x c e p t i o n :", 0), 0u) << quiet.err;
    EXPECT_NE(quiet.err.find(c.located), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find("STARTING PROJECT-UNIT"), std::string::npos);
    ToolRun silent = run({"--silent", "s.txt", "-"}, c.input);
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.err, "");
  }
}

TEST_F(CliTest, AnExceptionTheSchemaHandlesIsNoError) {
  // Unknown words become "exc" events; the schema writes them into the result (and,
  // by default, to the console too), and the text goes on.
  put("s.txt", "\\\\\n-r\n  a.w :.&\n  .exc :\"[\" :.& :\"]\"\n  .eot :.end\n");
  ToolRun r = run({"s.txt", "-"}, "a b");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("a[E x c e p t i o n :", 0), 0u) << r.out;
}

TEST_F(CliTest, WebModeGivesTheWebFormOfTheResult) {
  put("s.txt", kWordPerLine);
  ToolRun r = run({"--web", "s.txt", "-"}, "a<b");
  EXPECT_EQ(r.status, 0) << r.err;
  size_t crlf = r.out.find("\r\n");
  ASSERT_NE(crlf, std::string::npos);
  EXPECT_EQ(r.out.substr(crlf + 2), "a&#60;b\r\n");
}

TEST_F(CliTest, ReleasingTheEngineClosesDiskVariablesOnTheConsole) {
  put("s.txt", "\\\\\n|ROPEN$me.\"s.txt\"\n-r\n  .w :.&\n  .eot :.end\n");
  const std::string closing =
      "\r\nClosing file " + path("s.txt") + " for variable \"me" + std::string(30, ' ') + "\"\r\n";
  ToolRun r = run({"--console", "c.log", "s.txt", "-"}, "a");
  EXPECT_EQ(r.status, 0);
  std::string log = get("c.log");
  ASSERT_GE(log.size(), closing.size());
  EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
}

TEST_F(CliTest, ARenamedResultNeverLeavesTheResultFolder) {
  // The schema renames the result so that its path climbs out of RESULT_FILES.
  put("s.txt", "\\\\\n|output_text_to_console.N\n-r\n  .bot :\"../../escaped\".=p_rbasic\n  .w :.&\n  .eot :.end\n");
  fs::create_directories(path("src"));
  put("src/f.txt", "hi");
  run({"s.txt", "src"});
  EXPECT_FALSE(fs::exists(path("escaped.txt")));
  EXPECT_FALSE(fs::exists(path("RESULT_FILES/escaped.txt")));
  EXPECT_EQ(get("src/f.txt"), "hi");
}

TEST_F(CliTest, InterruptStopsCleanlyAndKeepsWrittenResults) {
  // b.txt makes the schema read the same word for ever; a.txt comes first and is done.
  put("s.txt", "\\\\\n-r\n  loop.w :.<\n  .w :.&\n  .eot :.end\n");
  fs::create_directories(path("src"));
  put("src/a.txt", "done");
  put("src/b.txt", "loop");
  pid_t pid = start({"--console", "console.log", "s.txt", "src"});
  bool looping = false;
  for (int i = 0; i < 400 && !looping; ++i) {  // wait for the second file to be under way
    looping = get("console.log").find("PROCESSING FILE: b.txt") != std::string::npos;
    if (!looping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(looping) << get("console.log");
  ::kill(pid, SIGINT);
  ToolRun r = finish(pid);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(get("RESULT_FILES/src/a.txt"), "done");
  // The interrupted text produced nothing, and an empty result writes no file.
  EXPECT_FALSE(fs::exists(path("RESULT_FILES/src/b.txt")));
  for (auto& e : fs::directory_iterator(path("RESULT_FILES/src")))  // no temporary leftovers
    EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
}

// A FIFO, a device or a socket given as SOURCE or SCHEMA is refused by its kind,
// before anything opens it: a FIFO without a writer would otherwise hold the tool.
TEST_F(CliTest, InputsThatAreNeitherFilesNorFoldersAreRefusedWithoutOpeningThem) {
  put("s.txt", kWordPerLine);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  fs::create_symlink("fifo", path("to_fifo"));
  fs::create_directories(path("folder"));
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = path("sock");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"source FIFO", {"s.txt", "fifo"}, "source is not a regular file or a folder: fifo"},
      {"source link to a FIFO", {"s.txt", "to_fifo"}, "source is not a regular file or a folder: to_fifo"},
      {"source device", {"s.txt", "/dev/null"}, "source is not a regular file or a folder: /dev/null"},
      {"source socket", {"s.txt", "sock"}, "source is not a regular file or a folder: sock"},
      {"schema FIFO", {"fifo", "-"}, "schema is not a regular file: fifo"},
      {"schema FIFO, no source", {"fifo"}, "schema is not a regular file: fifo"},
      {"schema device", {"/dev/zero", "-"}, "schema is not a regular file: /dev/zero"},
      {"schema socket", {"sock"}, "schema is not a regular file: sock"},
      {"schema folder", {"folder", "-"}, "schema is not a regular file: folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun r = finish_tool_within(dir_, start(c.args, "x"), 20);
    EXPECT_EQ(r.status, 1) << "(-1: the tool had to be killed)\n" << r.err;
    EXPECT_NE(r.err.find("morvane: " + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path("RESULT_FILES")));
  }
  ::close(sock);
}

// Console text that cannot be written makes the status 1; the result is written
// all the same. A quiet run writes no console text, so nothing fails.
TEST_F(CliTest, AConsoleThatCannotBeWrittenExitsWithOne) {
  put("echo.txt", kEcho);
  put("in.txt", "some text\n");
  struct Case {
    const char* what;
    std::string options;
    std::string standard_error;
    int status;
    std::string message;
  } cases[] = {
      {"console file on a full device", "--console /dev/full", "err.txt", 1,
       "morvane: cannot write the console file /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n"},
      {"standard error on a full device", "", "/dev/full", 1, ""},
      {"quiet, standard error on a full device", "--quiet", "/dev/full", 0, ""},
      {"console file that can be written", "--console c.log", "err.txt", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(path("err.txt"), ec);
    fs::remove(path("out.txt"), ec);
    const std::string command = "cd '" + dir_ + "' && exec '" + tool_path() + "' " + c.options +
                                " echo.txt - < in.txt > out.txt 2> " + c.standard_error;
    int wstatus = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
    EXPECT_EQ(get("out.txt"), "some text\n");
    if (c.standard_error == "err.txt") {
      EXPECT_EQ(get("err.txt"), c.message);
    }
  }
}

// Writes the scope check refuses (SAVE and MKDI outside the result root) do not end
// the run, but they make the status 1, and the tool says how many there were.
TEST_F(CliTest, RefusedWritesExitWithOneAndAreCounted) {
  put("s.txt",
      "\\\\\n|output_text_to_console.N\n-r\n  save.w ..SAVE$out.\"../escape.txt\"\n"
      "  mk.w ..MKDI.\"../made\"\n  .w :\"<\" :.& :\">\"\n  .eot :.end\n");
  const std::string root = path("RESULT_FILES");
  auto refusal = [&](const std::string& name) {
    // A SAVE's refusal names the folder the file would go to (RESULT_FILES/..).
    return "Attempt to work with unit " + root + (name.empty() ? "/.." : "/../" + name) + "\r\noutside of folder\r\n" +
           root + "\r\n";
  };
  struct Case {
    std::string text;
    std::string option;
    int status;
    std::string line;
    std::string result;
  } cases[] = {
      {"x save y", "--console=c.log", 1, "morvane: 1 write failed or was refused (see the console)\n", "<x><y>"},
      {"x save mk y", "--console=c.log", 1, "morvane: 2 writes failed or were refused (see the console)\n", "<x><y>"},
      // Quiet keeps the refusals themselves; silent drops everything.
      {"x save mk y", "--quiet", 1,
       refusal("") + refusal("made") + "morvane: 2 writes failed or were refused (see the console)\n", "<x><y>"},
      {"x save mk y", "--silent", 1, "", "<x><y>"},
      {"x y", "--console=c.log", 0, "", "<x><y>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.option);
    fs::remove_all(path("RESULT_FILES"));
    put("a.txt", c.text);
    ToolRun r = run({c.option, "s.txt", "a.txt"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(get("RESULT_FILES/a.txt"), c.result);
    // Both paths climb out of the result root, RESULT_FILES.
    EXPECT_FALSE(fs::exists(path("escape.txt")));
    EXPECT_FALSE(fs::exists(path("made")));
  }
}

// The first SIGINT or SIGTERM ends the tool even while it waits for a reader that
// never reads: its result (or its console) goes to a pipe nobody empties.
TEST_F(CliTest, InterruptEndsARunBlockedOnAFullPipe) {
  put("echo.txt", kEcho);
  std::string bytes;
  for (int i = 0; bytes.size() < (size_t{4} << 20); ++i) bytes += "line " + std::to_string(i) + " of a big text\n";
  put("big.txt", bytes);
  struct Case {
    const char* what;
    int signal;
    int blocked_fd;
    std::vector<std::string> options;
  } cases[] = {
      {"SIGINT, result to a full pipe", SIGINT, 1, {"--quiet"}},
      {"SIGTERM, result to a full pipe", SIGTERM, 1, {"--quiet"}},
      {"SIGINT, console to a full pipe", SIGINT, 2, {"--debug"}},
      {"SIGTERM, console to a full pipe", SIGTERM, 2, {"--debug"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    const std::string tool = tool_path();
    std::vector<std::string> args{tool};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"echo.txt", "-"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = ::open(path("big.txt").c_str(), O_RDONLY);
      int sink = ::open("/dev/null", O_WRONLY);
      ::dup2(in, 0);
      ::dup2(c.blocked_fd == 1 ? pipe_fds[1] : sink, 1);
      ::dup2(c.blocked_fd == 2 ? pipe_fds[1] : sink, 2);
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::execv(tool.c_str(), argv.data());
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(pipe_fds[1]);
    // Wait until the pipe is full (a writer waits once less than a page is free, so
    // "full" is within a page of the capacity) and stays so, so that the tool waits
    // in its write.
    const int capacity = ::fcntl(pipe_fds[0], F_GETPIPE_SZ);
    int unread = 0, before = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::ioctl(pipe_fds[0], FIONREAD, &unread) != 0) break;
      if (unread > capacity - 4096 && unread == before) break;
      before = unread;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GT(unread, capacity - 4096);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the tool ended before it was interrupted";
    ::kill(pid, c.signal);
    EXPECT_EQ(wait_within(pid, 10), 130) << "(-1: the tool had to be killed)";
    ::close(pipe_fds[0]);
  }
}

}  // namespace
