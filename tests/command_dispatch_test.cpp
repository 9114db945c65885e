// Independent checks of the command dispatch of a fresh engine: which names
// are commands, by exact option names and by upper-cased keyword prefixes.
#include <gtest/gtest.h>

#include <memory>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "tests/support/scratch_folder.h"
#include "engine/program/variables.h"
#include "engine/compiler/commands.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

TEST(CommandDispatch, CommandDispatchByNameAndPrefix) {
  enum Outcome { kNotHandled, kHandled, kRaises };
  struct Case {
    const char16_t* name;
    const char16_t* parameter;
    Outcome outcome;
  } cases[] = {
      // Option names match exactly.
      {u"debug", u"0", kHandled},
      {u"debug ", u"", kNotHandled},
      {u"Debug", u"", kNotHandled},
      {u"save_file_mode", u"Y", kHandled},
      // A name that is no option but starts with a file keyword is that file
      // command: SAVE of `out` here, which the closed write gate skips.
      {u"Save_file_mode", u"x.txt", kHandled},
      {u"saveall", u"x.txt", kHandled},
      {u"mkdir", u"x", kHandled},
      // READ and FLEN of a missing file raise the file error.
      {u"reader", u"/nonexistent-dir-x/none.txt", kRaises},
      {u"READ$v", u"/nonexistent-dir-x/none.txt", kRaises},
      {u"flen$v", u"/nonexistent-dir-x/none.txt", kRaises},
      {u"FLE", u"", kNotHandled},
      {u"inc", u"", kNotHandled},
      // PUT$ by its first four characters, whatever their case; an empty value
      // parameter means token, which is empty on a fresh engine.
      {u"put$nosuch", u"1", kHandled},
      {u"Put$nosuch", u"", kHandled},
      {u"PUT", u"1", kNotHandled},
      // Stream keywords: five characters, "$" included where it is one of them.
      {u"ropen", u"/tmp/x", kHandled},  // no "$": nothing more happens
      {u"WOPENX", u"/tmp/x", kHandled},
      {u"OPEN", u"/tmp/x", kNotHandled},
      {u"OPENX", u"/tmp/x", kNotHandled},
      {u"OLEN", u"", kNotHandled},
      {u"olen$nosuch,len", u"", kHandled},
      {u"CLOS", u"", kNotHandled},
      {u"", u"", kNotHandled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.name));
    qocomp engine;
    auto console = std::make_shared<FakeConsole>();
    engine.give_write_method(console, u"D");
    EngineState& st = thread_engine_state();
    const bool save_before = st.conv.run.save_file_mode;
    try {
      bool handled = RunCommand(st, c.name, c.parameter, u"P");
      EXPECT_NE(c.outcome, kRaises) << "no error";
      EXPECT_EQ(handled, c.outcome == kHandled);
    } catch (const EngineError& e) {
      EXPECT_EQ(c.outcome, kRaises) << to_utf8(e.description());
    }
    if (Text(c.name) == u"Save_file_mode") {
      EXPECT_EQ(st.conv.run.save_file_mode, save_before);
    }
  }
}

// FLEN stores the length of a file in bytes into its variable, token by default.
TEST(CommandDispatch, FileLengthGoesToItsVariable) {
  qocomp engine;
  EngineState& st = thread_engine_state();
  test_support::ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string file = scratch.file("flen.txt");
  const char* path = file.c_str();
  FILE* f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  fputs("12345\r\n", f);
  fclose(f);
  EXPECT_TRUE(RunCommand(st, u"FLEN", u(path), u"P"));
  EXPECT_EQ(GetVariable(st, u"token"), u"7");
  EXPECT_TRUE(RunCommand(st, u"flen$len", u(path), u"P"));
  EXPECT_EQ(GetVariable(st, u"len"), u"7");
  EXPECT_TRUE(RunCommand(st, u"READ$body", u(path), u"P"));
  EXPECT_EQ(GetVariable(st, u"body"), u"12345\r\n");
  EXPECT_TRUE(RunCommand(st, u"READ", u(path), u"P"));
  EXPECT_EQ(GetVariable(st, u"in"), u"12345\r\n");
  EXPECT_EQ(GetVariable(st, u"pos"), u"1");
}

}  // namespace
}  // namespace morvane
