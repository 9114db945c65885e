// The value-type entry point (morvane/convert.h): compile and convert in
// plain values, diagnostics from the engine's error reports, the path form,
// the encodings, and independence from an engine object of the caller.
#include "morvane/convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "morvane/qocomp.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using morvane::Options;
using morvane::Report;
using morvane::ReportSeverity;
using morvane::Result;
using morvane::Schema;
using morvane::Status;
using morvane::test_support::file_text;
using morvane::test_support::write_file;

// Every word on a line of its own, in upper case.
const char kUpperWords[] = "\\\\\n-a  .w :.U :.& :\"\\n\"\n  .eot :.end\n";
// Every token copied; blanks and line ends kept; the project and text events write nothing.
const char kCopy[] =
    "\\\\\n|native_separators.N\n|output_text_to_console.N\n"
    "-a  .eot :.end\n  .bop :.\n  .eop :.\n  .bot :.\n  .a :.&\n";

// Narrows each UTF-16 unit to one char by keeping its low byte, so the result equals a UTF-8
// encoding only when every unit is ASCII, as the parameter name requires.
std::string to_utf8_for_test(const std::u16string& ascii) {
  std::string s;
  for (char16_t c : ascii) s += static_cast<char>(c);
  return s;
}

// Gives one line per report, its number then its message. Used both as a failure message and, at
// the stopped conversion below, to compare two report lists by number and message only; severity
// and location are not compared.
std::string describe(const std::vector<Report>& ds) {
  std::string s;
  for (const auto& d : ds) s += std::to_string(d.number) + " " + d.message + "\n";
  return s;
}

// Owns a freshly created directory under the system temp path for one test and deletes the whole
// tree when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "morvane-convert-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX inside t's own buffer, which is why t is a mutable
    // string and data() is passed. It returns that buffer, so path_ takes the created name.
    path_ = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, so cleanup cannot throw out of
    // a destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// kUpperWords puts each word on its own line in upper case. Punctuation stays with its word:
// "Hello, big world." gives "HELLO,", "BIG" and "WORLD.", each followed by a line end.
TEST(ConvertTest, CompilesAndConvertsAText) {
  Schema schema = Schema::compile(kUpperWords);
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  EXPECT_TRUE(schema.diagnostics().empty());
  Result r = morvane::convert(schema, "Hello, big world.");
  EXPECT_EQ(r.status, Status::ok) << describe(r.diagnostics);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.text, "HELLO,\nBIG\nWORLD.\n");
  EXPECT_TRUE(r.diagnostics.empty());
  // The same schema converts another text from the start.
  EXPECT_EQ(morvane::convert(schema, "ab cd").text, "AB\nCD\n");
}

// An empty input still runs the schema and succeeds; it produces no text.
TEST(ConvertTest, AnEmptyInputGivesAnEmptyResult) {
  Result r = morvane::convert(Schema::compile(kUpperWords), "");
  EXPECT_TRUE(r.ok()) << describe(r.diagnostics);
  EXPECT_EQ(r.text, "");
}

TEST(ConvertTest, SchemaWithoutItsStartMarkDoesNotCompile) {
  // The same rules without the leading two-backslash line fail to compile, with exactly one fatal
  // report.
  Schema schema = Schema::compile("-a  .w :.U :.&\n");
  EXPECT_FALSE(schema.ok());
  ASSERT_EQ(schema.diagnostics().size(), 1u);
  EXPECT_EQ(schema.diagnostics()[0].severity, ReportSeverity::fatal);
  EXPECT_NE(schema.diagnostics()[0].message.find("two backslashes"), std::string::npos);
  // Converting with it converts nothing and hands the schema's messages on.
  Result r = morvane::convert(schema, "abc");
  EXPECT_EQ(r.status, Status::stopped);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(describe(r.diagnostics), describe(schema.diagnostics()));
}

TEST(ConvertTest, SchemaErrorBecomesAFatalDiagnosticWithItsNumber) {
  // The line -r,a,...,k names eleven states, one more than the limit of ten, which gives report
  // 2064.
  Schema schema = Schema::compile("\\\\\n-r,a,b,c,d,e,f,g,h,i,j,k\n  .w :.&\n");
  EXPECT_FALSE(schema.ok());
  EXPECT_EQ(schema.status(), Status::stopped);
  ASSERT_EQ(schema.diagnostics().size(), 1u) << describe(schema.diagnostics());
  const Report& d = schema.diagnostics()[0];
  EXPECT_EQ(d.number, 2064);
  EXPECT_NE(d.message.find("nest is greater than 10"), std::string::npos) << d.message;
  // The report block lists its context in spaced letters; only the bare message may reach
  // Report::message.
  EXPECT_EQ(d.message.find("N e s t"), std::string::npos) << "the context is not part of the message";
  EXPECT_EQ(d.severity, ReportSeverity::fatal);
  // Compiled from a string, so no file, line or column is attached.
  EXPECT_EQ(d.file, "");
  EXPECT_EQ(d.line, 0);
  EXPECT_EQ(d.column, 0);
}

