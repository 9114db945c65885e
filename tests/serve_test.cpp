// The web host: its protocol with the conversion child, its options, the
// examples catalog, the confinement of a child, and the conversion API with
// its limits (an endless schema, a doubling variable, a huge input, a console
// that floods, reads and writes outside), run through real children of the
// built morvane tool; then the HTTP routes on a loopback port.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "child_run.h"
#include "convert_service.h"
#include "examples_catalog.h"
#include "http_host.h"
#include "sandbox.h"
#include "serve_options.h"
#include "tool_runner.h"
#include "worker_protocol.h"

namespace morvane::serve {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using testing_tool::file_text;
using testing_tool::TempFolder;
using testing_tool::write_file;

// ---- The protocol with the child ----

TEST(ServeProtocol, RequestAndReplyComeBackWhole) {
  WorkRequest q;
  // The schema holds an embedded NUL, newlines and a bare "7" line. The encoding must therefore
  // carry lengths rather than split on newlines or stop at a NUL; otherwise back->schema would
  // differ from q.schema.
  q.schema = std::string("\\\\\n-a\n  .a :.&\n", 14) + std::string(1, '\0') + "\n7\nschema";
  q.text = "line\nwith 12\nnumbers";
  q.debug = true;
  q.root = "/tmp/r";
  q.examples = "/ex";
  q.max_output = 1234567;
  // decode_request(encode_request(q)) must give back every field unchanged. The decoded value is
  // empty on failure, so ASSERT_TRUE stops the test before it is dereferenced.
  auto back = decode_request(encode_request(q));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->schema, q.schema);
  EXPECT_EQ(back->text, q.text);
  EXPECT_TRUE(back->debug);
  EXPECT_EQ(back->root, q.root);
  EXPECT_EQ(back->examples, q.examples);
  EXPECT_EQ(back->max_output, q.max_output);

  WorkReply r;
  r.result = "a\nb";
  r.result_html = "<br>";
  r.console = "c";
  r.failed_writes = 3;
  r.stopped = true;
  r.output_overflow = true;
  // The fifth value is the column and the last is the warning flag. The second diagnostic's
  // message holds a newline, which must survive inside a length-counted value.
  r.diagnostics.push_back({2048, "m1", "stdin", 2, 5, false});
  r.diagnostics.push_back({0, "w\n2", "schema", 7, 1, true});
  auto reply = decode_reply(encode_reply(r));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, r.result);
  EXPECT_EQ(reply->result_html, r.result_html);
  EXPECT_EQ(reply->failed_writes, 3);
  EXPECT_TRUE(reply->stopped);
  // out_of_memory is never set here, so a flag left at its default must decode as false while the
  // flags next to it are true.
  EXPECT_FALSE(reply->out_of_memory);
  EXPECT_TRUE(reply->output_overflow);
  ASSERT_EQ(reply->diagnostics.size(), 2u);
  EXPECT_EQ(reply->diagnostics[0].number, 2048);
  EXPECT_EQ(reply->diagnostics[0].column, 5);
  EXPECT_EQ(reply->diagnostics[1].message, "w\n2");
  EXPECT_TRUE(reply->diagnostics[1].warning);
}

TEST(ServeProtocol, CutOrMalformedBytesAreNoMessage) {
  // The malformed strings show the wire form: a field name line, a decimal length line, then
  // exactly that many bytes. One broken field rejects the whole message, and cutting the last byte
  // of an encoded default reply breaks a value.
  const std::string whole = encode_reply(WorkReply{});
  const std::string cases[] = {
      whole.substr(0, whole.size() - 1),  // cut short in a value
      "result\n",                         // no length
      "result\n5x\nabcde",                // a length that is no number
      "result\n99\nabc",                  // a length beyond the end
      "d.message\n1\nx",                  // a diagnostic's field without its number
      "failed_writes\n2\nzz",             // a number field that is no number
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(decode_reply(bytes));
  }
  EXPECT_TRUE(decode_reply(""));  // no field at all is an empty reply
}

// ---- Options ----

