// The tool as a Unix tool: located lines after reports, schema warnings,
// --check, quiet and silent, several sources, -o, -D, --include/--exclude.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace morvane::testing_tool;

class DiagnosticsCliTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  void put(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    put_file(path(rel), bytes);
  }
  std::string get(const std::string& rel) const { return file_text(path(rel)); }
  ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_tool(dir_, args, input);
  }
  /// The lines of standard error that are located lines (FILE:LINE:COL: ...).
  static std::vector<std::string> located(const std::string& err) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < err.size()) {
      size_t end = err.find('\n', at);
      if (end == std::string::npos) end = err.size();
      std::string line = err.substr(at, end - at);
      if (line.find(": error: ") != std::string::npos || line.find(": warning: ") != std::string::npos)
        lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }

  TempFolder tmp_;
  std::string dir_;
};

// A copying schema: every token to the result, the end of the text ends it.
const char kCopy[] = "\\\\\n-r\n  .eot :.end\n  .bot\n  .a :.&\n";

// Broken schemas: each gets one located line pointing at the fault, and status 1.
TEST_F(DiagnosticsCliTest, BrokenSchemasGetALocatedLineAtTheFault) {
  struct Case {
    const char* what;
    std::string schema;
    std::string input;
    std::string line;
  } cases[] = {
      {"nest of eleven states", "\\\\\n' comment\n  \na,b,c,d,e,f,g,h,i,j,k\n", "x",
       "s.txt:4:1: error: error in schema: states' nest is greater than 10"},
      {"pattern of four parts", "\\\\\n-r\n  .eot :.end\n  a.w.g.x :.&\n", "x",
       "s.txt:4:3: error: Event pattern cannot have more than 3 parts."},
      {"program block without its end", "\\\\\n-r\n  a.w\n\t|program\n  x=1\n", "x",
       "s.txt:4:2: error: Unexpectable action-program end."},
      {"bad number in a state operation", "\\\\\n-r\n  .eot :.end\n  a.w :.& >1x\n", "x",
       "s.txt:4:11: error: Type mismatch"},
      {"text error at a token on a later line", "\\\\\n-r\n  .eot :.end\n  .w :99.char\n", "\n\n  abc",
       "stdin:3:3: error: Action takes bytes from position beyond text end."},
      {"unrecognised word", "\\\\\n-r\n  a.w :.&\n  .eot :.end\n", "a a\n\t b", "stdin:2:3: error: UNRECOGNIZED EVENT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("s.txt", c.schema);
    ToolRun r = run({"s.txt", "-"}, c.input);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(located(r.err), std::vector<std::string>{c.line}) << r.err;
    // The report block itself is unchanged and comes first.
    EXPECT_LT(r.err.find("E x c e p t i o n :"), r.err.find(c.line));
  }
}

// A source in a folder is named as the user wrote the folder.
TEST_F(DiagnosticsCliTest, LocatedLinesNameFilesAsWritten) {
  put("s.txt", "\\\\\n-r\n  .eot :.end\n  .w :5.char\n");
  put("tree/sub/a.txt", "\nabc");
  ToolRun r = run({"s.txt", "tree/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(located(r.err),
            std::vector<std::string>{"tree/sub/a.txt:2:1: error: Action takes bytes from position beyond text end."});
}

// Warnings: printed as located lines, also on a normal run, which they do not change.
TEST_F(DiagnosticsCliTest, SchemaWarnings) {
  struct Case {
    const char* what;
    std::string schema;
    std::vector<std::string> lines;
  } cases[] = {
      {"unknown option, near a known one",
       "\\\\\n|keyword_case_sensetiv.N\n-r\n  .eot :.end\n  .a :.&\n",
       {"s.txt:2:1: warning: unknown option or command `keyword_case_sensetiv`; did you mean "
        "`keyword_case_sensetive`?"}},
      {"unknown option, near nothing",
       "\\\\\n  |no_such_option.Y\n-r\n  .eot :.end\n  .a :.&\n",
       {"s.txt:2:3: warning: unknown option or command `no_such_option`"}},
      {"case-sensitive option name",
       "\\\\\n|Debug\n-r\n  .eot :.end\n  .a :.&\n",
       {"s.txt:2:1: warning: unknown option or command `Debug`; did you mean `debug`?"}},
      {"correctly spelt aliases are options",
       "\\\\\n|keyword_case_sensitive.N\n|recognize_strings\n"
       "|SALPH_Immediate.|\n-r\n  .eot :.end\n  .a :.&\n",
       {}},
      {"quoted text open at the end",
       "\\\\\n-r\n  .eot :.end\n  x.w :\"[\n  .a :.&\n",
       {"s.txt:4:8: warning: quoted text still open at the end of the schema: everything after its quote is "
        "part of it"}},
      {"unknown action code",
       "\\\\\n-r\n  .eot :.end\n  x.w :.& :y.upcase\n  .a :.&\n",
       {"s.txt:4:11: warning: unknown action code `upcase`: no action of that name runs when it is met"}},
      {"catch-all before the end of text",
       "\\\\\n-r\n  .a :.&\n  .eot :.end\n",
       {"s.txt:4:3: warning: this statement can never be recognised: an earlier statement (line 3) catches "
        "every token it would"}},
      {"the same word twice",
       "\\\\\n-r\n  .eot :.end\n  x.w :.&\n  x.w :\"2\"\n  .a :.&\n",
       {"s.txt:5:3: warning: this statement can never be recognised: an earlier statement (line 4) catches "
        "every token it would"}},
      {"any word before one word",
       "\\\\\n-r\n  .eot :.end\n  .w :.&\n  x.w :\"2\"\n  .a :.&\n",
       {"s.txt:5:3: warning: this statement can never be recognised: an earlier statement (line 4) catches "
        "every token it would"}},
      {"the same word in another case, words folded",
       "\\\\\n|word_case_sensetive.N\n-r\n  .eot :.end\n  x.w :.&\n  X.w :\"2\"\n  .a :.&\n",
       {"s.txt:6:3: warning: this statement can never be recognised: an earlier statement (line 5) catches "
        "every token it would"}},
      {"a catch-all of -a before a nest's statement",
       "\\\\\n-a\n  .w :.&\n-r\n  .eot :.end\n  x.w :\"2\"\n"
       "  .a :.&\n",
       {"s.txt:6:3: warning: this statement can never be recognised: an earlier statement (line 3) catches "
        "every token it would"}},
      {"nothing shadowed: other case, other scope, exc after a catch-all",
       "\\\\\n-r\n  .eot :.end\n  x.w :.&\n  X.w :\"2\"\n  x.w.g :\"3\"\n  .a :.&\n  .exc :.&\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("s.txt", c.schema);
    ToolRun check = run({"--check", "s.txt"});
    EXPECT_EQ(check.status, c.lines.empty() ? 0 : 3) << check.err;
    EXPECT_EQ(located(check.err), c.lines) << check.err;
    EXPECT_EQ(check.err.find("E x c e p t i o n"), std::string::npos);
    // A run shows them too, before it converts (whatever the schema then does).
    ToolRun r = run({"s.txt", "-"}, "x y");
    std::vector<std::string> shown = located(r.err);
    shown.resize(std::min(shown.size(), c.lines.size()));
    EXPECT_EQ(shown, c.lines) << r.err;
  }
}

// The correctly spelt name does what the listed one does.
TEST_F(DiagnosticsCliTest, AliasesActLikeTheListedNames) {
  for (const std::string name : {"word_case_sensetive", "word_case_sensitive"}) {
    SCOPED_TRACE(name);
    put("s.txt", "\\\\\n|" + name + ".N\n-r\n  .eot :.end\n  abc.w :\"hit\"\n  .w :\"miss\"\n");
    ToolRun r = run({"--silent", "s.txt", "-"}, "ABC");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "hit");
  }
}

// --check compiles only: nothing converted, nothing written, no console.
TEST_F(DiagnosticsCliTest, CheckCompilesOnly) {
  put("s.txt", "\\\\\n-r\n  .eot :.end\n  .w :\"<\" :.& :\">\"\n|\nconverted text\n");
  ToolRun clean = run({"--check", "s.txt"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.out, "");
  EXPECT_FALSE(fs::exists(path("RESULT_FILES")));
  put("e.txt", "\\\\\n-r\n  a.w.g.x :.&\n");
  ToolRun broken = run({"--check", "e.txt"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "e.txt:3:3: error: Event pattern cannot have more than 3 parts.\n");
  EXPECT_FALSE(fs::exists(path("RESULT_FILES")));
}

// Every shipped example passes the check in silence.
TEST_F(DiagnosticsCliTest, ShippedExamplesCheckClean) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(std::string(MORVANE_SOURCE_DIR) + "/examples")) {
    const fs::path schema = entry.path() / "schema.txt";
    if (!fs::exists(schema)) continue;
    ++seen;
    SCOPED_TRACE(schema.string());
    ToolRun r = run({"--check", schema.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_GT(seen, 5);
}

// Several sources convert in order on one engine; a missing one is the engine's
// to report, the others still run, and the worst status counts.
TEST_F(DiagnosticsCliTest, SeveralSources) {
  put("s.txt", "\\\\\n-r\n  .eot :.end\n  .bot\n  .w ..+n.1 :\"$n \" :.&\n");
  put("a.txt", "x y");
  put("b.txt", "z");
  ToolRun r = run({"s.txt", "a.txt", "missing.txt", "b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File of folder " + path("missing.txt") + "\r\ndoes not exist."), std::string::npos);
  EXPECT_EQ(get("RESULT_FILES/a.txt"), "1x2y");
  EXPECT_EQ(get("RESULT_FILES/b.txt"), "3z");  // the counter carried over
  ToolRun all_there = run({"-q", "s.txt", "a.txt", "b.txt"});
  EXPECT_EQ(all_there.status, 0);
  EXPECT_EQ(all_there.err, "");
  // Quiet keeps the missing entry's lines.
  ToolRun quiet = run({"-q", "s.txt", "missing.txt", "a.txt"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_NE(quiet.err.find("does not exist."), std::string::npos);
  EXPECT_EQ(quiet.err.find("STARTING PROJECT-UNIT"), std::string::npos);
}

// A text error ends its own text only: the next source still converts.
TEST_F(DiagnosticsCliTest, ATextErrorInOneSourceLeavesTheNext) {
  put("s.txt", "\\\\\n-r\n  .eot :.end\n  .bot\n  bad.w :9.char\n  .a :.&\n");
  put("a.txt", "bad");
  put("b.txt", "good");
  ToolRun r = run({"-q", "s.txt", "a.txt", "b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(located(r.err).size(), 1u) << r.err;
  EXPECT_EQ(get("RESULT_FILES/b.txt"), "good");
}

TEST_F(DiagnosticsCliTest, OutputFolder) {
  put("s.txt", kCopy);
  put("src/a.txt", "A");
  put("src/sub/b.txt", "B");
  put("one.txt", "1");
  ::chmod(path("src/sub").c_str(), 0555);
  ::chmod(path("src").c_str(), 0555);
  ToolRun r = run({"-qo", "out/deep", "s.txt", "src", "one.txt"});
  ::chmod(path("src").c_str(), 0755);
  ::chmod(path("src/sub").c_str(), 0755);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(get("out/deep/src/a.txt"), "A");
  EXPECT_EQ(get("out/deep/src/sub/b.txt"), "B");
  EXPECT_EQ(get("out/deep/one.txt"), "1");
  EXPECT_FALSE(fs::exists(path("RESULT_FILES")));
  EXPECT_FALSE(fs::exists(path("src/RESULT_FILES")));
  // The folder may be a link; it is resolved once.
  fs::create_directory(path("real"));
  fs::create_symlink(path("real"), path("link"));
  ToolRun linked = run({"--output=link", "-q", "s.txt", "one.txt"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(get("real/one.txt"), "1");
  // Two sources whose results would meet: a usage error before anything runs.
  put("other/one.txt", "2");
  ToolRun clash = run({"-o", "clash", "s.txt", "one.txt", "other/one.txt"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("would write the same results"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("clash")));
}

TEST_F(DiagnosticsCliTest, DefinesSetSchemaVariablesBeforeTheFirstSource) {
  put("s.txt", "\\\\\n-r\n  .eot :.end\n  .w :\"$greeting \" :\", \" :.&\n");
  ToolRun r = run({"-D", "greeting=hello", "--define=greeting=hi", "--silent", "s.txt", "-"}, "you");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "hi, you");  // in order: the last one wins
}

TEST_F(DiagnosticsCliTest, IncludeAndExcludeChooseTheFilesOfATree) {
  put("s.txt", kCopy);
  put("src/a.c", "a");
  put("src/b.h", "b");
  put("src/sub/c.c", "c");
  put("src/sub/skip_d.c", "d");
  ToolRun r = run({"-q", "--include", "*.c", "--exclude=sub/skip_*", "s.txt", "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(get("RESULT_FILES/src/a.c"), "a");
  EXPECT_EQ(get("RESULT_FILES/src/sub/c.c"), "c");
  EXPECT_FALSE(fs::exists(path("RESULT_FILES/src/b.h")));  // skipped files are not copied
  EXPECT_FALSE(fs::exists(path("RESULT_FILES/src/sub/skip_d.c")));
}

// The web host is a module the tool loads for `serve` only: the tool converts
// without it, and says so when it is missing or is no module.
TEST_F(DiagnosticsCliTest, TheWebHostIsAModuleTheToolLoadsForServeOnly) {
  const ToolRun served = run({"serve", "--help"});
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(served.out.rfind("Usage: morvane serve", 0), 0u) << served.out;

  put("s.txt", kCopy);
  const ToolRun whole = run({"s.txt", "-"}, "one two");
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_FALSE(whole.out.empty());
  struct Case {
    const char* name;
    const char* module;  // bytes of a file where the module would be; null: none
    const char* says;
  } const cases[] = {
      {"no module", nullptr, "morvane: serve: the web host is not installed (no "},
      {"a file that is no module", "not a module", "morvane: serve: the web host is not installed ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bin = path(std::string("bin-") + (c.module ? "other" : "none"));
    fs::create_directories(bin);
    fs::copy_file(tool_path(), bin + "/morvane", fs::copy_options::overwrite_existing);
    if (c.module) put_file(bin + "/morvane-serve.so", c.module);
    const morvane::test_support::ScopedEnv tool("MORVANE_CLI", bin + "/morvane");
    const ToolRun refused = run({"serve", "--help"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind(c.says, 0), 0u) << refused.err;
    const ToolRun converted = run({"s.txt", "-"}, "one two");
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.out, whole.out);
  }
}

// Under a file-size limit (ulimit -f) a result too long for it is a failed
// write the tool reports, and nothing of it is left: the run is not ended by
// the signal such a write raises.
TEST_F(DiagnosticsCliTest, AResultPastTheFileSizeLimitIsAReportedFailedWrite) {
  // Each token comes out with 60 more characters: 2 KB of text, 100 KB of result.
  put("s.txt", "\\\\\n-r\n  .eot :.end\n  .bot\n  .a :.& :\"" + std::string(60, 'x') + "\"\n");
  std::string text;
  for (int k = 0; k < 400; ++k) text += "w" + std::to_string(k) + " ";
  put("src.txt", text);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // (the signal's default action, which the tool inherits)
  const sighandler_t handler = std::signal(SIGXFSZ, SIG_DFL);
  struct rlimit small = saved;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ToolRun to_file = run({"-q", "s.txt", "src.txt"});
  const ToolRun to_output = run({"-q", "s.txt", "-"}, text);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);

  EXPECT_EQ(to_file.status, 1) << to_file.err.substr(0, 2000);
  EXPECT_NE(to_file.err.find("File too large"), std::string::npos) << to_file.err.substr(0, 2000);
  EXPECT_FALSE(fs::exists(path("RESULT_FILES/src.txt")));
  EXPECT_EQ(to_output.status, 1) << to_output.err.substr(0, 2000);
  EXPECT_NE(to_output.err.find("cannot write the result to standard output: File too large"), std::string::npos)
      << to_output.err.substr(0, 2000);
}

TEST_F(DiagnosticsCliTest, StandardInputWithoutSourceGetsAHint) {
  put("s.txt", kCopy);
  ToolRun hinted = run({"-q", "--no-save", "s.txt"}, "piped text");
  EXPECT_NE(hinted.err.find("morvane: standard input is not read without SOURCE -"), std::string::npos);
  ToolRun none = run({"-q", "--no-save", "s.txt"}, "");
  EXPECT_EQ(none.err.find("standard input"), std::string::npos);
}

// The bash completion offers the options and the values of --encoding.
TEST_F(DiagnosticsCliTest, BashCompletion) {
  const std::string file = std::string(MORVANE_SOURCE_DIR) + "/cli/completion/morvane.bash";
  struct Case {
    std::string words;
    int current;
    std::string replies;
  } cases[] = {
      {"morvane --ch", 1, "--changed\n--check\n"},
      {"morvane --encoding ''", 2, "utf8\nlatin1\n"},
      {"morvane --sil", 1, "--silent\n"},
      {"morvane --sh", 1, "--shard\n"},
      {"morvane --jo", 1, "--jobs\n"},
      {"morvane --shard 1", 2, "1/2\n1/4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string script = "source '" + file + "'; COMP_WORDS=(" + c.words +
                               "); COMP_CWORD=" + std::to_string(c.current) +
                               "; _morvane; printf '%s\\n' \"${COMPREPLY[@]}\"";
    put("complete.sh", script);
    FILE* out = ::popen(("bash " + path("complete.sh")).c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string replies;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) replies.append(buffer, n);
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_EQ(replies, c.replies);
  }
}

// On a terminal, a quiet run shows one self-rewriting progress line on standard
// error and clears it at the end; never when standard error is not a terminal.
TEST_F(DiagnosticsCliTest, ProgressLineOnATerminalOnly) {
  put("s.txt", kCopy);
  std::string words;
  for (int i = 0; i < 200000; ++i) words += "word ";
  put("src/a.txt", words);
  put("src/b.txt", words);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(127);
    const std::string tool = tool_path();
    ::execl(tool.c_str(), tool.c_str(), "-q", "s.txt", "src", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;  // a hung tool fails the checks below
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the tool has ended
    shown.append(buffer, static_cast<size_t>(n));
  }
  ::close(master);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << shown;
  EXPECT_NE(shown.find("\r\033[Kmorvane: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("a.txt"), std::string::npos) << shown;
  const std::string erase = "\r\033[K";
  ASSERT_GE(shown.size(), erase.size());
  EXPECT_EQ(shown.substr(shown.size() - erase.size()), erase);    // cleared at the end
  EXPECT_EQ(get("RESULT_FILES/src/b.txt").size(), 4u * 200000u);  // the words, without their blanks
  ToolRun piped = run({"-q", "s.txt", "src"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