TEST(ConvertTest, TextErrorEndsTheTextWithAnError) {
  // Reading characters past the end of the text is a text error.
  Schema schema = Schema::compile("\\\\\n|output_text_to_console.N\n-a  .eot :.end\n  .w :.& :.str9\n");
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  Result r = morvane::convert(schema, "ab");
  EXPECT_EQ(r.status, Status::failed) << describe(r.diagnostics) << r.console;
  ASSERT_EQ(r.diagnostics.size(), 1u) << describe(r.diagnostics);
  EXPECT_EQ(r.diagnostics[0].number, 2048);
  EXPECT_EQ(r.diagnostics[0].severity, ReportSeverity::error);
  EXPECT_NE(r.diagnostics[0].message.find("beyond text end"), std::string::npos) << r.diagnostics[0].message;
}

TEST(ConvertTest, UnhandledExceptionEndsTheTextWithAnError) {
  // No statement for words: the word is an exception that nothing handles.
  Schema schema = Schema::compile("\\\\\n|output_text_to_console.N\n-a  .eot :.end\n  .10 :.&\n");
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  Result r = morvane::convert(schema, "word");
  EXPECT_EQ(r.status, Status::failed) << r.console;
  ASSERT_EQ(r.diagnostics.size(), 1u) << describe(r.diagnostics);
  EXPECT_EQ(r.diagnostics[0].number, 2056);
  EXPECT_EQ(r.diagnostics[0].message, "UNRECOGNIZED EVENT");
  EXPECT_EQ(r.diagnostics[0].severity, ReportSeverity::error);
  // Handled by an exc statement, it is no error.
  Schema handled = Schema::compile("\\\\\n|output_text_to_console.N\n-a  .eot :.end\n  .exc :\"?\"\n");
  Result h = morvane::convert(handled, "word");
  EXPECT_TRUE(h.ok()) << describe(h.diagnostics) << h.console;
  EXPECT_EQ(h.text, "?");
}

TEST(ConvertTest, RunEndingErrorStopsWithAFatalDiagnostic) {
  // Calling an unknown command ends the whole run. This gives status stopped with a fatal 2064,
  // the same number as the schema error above, and the message names the command.
  Schema schema = Schema::compile("\\\\\n|output_text_to_console.N\n-a  .eot :.end\n  .w :.& ..no_such_command.x\n");
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  Result r = morvane::convert(schema, "ab");
  EXPECT_EQ(r.status, Status::stopped) << r.console;
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics[0].number, 2064);
  EXPECT_EQ(r.diagnostics[0].severity, ReportSeverity::fatal);
  EXPECT_NE(r.diagnostics[0].message.find("no_such_command"), std::string::npos) << r.diagnostics[0].message;
}

// Without Options::console, console output is collected in Result::console. With a callback, every
// piece goes to the callback and Result::console stays empty.
TEST(ConvertTest, ConsoleIsCollectedOrHandedOn) {
  Schema schema = Schema::compile("\\\\\n|output_text_to_console.N\n-a  .eot :\"seen \".~ :.end\n  .a :.&\n");
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  Result kept = morvane::convert(schema, "x");
  EXPECT_NE(kept.console.find("seen"), std::string::npos) << kept.console;

  Options options;
  std::string handed;
  options.console = [&](std::string_view piece) { handed += piece; };
  Result r = morvane::convert(schema, "x", options);
  EXPECT_EQ(r.console, "");
  EXPECT_NE(handed.find("seen"), std::string::npos) << handed;
}