TEST(ServeOptions, ListenExamplesAndLimits) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {{}, true, "127.0.0.1", 8080},
      {{"--listen", "127.0.0.1:0"}, true, "127.0.0.1", 0},
      {{"--listen=0.0.0.0:9000"}, true, "0.0.0.0", 9000},
      {{"--listen", "[::1]:81"}, true, "::1", 81},
      {{"--listen", "localhost:82"}, true, "127.0.0.1", 82},
      {{"--listen", "83"}, true, "127.0.0.1", 83},
      {{"--listen", "127.0.0.1:70000"}, false, "", 0},
      {{"--listen", ":80"}, false, "", 0},
      {{"--listen"}, false, "", 0},
      {{"--time-limit", "0"}, false, "", 0},
      {{"--memory-limit", "10"}, false, "", 0},
      {{"--bogus"}, false, "", 0},
      {{"schema.txt"}, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ServeOptions o;
    std::string error;
    // On failure only a non-empty error is required; host and port are not checked for those rows.
    ASSERT_EQ(parse_serve_options(c.args, o, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.port, c.port);
  }
  ServeOptions o;
  std::string error;
  // --time-limit in seconds sets both limits: 3 gives wall_ms 3000 and cpu_seconds 3.
  // --memory-limit is in MB, so 256 becomes 256 << 20 = 268435456 bytes.
  ASSERT_TRUE(parse_serve_options({"--time-limit", "3", "--memory-limit", "256", "--examples", "/x"}, o, error));
  EXPECT_EQ(o.limits.wall_ms, 3000u);
  EXPECT_EQ(o.limits.cpu_seconds, 3u);
  EXPECT_EQ(o.limits.memory_bytes, size_t{256} << 20);
  EXPECT_EQ(o.examples, "/x");
  // is_loopback accepts the IPv4 and IPv6 loopback addresses and refuses the wildcard 0.0.0.0.
  EXPECT_TRUE(is_loopback("127.0.0.1"));
  EXPECT_TRUE(is_loopback("::1"));
  EXPECT_FALSE(is_loopback("0.0.0.0"));
}

// ---- Examples ----

TEST(ServeExamples, Utf8Check) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The valid rows run from the empty string up to a four-byte sequence. The invalid rows include
  // a lead byte with nothing after it, a sequence cut off after plain text, a lone continuation
  // byte, and forms that are well shaped but outside what UTF-8 allows.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\x80", false},
      {"a\xE2\x82", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(is_utf8(c.bytes), c.valid);
  }
}

TEST(ServeExamples, OnlyFoldersWithASchemaAndOneTextSource) {
  TempFolder t;
  const fs::path root = t.path();
  write_file(root / "b_good/schema.txt", "\\\\\n");
  write_file(root / "b_good/source.txt", "text b");
  write_file(root / "b_good/expected.txt", "x");
  write_file(root / "a_good/schema.txt", "\\\\\n-a\n");
  write_file(root / "a_good/source.md", "# a");
  write_file(root / "tree/schema.txt", "\\\\\n");
  write_file(root / "tree/src/a.c", "int a;");
  write_file(root / "binary/schema.txt", "\\\\\n");
  write_file(root / "binary/source.bin", std::string("\x00\x01\xFF", 3));
  write_file(root / "two/schema.txt", "\\\\\n");
  write_file(root / "two/source.a", "1");
  write_file(root / "two/source.b", "2");
  write_file(root / "big/schema.txt", "\\\\\n");
  write_file(root / "big/source.txt", std::string(200, 'x'));
  write_file(root / "noschema/source.txt", "x");
  // load_examples(root, 100) caps a source at 100 bytes, so big/ with 200 bytes is dropped. tree/
  // has a folder instead of one file, two/ has two sources, binary/ is not UTF-8, and noschema/
  // lacks schema.txt. b_good is kept although it also holds expected.txt, so that file is not
  // counted as a source.
  auto examples = load_examples(root.string(), 100);
  // Two folders survive, sorted by name: a_good comes first though b_good was written first. The
  // source field is the file's name and text is its bytes.
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0].name, "a_good");
  EXPECT_EQ(examples[0].source, "source.md");
  EXPECT_EQ(examples[0].text, "# a");
  EXPECT_EQ(examples[1].name, "b_good");
  EXPECT_EQ(examples[1].schema, "\\\\\n");
}

