/*
 * Drives a Disk_variables object against real files in a temporary folder: each test opens named
 * variables on files with a mode letter, then reads or writes bytes through names of the form
 * "name,position,length" and checks both the returned text and the file's bytes. The fixture
 * resets the thread's engine state and binds a collecting console so that close messages can be
 * checked. Each test also gets its own folder and a fresh Disk_variables. Positions in names are
 * 1-based, slots are numbered from 1, and an index of 0 means no such variable.
 */
#include "morvane/disk_variables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/program/variables.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Collects the argument of every "writes" call so that tests can compare console output; any other
// method is declined by returning false.
struct Console : Dispatch {
  Text text;
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"writes") return false;
    text += argument;
    return true;
  }
};

/// A fresh engine state with its variables, a bound console and a temporary folder.
class DiskVariablesTest : public ::testing::Test {
 protected:
  // Desktop mode with this console bound sends close messages into console_->text. mkdtemp fills
  // the XXXXXX in place, so the template string itself becomes the folder path.
  void SetUp() override {
    EngineState& st = reset_thread_engine_state();
    InitVariables(st);
    console_ = std::make_shared<Console>();
    st.host.output.desktop_mode = true;
    st.host.output.console = console_;
    std::string tmpl = (fs::temp_directory_path() / "morvane-dv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  // dv_ is reset first so its files are closed before the folder holding them is removed; the
  // error code keeps a failed removal from throwing.
  void TearDown() override {
    dv_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Text at(const std::string& rel) const { return u(root_ + "/" + rel); }
  void put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs f and returns the description of the EngineError it throws, checking that its number is
  // kTextError; when nothing is thrown, the marker text makes the comparison fail visibly.
  Text error_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), kTextError);
      return e.description();
    }
    return u"(no error)";
  }
  std::string root_;
  std::shared_ptr<Console> console_;
  std::unique_ptr<Disk_variables> dv_ = std::make_unique<Disk_variables>();
};

TEST_F(DiskVariablesTest, ReadsBytesAtPositions) {
  put("f", "abcdefg");  // 7 bytes
  dv_->OpenVariable(u"dv", at("f"), u"R");
  // The position in a name may be a schema variable: p holds 4, so "dv,p,1" reads "d".
  SetVariable(thread_engine_state(), u"p", u"4");
  // Cases run in order and share the read position: after "dv,1,5" reads bytes 1 to 5, a bare "dv"
  // reads byte 6 ("f"), and "dv,,2" with an empty position continues at byte 7, cut to the one
  // byte left.
  struct Case {
    const char16_t* full;
    const char16_t* out;
  } cases[] = {
      {u"dv,5,10", u"efg"},                                     // cut at the end of the file
      {u"dv,8", u""},                                           // beyond the end
      {u"dv,1,5", u"abcde"}, {u"dv", u"f"},                     // the next byte after the last read
      {u"dv,,2", u"g"},      {u"dv", u""},  {u"dv,p,1", u"d"},  // a position held by a schema variable
      {u"dv,7,0", u"g"},                                        // a length below 1 reads one byte
      {u"nosuch,1,3", u""},                                     // no such variable: no error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.full));
    EXPECT_EQ(dv_->GetVar(c.full), c.out);
  }
}

TEST_F(DiskVariablesTest, WritesBytesAndCutsTheValue) {
  put("f", "1234567");
  dv_->OpenVariable(u"dv", at("f"), u"O");
  Text value = u"abcdef";
  // Writing at position 3 with length 2 cuts the caller's value to "ab" in place and overwrites
  // bytes 3 and 4 of "1234567".
  dv_->PutVar(u"dv,3,2", value);
  EXPECT_EQ(value, u"ab");
  EXPECT_EQ(get("f"), "12ab567");
  Text more = u"XY";
  dv_->PutVar(u"dv", more);  // at the current position, after the last write
  EXPECT_EQ(get("f"), "12abXY7");
  // A variable opened with O can also be read back.
  EXPECT_EQ(dv_->GetVar(u"dv,1,3"), u"12a");
  Text unknown = u"zzz";
  dv_->PutVar(u"nosuch", unknown);  // nothing, no error
  EXPECT_EQ(unknown, u"zzz");
}