// kCopy copies every byte. The explicit length of 10 keeps the exact byte count, including the
// bytes that are invalid UTF-8 and the CR LF pair.
TEST(ConvertTest, EncodingsRoundTripBytes) {
  Schema schema = Schema::compile(kCopy);
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  const std::string bytes("a\xff\xfe b\x80\nc\r\n", 10);
  EXPECT_EQ(morvane::convert(schema, bytes).text, bytes);  // invalid UTF-8 bytes come back as they were
  Options latin1;
  latin1.encoding = "latin1";
  EXPECT_EQ(morvane::convert(schema, bytes, latin1).text, bytes);
  EXPECT_EQ(morvane::convert(schema, "\xc3\xa9t\xc3\xa9").text, "\xc3\xa9t\xc3\xa9");

  // Upper case follows the encoding: é is one character in UTF-8, two in latin1.
  Schema upper = Schema::compile(kUpperWords);
  // In UTF-8, C3 A9 is one character and becomes C3 89. In latin1 the single byte E9 becomes C9.
  // The trailing line end comes from the word statement.
  EXPECT_EQ(morvane::convert(upper, "\xc3\xa9t\xc3\xa9").text, "\xc3\x89T\xc3\x89\n");
  EXPECT_EQ(morvane::convert(upper, "\xe9t\xe9", latin1).text, "\xc9T\xc9\n");

  // An encoding name that is not known stops the run before converting, and the report names that
  // encoding.
  Options unknown;
  unknown.encoding = "ebcdic";
  Result r = morvane::convert(schema, "x", unknown);
  EXPECT_EQ(r.status, Status::stopped);
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_NE(r.diagnostics[0].message.find("ebcdic"), std::string::npos);
}

// A conversion through the value API runs its own engine, so this engine's compiled schema and
// last result stay as they were.
TEST(ConvertTest, LeavesTheCallersEngineAlone) {
  // The caller's engine object has compiled a schema of its own ...
  morvane::qocomp engine;
  engine.Go(std::string("schema"), std::string(kCopy), "N", "N");
  engine.Go(std::string("a"), std::string("Keep me"), "N", "N");
  ASSERT_EQ(engine.GetResultTextUtf8(), "Keep me");
  // ... a conversion through the value API on the same thread ...
  EXPECT_EQ(morvane::convert(Schema::compile(kUpperWords), "x y").text, "X\nY\n");
  // ... leaves it with its schema and its result.
  EXPECT_EQ(engine.GetResultTextUtf8(), "Keep me");
  // The engine still copies with kCopy, so its earlier schema survived the conversion.
  engine.Go(std::string("b"), std::string("still copied"), "N", "N");
  EXPECT_EQ(engine.GetResultTextUtf8(), "still copied");
}

// One compiled schema is shared by four threads. Each thread writes only its own slot of results,
// and all threads are joined before results is read. i is captured by value so that each thread
// converts its own text.
TEST(ConvertTest, ConvertsOnSeveralThreadsAtOnce) {
  Schema schema = Schema::compile(kUpperWords);
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = morvane::convert(schema, "t" + std::to_string(i)).text; });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], "T" + std::to_string(i) + "\n");
}

// The first line of the file precedes the two-backslash line, so text before the start mark is
// accepted in a schema file.
TEST(ConvertTest, SchemaFromAFile) {
  TempDir dir;
  write_file(dir.path() / "upper.txt", std::string("An upper-case filter.\n") + kUpperWords);
  Schema schema = Schema::compile_file((dir.path() / "upper.txt").string());
  ASSERT_TRUE(schema.ok()) << describe(schema.diagnostics());
  EXPECT_EQ(schema.path(), (dir.path() / "upper.txt").string());
  EXPECT_EQ(morvane::convert(schema, "one two").text, "ONE\nTWO\n");

  // A missing schema file gives report 53, with Report::file set to the path that was asked for.
  Schema missing = Schema::compile_file((dir.path() / "nope.txt").string());
  EXPECT_FALSE(missing.ok());
  ASSERT_EQ(missing.diagnostics().size(), 1u);
  EXPECT_EQ(missing.diagnostics()[0].number, 53);
  EXPECT_EQ(missing.diagnostics()[0].file, (dir.path() / "nope.txt").string());
}

// Results go to RESULT_FILES, next to the source, under the source folder's own name. Result::text
// holds the last file converted, and here that is sub/b.txt.
TEST(ConvertTest, PathFormConvertsATreeIntoResultFiles) {
  TempDir dir;
  write_file(dir.path() / "src" / "a.txt", "alpha beta");
  write_file(dir.path() / "src" / "sub" / "b.txt", "gamma");
  Schema schema = Schema::compile(kUpperWords);
  Result r = morvane::convert_path(schema, (dir.path() / "src").string());
  EXPECT_TRUE(r.ok()) << describe(r.diagnostics) << r.console;
  EXPECT_EQ(file_text(dir.path() / "RESULT_FILES" / "src" / "a.txt"), "ALPHA\nBETA\n");
  EXPECT_EQ(file_text(dir.path() / "RESULT_FILES" / "src" / "sub" / "b.txt"), "GAMMA\n");
  EXPECT_EQ(r.text, "GAMMA\n");  // the last file converted
}