// ---- Confinement of a child ----

/// Runs `body` in a forked child confined to `root` (read and write) and
/// `readable` (read); the child's exit status.
template <typename Body>
int in_confined_child(const std::string& root, const std::string& readable, Body body) {
  // The confinement is applied only in the forked child, so the test process itself stays
  // unconfined for the next case.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 100 marks a confine_files call that returned an error text. It cannot be confused
    // with the body's own codes 0, 1 or 2.
    if (!confine_files(root, readable).empty()) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal maps to 128 plus the signal number, which never equals the 0 or 1 a
  // case expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ServeSandbox, ChildReadsOnlyItsFoldersAndWritesOnlyItsOwn) {
  std::string why;
  // Where confinement_available reports that confinement is not possible, the test is skipped with
  // its reason instead of failing.
  if (!confinement_available(why)) GTEST_SKIP() << why;
  TempFolder own, readable, elsewhere;
  write_file(fs::path(readable.path()) / "in.txt", "readable");
  write_file(fs::path(elsewhere.path()) / "secret.txt", "secret");
  const std::string secret = elsewhere.path() + "/secret.txt";
  const std::string escaped = elsewhere.path() + "/escaped.txt";
  struct Case {
    const char* what;
    std::string path;
    int flags;
    bool allowed;
  };
  const Case cases[] = {
      {"write in its own folder", own.path() + "/out.txt", O_WRONLY | O_CREAT | O_TRUNC, true},
      {"read the readable folder", readable.path() + "/in.txt", O_RDONLY, true},
      {"write in the readable folder", readable.path() + "/in.txt", O_WRONLY, false},
      {"make a file in the readable folder", readable.path() + "/new.txt", O_WRONLY | O_CREAT, false},
      {"read elsewhere", secret, O_RDONLY, false},
      {"write elsewhere", escaped, O_WRONLY | O_CREAT, false},
      {"read a system file", "/etc/passwd", O_RDONLY, false},
      {"write to /tmp", "/tmp/morvane-serve-test-escape", O_WRONLY | O_CREAT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = in_confined_child(own.path(), readable.path(), [&] {
      const int fd = ::open(c.path.c_str(), c.flags | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
      // 0 means the open succeeded, 1 that it was refused with EACCES, and 2 any other error. A
      // denied case expects exactly 1, so an ENOENT would not pass as a refusal.
      return fd >= 0 ? 0 : errno == EACCES ? 1 : 2;
    });
    EXPECT_EQ(status, c.allowed ? 0 : 1);
  }
  // Checked again from the unconfined parent: a refused create must also leave no file behind.
  EXPECT_FALSE(fs::exists(escaped));
  EXPECT_FALSE(fs::exists("/tmp/morvane-serve-test-escape"));
}

// ---- The conversion API, through real children ----

class ServeConvert : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // GTEST_SKIP in SetUp skips the test body, but TearDown still runs.
    if (!confinement_available(why)) GTEST_SKIP() << why;
    setup_.program = testing_tool::tool_path();
    setup_.temp_folder = temp_.path();
    // The examples folder in the source tree, made canonical; the service is given it as a
    // readable place.
    setup_.examples = fs::canonical(fs::path(MORVANE_SOURCE_DIR) / "examples").string();
    // These limits fix the numbers the messages below quote. wall_ms 1500 appears as "1.5 s",
    // max_result 512 << 10 as "512 KB" and max_body 1 << 20 as "1 MB". max_schema is 65536 bytes
    // and max_text 262144 bytes.
    setup_.limits.wall_ms = 1500;
    setup_.limits.grace_ms = 1000;
    setup_.limits.cpu_seconds = 5;
    setup_.limits.memory_bytes = size_t{256} << 20;
    setup_.limits.max_schema = 64 << 10;
    setup_.limits.max_text = 256 << 10;
    setup_.limits.max_body = 1 << 20;
    setup_.limits.max_result = 512 << 10;
  }
  void TearDown() override {
    // Every request's folder is gone, whatever the conversion did.
    if (!temp_.path().empty()) {
      // Requests get their folders below temp_folder, so an empty folder here shows each one was
      // removed, including after a time, memory or output limit.
      EXPECT_TRUE(fs::is_empty(temp_.path()));
    }
  }
  json convert(const json& request, int expected_http) {
    // A new ConvertService is built for each call from setup_ as it stands then, so a test can
    // change limits or program first.
    ConvertService service(setup_);
    Answer a = service.convert(request.dump());
    EXPECT_EQ(a.http_status, expected_http) << a.body.substr(0, 2000);
    // Parsing without exceptions yields a discarded value for a non-JSON body, which then fails
    // is_object instead of throwing out of the test.
    json j = json::parse(a.body, nullptr, false);
    EXPECT_TRUE(j.is_object());
    return j;
  }
  TempFolder temp_;
  ChildSetup setup_;
};