TEST_F(DiskVariablesTest, ModesOfOpening) {
  put("r", "keep");
  put("w", "old content");
  put("o", "old");
  dv_->OpenVariable(u"r", at("r"), u"R");
  dv_->OpenVariable(u"w", at("w"), u"W");
  dv_->OpenVariable(u"o", at("o"), u"O");
  dv_->OpenVariable(u"p", at("p"), u"P");
  EXPECT_EQ(get("w"), "");                 // W empties
  EXPECT_EQ(get("o"), "old");              // O keeps
  EXPECT_FALSE(fs::exists(root_ + "/p"));  // P opens nothing
  // Writes to an R variable and to a P variable are ignored silently; no file is changed or
  // created.
  for (const char16_t* name : {u"r", u"p"}) {
    Text v = u"x";
    dv_->PutVar(name, v);  // dropped, no message
  }
  EXPECT_EQ(get("r"), "keep");
  EXPECT_FALSE(fs::exists(root_ + "/p"));
  Text v = u"new";
  dv_->PutVar(u"w", v);
  EXPECT_EQ(get("w"), "new");
  // W creates the file when it is missing.
  dv_->OpenVariable(u"created", at("fresh"), u"W");
  EXPECT_TRUE(fs::exists(root_ + "/fresh"));
  EXPECT_EQ(dv_->GetVar(u"o,1,3"), u"old");
}

TEST_F(DiskVariablesTest, SlotsAreKeptAndReused) {
  put("a", "A");
  put("b", "B");
  dv_->OpenVariable(u"dv", at("a"), u"R");
  // The first variable opened takes slot 1.
  int32_t first = dv_->GetIndexNotCreate(u"dv");
  EXPECT_EQ(first, 1);
  dv_->OpenVariable(u"dv", at("b"), u"R");  // closes the first file, same slot
  EXPECT_EQ(dv_->GetIndexNotCreate(u"dv"), first);
  EXPECT_EQ(dv_->GetVar(u"dv,1"), u"B");
  dv_->OpenVariable(u"other", at("a"), u"R");
  EXPECT_EQ(dv_->GetIndexNotCreate(u"other"), 2);
  dv_->CloseVariable(u"dv");
  EXPECT_EQ(dv_->GetIndexNotCreate(u"dv"), 0);
  dv_->OpenVariable(u"renamed", at("a"), u"R");  // takes the freed slot
  EXPECT_EQ(dv_->GetIndexNotCreate(u"renamed"), first);
  // GetIndexMayCreate makes a slot for a new name and returns the same one on a second call.
  EXPECT_EQ(dv_->GetIndexMayCreate(u"third"), 3);
  EXPECT_EQ(dv_->GetIndexMayCreate(u"third"), 3);
  // Names are exact and case-sensitive; the padded form names the same slot.
  EXPECT_EQ(dv_->GetIndexNotCreate(u"Renamed"), 0);
  EXPECT_EQ(dv_->GetIndexNotCreate(u"renamed                          "), first);
}

TEST_F(DiskVariablesTest, NamesResolveTheIndexCharacter) {
  put("f", "xyz");
  SetVariable(thread_engine_state(), u"i", u"5");
  // The variable mark in the name is replaced by the value of i, so the variable is stored as
  // "line5" and either spelling finds it.
  dv_->OpenVariable(u"line$i", at("f"), u"R");
  EXPECT_EQ(dv_->GetIndexNotCreate(u"line5"), 1);
  EXPECT_EQ(dv_->GetVar(u"line5,2,1"), u"y");
  EXPECT_EQ(dv_->GetVar(u"line$i,3,1"), u"z");
}

TEST_F(DiskVariablesTest, OpenFileLen) {
  EngineState& st = thread_engine_state();
  put("f", "12345");
  dv_->OpenVariable(u"dv", at("f"), u"R");
  // The argument is "variable,target": the file length goes into the schema variable len, and an
  // unknown disk variable gives 0.
  dv_->OpenFileLen(u"dv,len");
  EXPECT_EQ(GetVariable(st, u"len"), u"5");
  dv_->OpenFileLen(u"nosuch,len");
  EXPECT_EQ(GetVariable(st, u"len"), u"0");
}

