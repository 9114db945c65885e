/*
 * Tests the listing forms against exact expected text. A fake console gathers every "writes" call.
 * A fixture binds it in desktop mode and compiles test schemas on top of the bootstrap schema. The
 * cases cover record lines, event statements (plain, detailed and out of range), the whole
 * compiled schema, the queue, the nest and the current-values trace. Event numbers 1 and 2 belong
 * to the bootstrap schema, so a test schema's statements start at 3.
 */
#include "engine/model/listings.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/model/alphabet.h"
#include "engine/compiler/compiler.h"
#include "engine/model/schema_tables.h"

namespace morvane {
namespace {

// It answers only "writes"; any other method returns false, which makes output raise the no-method
// error.
struct Console : Dispatch {
  Text text;
  bool invoke(std::u16string_view method, const std::u16string& argument) override {
    if (method != u"writes") return false;
    text += argument;
    return true;
  }
};

struct Listing {
  EngineState st;
  std::shared_ptr<Console> console = std::make_shared<Console>();
  Listing() {
    InitSchemaTables(st);
    // The console is assigned directly, not through bind_console, so batched stays false and each
    // write reaches the console at once.
    st.host.output.desktop_mode = true;
    st.host.output.console = console;
  }
  // Compiles the bootstrap schema, then `schema`.
  void compile(const Text& schema) {
    // The bootstrap schema is compiled first; its statements (listed as events 1 and 2 under
    // "-schema") are what compile the second text.
    st.conv.current_text = BootstrapSchemaText(st);
    st.conv.position = 1;
    proc_Schema(st);
    st.conv.current_text = schema;
    st.conv.position = 1;
    st.host.control.text_terminated = false;
    proc_Schema(st);
    // The nest is put back at depth 1 and the console is emptied, so assertions see only what the
    // test itself writes.
    st.conv.nest.depth = 1;
    console->text.clear();
  }
};

// Qualifiers default to "p", the form record_text leaves out, so most cases name only the parts
// they show.
ActionRecord record(Text op, Text part1, Text part2, Text part3, Text part4, int32_t index, int32_t shift,
                    Text qual1 = u"p", Text qual4 = u"p") {
  ActionRecord r;
  r.op = op;
  r.part1 = part1;
  r.part2 = part2;
  r.part3 = part3;
  r.part4 = part4;
  r.state_index = index;
  r.state_shift = shift;
  r.qual1 = qual1;
  r.qual4 = qual4;
  return r;
}

// "main" is registered as state 7, so the indexed cases take their name from the table. The
// "whatever" in part1 is never shown, and index 99 lies beyond the state count.
TEST(Listings, RecordText) {
  struct Case {
    const char* name;
    ActionRecord r;
    bool ddebug;
    Text text;
  } cases[] = {
      {"action", record(u":", u"x", u"&", u"", u"", 0, 0), false, u"  :   x.&.."},
      {"quoted first part", record(u":", u"X", u"&", u"", u"", 0, 0, u"P"), false, u"  :   X/P.&.."},
      {"fourth part", record(u":", u"", u"p", u"=", u"t", 0, 0), false, u"  :   .p.=.t"},
      {"fourth part to evaluate", record(u":", u"", u"p", u"=", u"t", 0, 0, u"p", u"V"), false, u"  :   .p.=.t/V"},
      {"empty fourth part with a qualifier", record(u":", u"", u"p", u"n", u"", 0, 0, u"p", u"P"), false,
       u"  :   .p.n./P"},
      {"event", record(u"+", u"bot", u"s", u"", u"", 0, 0), false, u"  +   bot.s.."},
      {"state not indexed yet", record(u"=", u"inner", u"", u"", u"", 0, 1), false,
       u"  =   inner(not indexed yet) ...  state_shift=1"},
      {"indexed state", record(u"=", u"whatever", u"", u"", u"", 7, -1), false, u"  =   main...  state_shift=-1"},
      {"indexed state in detail", record(u"A", u"main", u"", u"", u"", 7, 2), true, u"  A   main(7)...  state_shift=2"},
      {"index beyond the table", record(u"A", u"x", u"", u"", u"", 99, 2), false,
       u"  A   (exception: state index99 is greater than indexed states number.)...  state_shift=2"},
      {"the shift is shown for state operations only", record(u">", u"x", u"", u"", u"", 0, 3), false, u"  >   x..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState st;
    InitSchemaTables(st);
    RegisterState(st, u"main");
    st.host.control.ddebug = c.ddebug;
    EXPECT_EQ(record_text(st, c.r), c.text);
  }
}

// Once "~" is the escape, a "~" record shows its shift and "=" is listed as a plain action.
TEST(Listings, RecordTextFollowsTheCurrentStateEscape) {
  EngineState st;
  InitSchemaTables(st);
  SetAlphabetEntry(st, u"SALPH_StateEsc", u"~");
  EXPECT_EQ(record_text(st, record(u"~", u"-", u"", u"", u"", 1, 0)), u"  ~   -...  state_shift=0");
  EXPECT_EQ(record_text(st, record(u"=", u"-", u"", u"", u"", 1, 0)), u"  =   -...");
}

// ">inner" appears as an "=" record with shift 1. A leading control character in a pattern is
// shown as three digits, as in "\009". The CR LF inside a quoted action is escaped, and event 4,
// which has no action, ends its scope line with a blank.
TEST(Listings, ListEvent) {
  Listing l;
  l.compile(u"main,body\r\n  x.w \"X\" >inner\r\n  .9\r\n  \"$v\" :\"a\r\nb\"\r\ninner\r\n  e");
  list_event(l.st, 3);
  list_event(l.st, 4);
  list_event(l.st, 5);
  EXPECT_EQ(l.console->text,
            u"\r\nEVENT-STATEMENT 3\r\n"
            u"     nest  main      body      \r\n"
            u"  pattern  x.w\r\n"
            u"    scope  u\r\n"
            u"    queue    :   X/P.&..\r\n"
            u"  =   inner...  state_shift=1\r\n"
            u" \r\n"
            u"\r\nEVENT-STATEMENT 4\r\n"
            u"     nest  main      body      \r\n"
            u"  pattern  \\009.s\r\n"
            u"    scope  u \r\n"
            u"\r\nEVENT-STATEMENT 5\r\n"
            u"     nest  main      body      \r\n"
            u"  pattern  \\$v .s/V\r\n"
            u"    scope  u\r\n"
            u"    queue    :   a\\r\\nb/P.&..\r\n"
            u" \r\n");
}

// Detailed debug prefixes each nest name with its index and shows the first and last action
// numbers, here both 4.
TEST(Listings, ListEventInDetail) {
  Listing l;
  l.compile(u"main\r\n  x :a");
  l.st.host.control.ddebug = true;
  list_event(l.st, 3);
  EXPECT_EQ(l.console->text,
            u"\r\nEVENT-STATEMENT 3\r\n"
            u"     nest  7:main      \r\n"
            u"  pattern  x.s\r\n"
            u"    scope  u\r\n"
            u"    queue   :4::::4:  :   a.&..\r\n"
            u" \r\n");
}

// Only three statements exist, so asking for 4 raises before any output.
TEST(Listings, ListEventBeyondTheStatements) {
  Listing l;
  l.compile(u"main\r\n  x");
  try {
    list_event(l.st, 4);
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), kEngineError);
    EXPECT_EQ(e.description(), u"Event number is greated than events' quantity.");
  }
  EXPECT_EQ(l.console->text, u"");
}

// print_block adds a line break before a caption that itself starts with CRLF, which gives two
// breaks ahead of "COMPILED SCHEMA:".
TEST(Listings, CompiledSchemaWithoutEventsHasOnlyTheCaptions) {
  Listing l;
  list_compiled_schema(l.st);
  EXPECT_EQ(l.console->text, u"\r\n\r\nCOMPILED SCHEMA:\r\n\r\nCOMPILED SCHEMA END\r\n");
}

TEST(Listings, CompiledSchemaListsEveryStatement) {
  Listing l;
  l.compile(u"m\r\n  x");
  list_compiled_schema(l.st);
  EXPECT_EQ(l.console->text,
            u"\r\n\r\nCOMPILED SCHEMA:\r\n"
            u"\r\nEVENT-STATEMENT 1\r\n"
            u"     nest  -schema      \r\n"
            u"  pattern  \\\\.s\r\n"
            u"    scope  l\r\n"
            u"    queue    :   .compile_schema..\r\n"
            u" \r\n"
            u"\r\nEVENT-STATEMENT 2\r\n"
            u"     nest  -schema      \r\n"
            u"  pattern  .a\r\n"
            u"    scope  u \r\n"
            u"\r\nEVENT-STATEMENT 3\r\n"
            u"     nest  m      \r\n"
            u"  pattern  x.s\r\n"
            u"    scope  u \r\n"
            u"\r\nCOMPILED SCHEMA END\r\n");
}

// The slots are resized to 4 so that indexes 1 to 3 exist. Detailed debug numbers each line and
// shows the resolved state index "(1)".
TEST(Listings, QueueListing) {
  EngineState st;
  InitSchemaTables(st);
  EXPECT_EQ(queue_listing(st), u"");
  st.conv.queue.slots.resize(4);
  st.conv.queue.slots[1] = record(u"+", u"a", u"s", u"", u"", 0, 0);
  st.conv.queue.slots[2] = record(u":", u"b", u"&", u"", u"", 0, 0);
  st.conv.queue.slots[3] = record(u"=", u"-", u"", u"", u"", 1, -1);
  st.conv.queue.count = 3;
  EXPECT_EQ(queue_listing(st), u"  +   a.s..\r\n  :   b.&..\r\n  =   -...  state_shift=-1\r\n");
  st.host.control.ddebug = true;
  EXPECT_EQ(queue_listing(st), u"1/   +   a.s..\r\n2/   :   b.&..\r\n3/   =   -(1)...  state_shift=-1\r\n");
}

TEST(Listings, NestText) {
  EngineState st;
  InitSchemaTables(st);
  RegisterState(st, u"main");
  st.conv.nest.slots[1] = kStateRoot;
  st.conv.nest.slots[2] = kStateSchema;
  st.conv.nest.slots[3] = 7;
  st.conv.nest.depth = 3;
  // Each level gives its state name and a blank; at depth 1 only the outermost level is listed.
  EXPECT_EQ(nest_text(st), u"-r -schema main ");
  st.conv.nest.depth = 1;
  EXPECT_EQ(nest_text(st), u"-r ");
}

TEST(Listings, CurrentValues) {
  Listing l;
  l.st.conv.nest.depth = 1;
  l.st.conv.token.token = CRLF;
  l.st.conv.token.type = u"s";
  list_current_values(l.st);
  // At depth 1 the trace prefix is "\t\t\t. " plus two blanks. Each call starts on a new line, and
  // the CRLF token is shown as "\l".
  EXPECT_EQ(l.console->text,
            u"\r\n\t\t\t.   \r\n\t\t\t.   Current Values for ... "
            u"\r\n\t\t\t.   TOKEN:\\l"
            u"\r\n\t\t\t.   TYPE :s");
}

}  // namespace
}  // namespace morvane