TEST_F(ServeConvert, EveryExampleGivesItsExpectedResultAndAWebConsole) {
  // The real examples are loaded with the same text cap the service uses, and at least five must
  // be found.
  auto examples = load_examples(setup_.examples, setup_.limits.max_text);
  ASSERT_GE(examples.size(), 5u);
  for (const auto& e : examples) {
    SCOPED_TRACE(e.name);
    const fs::path folder = fs::path(setup_.examples) / e.name;
    fs::path expected;
    // Each example folder must hold a file whose stem is expected, whatever its extension; its
    // bytes are the exact result.
    for (const auto& f : fs::directory_iterator(folder))
      if (f.path().stem() == "expected") expected = f.path();
    ASSERT_FALSE(expected.empty());
    json j = convert({{"schema", e.schema}, {"text", e.text}}, 200);
    EXPECT_EQ(j["status"], "ok");
    EXPECT_EQ(j["result"], file_text(expected));
    // The web form: the credit line, CR LF, the HTML-encoded result.
    const std::string html = j["result_html"];
    EXPECT_THAT(html, HasSubstr("Converted by the Morvane engine"));
    // Everything after the first CR LF is the encoded result, so no '<' may remain there.
    EXPECT_THAT(html.substr(html.find("\r\n") + 2), Not(HasSubstr("<")));
    const std::string console = j["console"];
    EXPECT_THAT(console, HasSubstr("is ready for console output."));
    EXPECT_THAT(console, HasSubstr("PROCESSING FILE: stdin"));
  }
}

TEST_F(ServeConvert, TheResultIsWhatTheToolWritesForTheSameSchemaAndInput) {
  TempFolder dir;
  const std::string schema = "\\\\\n-a\n  .eot :.end\n  .w :.U :.& :\"\\n\"\n";
  const std::string text = "Hello, big world. <&>";
  write_file(fs::path(dir.path()) / "s.txt", schema);
  // The reference is the tool run directly, with "-" for standard input, and then with --web. The
  // service must return byte for byte the same result and result_html.
  auto tool = testing_tool::run_tool(dir.path(), {"s.txt", "-"}, text);
  ASSERT_EQ(tool.status, 0);
  json j = convert({{"schema", schema}, {"text", text}}, 200);
  EXPECT_EQ(j["result"], tool.out);
  auto web = testing_tool::run_tool(dir.path(), {"--web", "s.txt", "-"}, text);
  EXPECT_EQ(j["result_html"], web.out);
}