TEST_F(DiskVariablesTest, ErrorTexts) {
  put("f", "abc");
  struct Case {
    const char* name;
    std::function<void()> call;
    Text message;
  } cases[] = {
      {"close unknown", [&] { dv_->CloseVariable(u"nosuch"); },
       u"2048 Cannot close disk-variable nosuch\r\n because it does not exist.\r\nWhen closing disk-variable nosuch"},
      {"open missing file", [&] { dv_->OpenVariable(u"m", at("missing"), u"R"); },
       u"53 File not found\r\nWhen opening disk-variable m on file \r\n" + at("missing")},
      {"open in a missing folder", [&] { dv_->OpenVariable(u"m", at("no/x"), u"W"); },
       u"76 Path not found\r\nWhen opening disk-variable m on file \r\n" + at("no/x")},
      {"bad position", [&] { dv_->GetVar(u"dv,1x"); },
       u"2048 13 Type mismatch\r\nWhen parsing disk-variable name: \r\ndv,1x\r\nWhen reading disk-variable dv,1x"},
  };
  // Each expected message starts with an error number and text, then adds "When ..." context lines
  // joined by CR LF.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.call), c.message);
  }
  // A failed open leaves no variable behind.
  EXPECT_EQ(dv_->GetIndexNotCreate(u"m"), 0);
  // A variable opened with W cannot be read: GetVar raises error 54 instead of returning text.
  dv_->OpenVariable(u"w", at("w"), u"W");
  EXPECT_EQ(error_of([&] { dv_->GetVar(u"w"); }), u"54 Bad file mode\r\nWhen reading disk-variable w");
}

TEST_F(DiskVariablesTest, CloseAllWritesOneLinePerVariable) {
  put("f", "abc");
  dv_->OpenVariable(u"dv", at("f"), u"R");
  dv_->OpenVariable(u"gone", at("f"), u"R");
  dv_->CloseVariable(u"gone");
  // Clearing drops earlier output so only what CloseAllVariables writes is compared; the already
  // closed "gone" gets no line, and "dv" is reported with its name padded by blanks.
  console_->text.clear();
  dv_->CloseAllVariables();
  EXPECT_EQ(console_->text, u"\r\nClosing file " + at("f") + u" for variable \"dv                              \"\r\n");
  EXPECT_EQ(dv_->GetIndexNotCreate(u"dv"), 0);
  // After closing all, the old name reads as empty text, like any unknown variable.
  EXPECT_EQ(dv_->GetVar(u"dv"), u"");
}

TEST_F(DiskVariablesTest, CloseAllClosesEvenWhenTheConsoleFails) {
  struct Broken : Dispatch {
    bool invoke(std::u16string_view, const std::u16string&) override { return false; }
  };
  put("f", "abc");
  dv_->OpenVariable(u"a", at("f"), u"R");
  dv_->OpenVariable(u"b", at("f"), u"R");
  // Broken declines every call, so each console write fails; both slots must still be freed.
  thread_engine_state().host.output.console = std::make_shared<Broken>();
  dv_->CloseAllVariables();
  EXPECT_EQ(dv_->GetIndexNotCreate(u"a"), 0);
  EXPECT_EQ(dv_->GetIndexNotCreate(u"b"), 0);
}

TEST_F(DiskVariablesTest, BinaryBytesRoundTripThroughTheCodec) {
  std::string bytes = "\x00\xFF\xC3\xA9\x80z";
  // The explicit length of 6 keeps the leading zero byte, where the constructor from a plain C
  // string stops.
  bytes = std::string("\x00\xFF\xC3\xA9\x80z", 6);
  put("bin", bytes);
  // Each codec must carry every byte value through a read and a write unchanged; "in" and "out"
  // are reopened on each pass, and "out" is closed before the copy is read back.
  for (Codec codec : {Codec::utf8, Codec::latin1}) {
    SCOPED_TRACE(static_cast<int>(codec));
    thread_engine_state().host.codec = codec;
    dv_->OpenVariable(u"in", at("bin"), u"R");
    dv_->OpenVariable(u"out", at("copy"), u"W");
    Text all = dv_->GetVar(u"in,1,100");
    dv_->PutVar(u"out", all);
    dv_->CloseVariable(u"out");
    EXPECT_EQ(get("copy"), bytes);
  }
  // Under latin1, byte 2 of the file reads as the single character 0xFF.
  thread_engine_state().host.codec = Codec::latin1;
  EXPECT_EQ(dv_->GetVar(u"in,2,1"), Text(1, 0xFF));
}

}  // namespace
}  // namespace morvane