// With save_results false nothing is written, but the converted text is still returned.
TEST(ConvertTest, PathFormWithoutSavingWritesNothing) {
  TempDir dir;
  write_file(dir.path() / "one.txt", "quiet words");
  Options options;
  options.save_results = false;
  Result r = morvane::convert_path(Schema::compile(kUpperWords), (dir.path() / "one.txt").string(), options);
  EXPECT_TRUE(r.ok()) << describe(r.diagnostics);
  EXPECT_EQ(r.text, "QUIET\nWORDS\n");
  EXPECT_FALSE(fs::exists(dir.path() / "RESULT_FILES"));
}

// A missing source is a failure (failed, not stopped) with report 53 naming it, and no result
// folder is created.
TEST(ConvertTest, PathFormRefusesAMissingSource) {
  TempDir dir;
  Result r = morvane::convert_path(Schema::compile(kUpperWords), (dir.path() / "absent").string());
  EXPECT_EQ(r.status, Status::failed);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].number, 53);
  EXPECT_EQ(r.diagnostics[0].file, (dir.path() / "absent").string());
  EXPECT_FALSE(fs::exists(dir.path() / "RESULT_FILES"));
}

// MyVersion's UTF-16 units are narrowed one by one. rfind with position 0 can match only at the
// start, so comparing it with 0 tests for a prefix.
TEST(ConvertTest, VersionIsTheEnginesVersion) {
  morvane::qocomp engine;
  std::string expected;
  for (char16_t c : engine.MyVersion()) expected += static_cast<char>(c);
  EXPECT_EQ(morvane::version(), expected);
  EXPECT_EQ(morvane::version().rfind("Morvane Version ", 0), 0u);
}

// A bound object that answers the method named at construction and keeps what it is given.
class Writer : public morvane::Dispatch {
 public:
  // Holds the one method name this writer answers to.
  explicit Writer(std::u16string method) : method_(std::move(method)) {}
  // Returns false for any other method name, so that call is not taken as handled. A matching call
  // appends its text to seen.
  bool invoke(std::u16string_view method, const std::u16string& text) override {
    if (method != method_) return false;
    seen += text;
    return true;
  }
  std::u16string seen;

 private:
  std::u16string method_;
};

// With no writer bound, the UTF-8 result is the plain text. GetResultText still gives the web
// form, which begins with two <br> tags and ends in a text where '<' is escaped as "&#60;" (7
// characters).
TEST(ResultTextUtf8Test, PlainTextBeforeAnyBinding) {
  morvane::qocomp engine;
  engine.Go(std::string("schema"), std::string(kCopy), "N", "N");
  engine.Go(std::string("t"), std::string("a<b"), "N", "N");
  EXPECT_EQ(engine.GetResultTextUtf8(), "a<b");
  // The original method keeps its web form until a console is bound.
  std::u16string web = engine.GetResultText();
  EXPECT_EQ(web.substr(web.size() - 7), u"a&#60;b");
  EXPECT_EQ(web.rfind(u"<br><br>", 0), 0u);
}

// Binding a writer that answers "Write" under "W" makes GetResultTextUtf8 return the same web
// form. In that form a CR LF precedes the escaped text.
TEST(ResultTextUtf8Test, WebFormOnlyWhenAWebWriterIsBound) {
  morvane::qocomp engine;
  engine.give_write_method(std::make_shared<Writer>(u"Write"), u"W");
  engine.Go(std::string("schema"), std::string(kCopy), "N", "N");
  engine.Go(std::string("t"), std::string("a<b"), "N", "N");
  std::string web = engine.GetResultTextUtf8();
  EXPECT_EQ(web.rfind("<br><br>", 0), 0u) << web;
  EXPECT_EQ(web.substr(web.size() - 9), "\r\na&#60;b") << web;
  // The byte-wise narrowing is exact here because the whole web form is ASCII.
  EXPECT_EQ(web, to_utf8_for_test(engine.GetResultText()));
  // Bound to a desktop console afterwards: plain again.
  engine.give_write_method(std::make_shared<Writer>(u"writes"), u"D");
  EXPECT_EQ(engine.GetResultTextUtf8(), "a<b");
}

}  // namespace