TEST_F(ServeConvert, SchemaAndTextErrorsComeAsDiagnostics) {
  // bad is kept for its warning, checked at the end of the test.
  json bad = convert({{"schema", "\\\\\n-a\n  .w :.nosuchaction\n"}, {"text", "x"}}, 200);
  json broken = convert({{"schema", "\\\\\n-a\n  a.b.c.d.w :.&\n"}, {"text", "x"}}, 200);
  // A schema that does not compile ends as "stopped", with an error on the "schema" file at a
  // positive line.
  EXPECT_EQ(broken["status"], "stopped");
  ASSERT_FALSE(broken["diagnostics"].empty());
  const json& d = broken["diagnostics"][0];
  EXPECT_EQ(d["file"], "schema");
  EXPECT_EQ(d["severity"], "error");
  EXPECT_GT(d["line"].get<int>(), 0);
  EXPECT_THAT(d["message"].get<std::string>(), HasSubstr("more than 3 parts"));
  EXPECT_EQ(broken["result"], "");  // nothing converted after a schema that did not compile

  json unrecognised = convert({{"schema", "\\\\\n-a\n  .eot :.end\n  x.w :.&\n"}, {"text", "y"}}, 200);
  // This schema compiles but the text is not fully handled. The status is "failed", and the last
  // diagnostic points at "stdin", the converted text.
  EXPECT_EQ(unrecognised["status"], "failed");
  ASSERT_FALSE(unrecognised["diagnostics"].empty());
  EXPECT_EQ(unrecognised["diagnostics"].back()["file"], "stdin");
  // A warning alone leaves the status ok.
  bool warned = false;
  for (const auto& w : bad["diagnostics"]) warned = warned || w["severity"] == "warning";
  EXPECT_TRUE(warned) << bad.dump();
}

TEST_F(ServeConvert, MalformedRequestsAre400) {
  ConvertService service(setup_);
  struct Case {
    std::string body;
    int http;
    const char* message;
  };
  const Case cases[] = {
      {"not json", 400, "not a JSON object"},
      {"[1,2]", 400, "not a JSON object"},
      {R"({"text":"x"})", 400, "has no \"schema\""},
      {R"({"schema":5})", 400, "\"schema\" must be a text"},
      {R"({"schema":"\\\\","text":[1]})", 400, "\"text\" must be a text"},
      {R"({"schema":"\\\\","options":3})", 400, "\"options\" must be an object"},
      {R"({"schema":"\\\\","options":{"debug":"yes"}})", 400, "true or false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Answer a = service.convert(c.body);
    EXPECT_EQ(a.http_status, c.http);
    json j = json::parse(a.body);
    EXPECT_EQ(j["status"], "bad_request");
    EXPECT_THAT(j["message"].get<std::string>(), HasSubstr(c.message));
  }
}

TEST_F(ServeConvert, LimitsEndHostileRequestsWithTheirOwnStatus) {
  struct Case {
    const char* what;
    json request;
    int http;
    const char* status;
    const char* message;
  };
  const std::string endless = "\\\\\n-a\n  .a :.<\n";
  // flood starts with a three-character line, two backslashes and a newline. The flood case drops
  // those 3 characters with substr(3) and puts them back in front of the console option line.
  const std::string flood = "\\\\\n-a\n  .w :\"0123456789abcdefghijklmnopqrstuvwxyz\\n\" ..&x.\"y\" :.<\n";
  // "a huge input" uses the endless schema yet expects 413, not 408, so the size is judged before
  // any run. Its 300 << 10 = 307200 bytes exceed 262144, and 70 << 10 = 71680 schema bytes exceed
  // 65536.
  const Case cases[] = {
      {"an endless schema",
       {{"schema", endless}, {"text", "hello"}},
       408,
       "time_limit",
       "longer than the limit of 1.5 s"},
      {"a huge input", {{"schema", endless}, {"text", std::string(300 << 10, 'a')}}, 413, "too_large", "The text is"},
      {"a huge schema", {{"schema", std::string(70 << 10, ' ')}, {"text", ""}}, 413, "too_large", "The schema is"},
      {"a console flood",
       {{"schema", "\\\\\n|output_text_to_console.Y\n" + flood.substr(3)}, {"text", "w"}},
       422,
       "output_limit",
       "grew beyond the limit of 512 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json j = convert(c.request, c.http);
    EXPECT_EQ(j["status"], c.status);
    EXPECT_THAT(j["message"].get<std::string>(), HasSubstr(c.message));
  }
  // The endless run was stopped politely: the engine said so on its console.
  json stopped = convert({{"schema", endless}, {"text", "hello"}}, 408);
  EXPECT_THAT(stopped["console"].get<std::string>(), HasSubstr("PROJECTS STOPPED"));
}

TEST_F(ServeConvert, ADoublingVariableEndsAtTheMemoryLimit) {
  // Time enough for a loaded machine: the memory limit must come first.
  setup_.limits.memory_bytes = size_t{128} << 20;
  setup_.limits.wall_ms = 20000;
  setup_.limits.cpu_seconds = 20;
  const std::string doubling = "\\\\\n-a\n  .bot ..=s.\"xxxxxxxxxxxxxxxx\" :.\n  .w ..&s.s :.<\n";
  // The memory limit answers 422 with status memory_limit. Its message quotes the limit in MB: 128
  // << 20 bytes shows as 128 MB.
  json j = convert({{"schema", doubling}, {"text", "hello"}}, 422);
  EXPECT_EQ(j["status"], "memory_limit");
  EXPECT_THAT(j["message"].get<std::string>(), HasSubstr("more memory than the limit of 128 MB"));
}

TEST_F(ServeConvert, BodyBeyondTheLimitIs413) {
  ConvertService service(setup_);
  // max_body + 1 = 1048577 bytes, one past the limit. The body is not JSON, yet the answer is 413,
  // not 400, so size is judged before parsing.
  Answer a = service.convert(std::string(setup_.limits.max_body + 1, ' '));
  EXPECT_EQ(a.http_status, 413);
  EXPECT_THAT(a.body, HasSubstr("The request is larger than the limit of 1 MB."));
}

TEST_F(ServeConvert, SchemasReadOnlyTheExamplesAndWriteNothing) {
  TempFolder outside;
  write_file(fs::path(outside.path()) / "secret.txt", "SECRET-LINE");
  const std::string secret = outside.path() + "/secret.txt";
  const std::string example = setup_.examples + "/word_list/source.txt";
  const std::string target = outside.path() + "/written.txt";
  // Every case shares this head and puts one file action in its .bot line. Only the file below the
  // examples folder may show its content.
  const std::string head = "\\\\\n|output_text_to_console.N\n|no_change_outside_result.N\n-a\n  .eot :.end\n";
  struct Case {
    const char* what;
    std::string bot;
    bool shows_content;
  };
  const Case cases[] = {
      {"READ outside", "..READ$x.\"" + secret + "\" :\"[$x ]\"", false},
      {"INCL outside", "..INCL.\"" + secret + "\" :.", false},
      {"ROPEN outside", "..ROPEN$dv.\"" + secret + "\" ..=x.\"$dv \" :\"[$x ]\"", false},
      {"READ of an example", "..READ$x.\"" + example + "\" :\"[$x ]\"", true},
      {"SAVE outside", "..=out.\"X\" ..SAVE$out.\"" + target + "\" :.", false},
      {"WOPEN outside", "..WOPEN$dv.\"" + target + "\" ..PUT$dv.\"X\" :.", false},
      {"MKDI outside", "..MKDI.\"" + outside.path() + "/made\" :.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case still answers 200, since a refused read or write shows only inside the conversion.
    // The secret may appear nowhere in the JSON, console and diagnostics included.
    json j = convert({{"schema", head + "  .bot " + c.bot + "\n  .w :.&\n"}, {"text", "word"}}, 200);
    const std::string all = j.dump();
    EXPECT_THAT(all, Not(HasSubstr("SECRET-LINE")));
    if (c.shows_content) {
      EXPECT_THAT(j["result"].get<std::string>(), HasSubstr("The cat"));
    }
  }
  // Checked from the test process: neither the written file nor the made folder exists outside.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(outside.path() + "/made"));
}

TEST_F(ServeConvert, ConversionsBeyondTheRunningLimitAre503) {
  // With max_running 1, a conversion that arrives while another runs is answered at once.
  setup_.limits.max_running = 1;
  ConvertService service(setup_);
  std::thread endless([&] {
    Answer a = service.convert(json({{"schema", "\\\\\n-a\n  .a :.<\n"}, {"text", "x"}}).dump());
    EXPECT_EQ(a.http_status, 408);
  });
  // 400 ms is well inside the 1.5 s wall limit, so the endless conversion is still running when
  // the second request is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Answer busy = service.convert(json({{"schema", "\\\\\n"}, {"text", "x"}}).dump());
  // The thread is joined before the checks, so its own 408 expectation has run and its slot is
  // free for the last call.
  endless.join();
  EXPECT_EQ(busy.http_status, 503);
  EXPECT_THAT(busy.body, HasSubstr("busy"));
  // Once it ended, the next one runs.
  EXPECT_EQ(service.convert(json({{"schema", "\\\\\n"}, {"text", "x"}}).dump()).http_status, 200);
}

TEST_F(ServeConvert, AChildThatFailsIs500AndTheHostGoesOn) {
  // A child that ends at once, before it read a request larger than a pipe holds.
  setup_.program = "/bin/false";
  // The text is 200 << 10 = 204800 bytes. The child exits with status 1 without reading it, and
  // the answer is 500 "internal" quoting that status.
  json j = convert({{"schema", "\\\\\n"}, {"text", std::string(200 << 10, 'a')}}, 500);
  EXPECT_EQ(j["status"], "internal");
  EXPECT_THAT(j["message"].get<std::string>(), HasSubstr("ended with status 1"));
  // A program that does not exist leads to status 127 in the message, and the service still
  // answers.
  setup_.program = "/nonexistent/morvane";
  json missing = convert({{"schema", "\\\\\n"}, {"text", "x"}}, 500);
  EXPECT_THAT(missing["message"].get<std::string>(), HasSubstr("ended with status 127"));
}

// ---- HTTP routes ----

TEST_F(ServeConvert, HttpRoutesOnALoopbackPort) {
  // 4096 bytes is below the 5000-byte body sent later, which must then be refused with 413.
  setup_.limits.max_body = 4096;
  ConvertService service(setup_);
  HttpHost host(service, load_examples(setup_.examples, setup_.limits.max_text));
  // Port 0 lets the system pick a free port; bind returns the one chosen.
  const int port = host.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // run serves requests until stop, so it runs on its own thread.
  std::thread server([&] { host.run(); });
  httplib::Client client("127.0.0.1", port);
  auto page = client.Get("/");
  auto examples = client.Get("/api/examples");
  auto script = client.Get("/app.js");
  auto convert = client.Post("/api/convert", R"({"schema":"\\\\\n-a\n  .eot :.end\n  .w :.U :.&\n","text":"ab"})",
                             "application/json");
  auto form = client.Post("/api/convert", "schema=x", "application/x-www-form-urlencoded");
  auto big = client.Post("/api/convert", std::string(5000, ' '), "application/json");
  // A Host header naming another host than the bound address is refused with 421, as the name
  // rebound says.
  httplib::Headers other_host{{"Host", "attacker.example:" + std::to_string(port)}};
  auto rebound = client.Get("/", other_host);
  auto missing = client.Get("/nothing");
  // Every request is made first. The server is then stopped and joined before any assertion, so a
  // failing ASSERT cannot leave the thread running.
  host.stop();
  server.join();

  // Each result is empty when the request itself failed at the client.
  ASSERT_TRUE(page && examples && script && convert && form && big && rebound && missing);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr("<textarea id=\"schema\""));
  // The page limits scripts to its own origin; its script is the one served at /app.js, which
  // calls /api/convert.
  EXPECT_THAT(page->get_header_value("Content-Security-Policy"), HasSubstr("script-src 'self'"));
  EXPECT_EQ(script->status, 200);
  EXPECT_THAT(script->body, HasSubstr("/api/convert"));
  json list = json::parse(examples->body);
  ASSERT_TRUE(list.is_array());
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(convert->status, 200);
  EXPECT_EQ(json::parse(convert->body)["result"], "AB");
  // A form-encoded body is refused with 415 whatever it holds.
  EXPECT_EQ(form->status, 415);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(json::parse(big->body)["status"], "too_large");
  EXPECT_EQ(rebound->status, 421);
  EXPECT_EQ(missing->status, 404);
}

}  // namespace
}  // namespace morvane::serve
