// Runs of emitting tokens must leave exactly what the token-by-token plain
// steps leave: the two dialogs below go in lockstep over generated schemas,
// options and texts, and after every plain stretch and every general step the
// token record, the position, the result, the counters, the gate ticks, the
// console and the nest must be the same.
#include "engine/runtime/token_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/model/engine_state.h"
#include "engine/program/variables.h"
#include "engine/runtime/direct_actions.h"
#include "engine/runtime/plain_steps.h"
#include "engine/runtime/queue_processor.h"
#include "engine/runtime/recognition.h"
#include "engine/runtime/tokenizer.h"
#include "tests/support/reference_runtime.h"

namespace morvane {
namespace {

using reference::Bench;
using Gen = reference::Random;

ActionRecord emit(const Text& text = Text()) {
  // ":&" of the token (no text), or of a fixed text.
  return reference::record(u":", text, u"&", text.empty() ? u"p" : u"P");
}

// Mostly statements that only emit (the token, a text, both, nothing), and
// now and then one that must go another way: a nest move, a counter, an
// evaluated operand, a pending prefix.
// With `moving`, only emits and nest moves, which runs take.
ActionRecord random_action(Gen& g, Bench& b, bool moving) {
  switch (moving ? g.one(std::vector<int>{0, 5, 8, 8, 8}) : g.pick(24)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: return emit();
    case 5:
    case 6: return emit(g.one(std::vector<Text>{u"<", u"\r\n", u"xyz"}));
    case 7: return reference::record(u":", Text(), u"n");
    case 8:
    case 12:
    case 13: {
      // A nest move: into B or C, on top or in place; back out; or to a
      // fixed depth. Runs take them and look the next nest's view up.
      const Text to = g.one(std::vector<Text>{u"B", u"C"});
      ActionRecord r = reference::record(u"=", to);
      r.state_index = b.state(to);
      // Moves up by more than one, or up without naming a state, uncover
      // slots above the depth, which keep the states they had.
      switch (g.pick(6)) {
        case 0: r.state_shift = 0; break;
        case 1: r.state_shift = 1; break;
        case 2: r.state_shift = 2; break;
        case 3:
          r.state_index = kStateAny;
          r.state_shift = g.chance(70) ? -1 : 1;
          break;
        default:
          r.op = kAbsoluteStateOp;
          r.state_shift = 1 + g.pick(3);
          break;
      }
      return r;
    }
    case 9: {
      ActionRecord r = reference::record(u":", Text(), u"p");
      r.part3 = u"+n";
      r.part4 = u"1";
      return r;
    }
    case 10: return reference::record(u":", u"\\$n", u"&", u"V");
    case 11: return reference::record(u":", Text(), u"i");
    default: return emit();
  }
}

void build(Gen& g, Bench& b) {
  reference::random_options(g, b.st.schema.edit_options());
  // Case folding stays off in most cases, so that runs are taken.
  if (g.chance(70)) {
    EngineOptions& o = b.st.schema.edit_options();
    o.tz_word_case = o.tz_separator_case = o.tz_keyword_case = o.tz_id_case = u"";
  }
  b.st.schema.edit_options().each_char_is_separator = false;
  // Emits echoed to the console take the general way.
  b.st.schema.edit_options().output_text_to_console = g.chance(20);
  // A traced program takes counters the general way too.
  b.st.host.control.pdebug = g.chance(10);
  // ":" and "\r" are also the first characters of longer separators.
  const std::vector<Text> patterns = {u";", u"=", u"ab", u"", u"if", u"x", u"AB", u"12", u"::", u"\r\n", u":", u"\r"};
  const std::vector<Text> types = {u"s", u"s", u"s", u"w", u"w", u"k", u"k", u"id", u"n", u"a", u"s", u"s"};
  const std::vector<Text> states = {u"-", u"-r", u"B", u"C"};
  const bool moving = g.chance(50);
  const int statements = 1 + g.pick(14);
  for (int i = 0; i < statements; ++i) {
    std::vector<Text> nest;
    for (int j = g.pick(2); j >= 0; --j) nest.push_back(g.one(states));
    std::vector<ActionRecord> actions;
    for (int k = g.pick(4); k > 0; --k) actions.push_back(random_action(g, b, moving));
    Text type = g.one(types);
    Text pattern = g.one(patterns);
    if (type == u"s" && pattern.empty()) pattern = u";";
    b.statement(nest, pattern, type, u"u", true, actions);
  }
  // Words mark the nest they were read in, so that a run that went on in the
  // view of another nest shows in the result.
  for (const Text below : {u"B", u"C"})
    for (const Text top : {u"B", u"C"})
      if (g.chance(40)) b.statement({below, top}, Text(), u"w", u"u", true, {emit(below + top), emit()});
  for (const Text state : {u"B", u"C"})
    if (g.chance(70)) b.statement({state}, Text(), u"w", u"u", true, {emit(state), emit()});
  // Catch-alls after them, so that most tokens are recognised.
  const std::vector<std::vector<ActionRecord>> plain = {{}, {emit()}, {emit(), emit(u"|")}};
  b.statement({u"-"}, Text(), u"w", u"u", true, g.one(plain));
  b.statement({u"-"}, Text(), u"id", u"u", true, g.one(plain));
  for (const Text sep : {u";", u"=", u"::", u"-"}) b.statement({u"-"}, sep, u"s", u"u", true, g.one(plain));
  Text text;
  const std::vector<Text> pieces = {u"ab",    u" ",  u";",  u"=",     u"x",  u"\r\n",          u"if",  u"AB", u"12",
                                    u"\"q\"", u"::", u"\t", u"word_", u"Ab", u"\u00e9t\u00e9", u"a-b", u"IF", u":",
                                    u"\r"};
  for (int k = 20 + g.pick(400); k > 0; --k) text += g.one(pieces);
  b.text(text);
  // Half the cases write the result out in small pieces, so that a run meets
  // the end of the result's room again and again.
  if (g.chance(50)) {
    b.st.conv.spill.spill_from = 0;
    b.st.conv.spill.piece = static_cast<size_t>(1 + g.pick(9));
    b.st.conv.spill.begin(b.st.conv.result, text.size());
  }
}

// The user variables, each with how often it was written: counts taken many
// at once must leave what counting one by one leaves.
Text variables(const EngineState& st) {
  const VariableStore& vs = st.conv.vars;
  Text all;
  for (size_t k = kPredefinedVariables + 1; k < vs.values.size() && k < vs.write_counts.size(); ++k)
    all += vs.values[k] + u"#" + num(static_cast<long long>(vs.write_counts[k])) + u" ";
  return all;
}

struct Seen {
  Text token, type, separator, result, console, nest, variables;
  int32_t start, eot_count, position, dialogs, max_queue, queue;
  uint32_t ticks, host_turns;
  bool type_pending;
};

// `whole`: the result read back whole (which ends writing it out); else the
// units written out so far and the ones held.
Seen seen(Bench& b, bool whole) {
  EngineState& st = b.st;
  const TokenRecord& t = st.conv.token;
  Text nest;
  for (int32_t level = 1; level <= st.conv.nest.depth; ++level) nest += num(st.conv.nest.at(level)) + u" ";
  return Seen{t.token,
              t.type_pending ? Text() : t.type,
              t.separator,
              whole ? st.conv.spill.whole(st.conv.result)
                    : num(static_cast<long long>(st.conv.spill.spilled())) + u"+" + st.conv.result,
              b.console->all,
              nest,
              variables(st),
              t.start,
              t.eot_count,
              st.conv.position,
              st.conv.counters.dialog_number,
              st.conv.counters.max_queue,
              st.conv.queue.count,
              st.conv.actions.gate_ticks,
              st.host.control.host_turns,
              t.type_pending};
}

void expect_same(const Seen& got, const Seen& want, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(to_utf8(got.token), to_utf8(want.token));
  EXPECT_EQ(to_utf8(got.type), to_utf8(want.type));
  EXPECT_EQ(to_utf8(got.separator), to_utf8(want.separator));
  EXPECT_EQ(to_utf8(got.result), to_utf8(want.result));
  EXPECT_EQ(to_utf8(got.console), to_utf8(want.console));
  EXPECT_EQ(to_utf8(got.nest), to_utf8(want.nest));
  EXPECT_EQ(to_utf8(got.variables), to_utf8(want.variables));
  EXPECT_EQ(got.start, want.start);
  EXPECT_EQ(got.eot_count, want.eot_count);
  EXPECT_EQ(got.position, want.position);
  EXPECT_EQ(got.dialogs, want.dialogs);
  EXPECT_EQ(got.max_queue, want.max_queue);
  EXPECT_EQ(got.queue, want.queue);
  EXPECT_EQ(got.ticks, want.ticks);
  EXPECT_EQ(got.host_turns, want.host_turns);  // the full step gates passed
  EXPECT_EQ(got.type_pending, want.type_pending);
}

// The dialog's loop, taken a stretch at a time in both benches together.
void lockstep(Bench& runs, Bench& one_by_one, uint32_t seed) {
  one_by_one.st.host.control.token_runs = false;
  const Text no_terminator;
  DialogStep a = DialogStep::run_queue, b = DialogStep::run_queue;
  for (int stretch = 0; stretch < 100000; ++stretch) {
    const std::string where = "seed " + std::to_string(seed) + ", stretch " + std::to_string(stretch);
    if (a == DialogStep::run_queue && runs.st.conv.queue.count > 0) proc_Queue(runs.st);
    if (b == DialogStep::run_queue && one_by_one.st.conv.queue.count > 0) proc_Queue(one_by_one.st);
    a = plain_steps(runs.st);
    b = plain_steps(one_by_one.st);
    ASSERT_EQ(a, b) << where;
    // Whole results are compared only at the end: reading one takes it back.
    Seen x = seen(runs, false), y = seen(one_by_one, false);
    expect_same(x, y, where);
    if (::testing::Test::HasFailure() || a == DialogStep::ended) return;
    if (a == DialogStep::run_queue) continue;
    FindToken(runs.st, no_terminator, false);
    FindToken(one_by_one.st, no_terminator, false);
    a = dialog_instruction(runs.st);
    b = dialog_instruction(one_by_one.st);
    ASSERT_EQ(a, b) << where;
    if (a == DialogStep::ended) break;
  }
  expect_same(seen(runs, true), seen(one_by_one, true), "seed " + std::to_string(seed) + ", end");
}

TEST(TokenRunTest, RunsLeaveWhatTheTokenByTokenStepsLeave) {
  int cases = 300;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  uint64_t taken = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    Gen g1(static_cast<uint32_t>(seed)), g2(static_cast<uint32_t>(seed));
    Bench runs, one_by_one;
    build(g1, runs);
    build(g2, one_by_one);
    lockstep(runs, one_by_one, static_cast<uint32_t>(seed));
    if (HasFailure()) return;
    EXPECT_EQ(one_by_one.st.schema.indexes.run_tokens, 0u);
    taken += runs.st.schema.indexes.run_tokens;
  }
  // The generated cases take many tokens in runs, not only one by one.
  EXPECT_GT(taken, static_cast<uint64_t>(cases) * 20);
}

ActionRecord count(const Text& name, char16_t digit = u'1') {
  ActionRecord r = reference::record(u":", Text(), u"p");
  r.part3 = u"+" + name;
  r.part4 = Text(1, digit);
  return r;
}

// Schemas whose words and separators are mostly only counted, answered by
// statements that do nothing or (a third of them) copied as they stand, so
// that runs take them many at once; now and then something that must be read
// one by one: a separator that emits text, a longer separator, a string, a
// word from U+0080 on, a word or a keyword with a statement of its own,
// numbers told apart, counters near ten digits.
void build_counting(Gen& g, Bench& b) {
  EngineOptions& o = b.st.schema.edit_options();
  o.tz_word_case = o.tz_separator_case = o.tz_keyword_case = o.tz_id_case = u"";
  o.each_char_is_separator = false;
  o.output_text_to_console = false;
  o.native_separators = g.chance(85);
  o.recognize_strings = g.chance(30);
  o.recognize_numbers = g.chance(10);
  o.separator_case_sensitive = g.chance(50);
  b.st.host.control.pdebug = g.chance(5);
  const std::vector<Text> names = {u"w", u"w", u"l", u"s"};
  const std::vector<char16_t> digits = {u'1', u'1', u'1', u'0', u'7', u'9'};
  // A third of the schemas copy their tokens as they stand instead (the
  // word's statement and most separators' emit the token).
  const bool copying = g.chance(33);
  const auto some_count = [&] {
    if (copying && g.chance(80)) return emit();
    return count(g.one(names), g.one(digits));
  };
  if (g.chance(15)) b.statement({u"-r"}, u"if", u"w", u"u", true, {some_count()});
  if (g.chance(copying ? 40 : 10)) b.statement({u"-r"}, u"IF", u"k", u"u", true, {emit(u"<IF>")});
  // Copying schemas' keywords emit fixed texts, themselves or nothing in
  // place of the keyword (a stretch takes them when they pass the word's
  // gates), or more.
  if (copying && g.chance(60)) {
    const std::vector<std::vector<ActionRecord>> keyword_actions = {
        {emit(u"DO")}, {emit()}, {}, {emit(u"(")}, {emit(u"<"), emit(), emit(u">")}};
    b.statement({u"-r"}, u"do", u"k", u"u", true, g.one(keyword_actions));
  }
  if (g.chance(20)) o.keyword_case_sensitive = false;
  switch (copying ? 1 : g.pick(10)) {
    case 0: b.statement({u"-r"}, Text(), u"w", u"u", true, {}); break;
    case 1: b.statement({u"-r"}, Text(), u"w", u"u", true, {emit()}); break;
    case 2: b.statement({u"-r"}, Text(), u"w", u"u", true, {some_count(), some_count()}); break;
    default: b.statement({u"-r"}, Text(), u"w", u"u", true, {some_count()}); break;
  }
  b.statement({u"-r"}, Text(), u"id", u"u", true, {some_count()});
  b.statement({u"-r"}, Text(), u"n", u"u", true, {});
  std::vector<std::pair<Text, std::vector<ActionRecord>>> separators = {
      {u";", {some_count()}},  {u"\n", {some_count()}}, {u",", {}}, {u".", {some_count()}}, {u"=", {emit()}},
      {u"::", {some_count()}}, {u":", {some_count()}}};
  // Copying schemas replace some separators with fixed texts, the separator
  // itself among them, or drop them: a stretch copies what they emit.
  if (copying) {
    separators.push_back({u"<", {emit(u"&lt;")}});
    separators.push_back({u"&", {emit(u"&"), emit(), emit(u"amp;")}});
    separators.push_back({u"~", {}});
    separators.push_back({u"%", {emit(Text(g.chance(50) ? 300 : 200, u'%'))}});
  }
  for (auto& [pattern, actions] : separators)
    if (g.chance(85)) b.statement({u"-r"}, pattern, u"s", u"u", true, actions);
  Text text;
  const std::vector<Text> pieces = {
      u"ab",     u" ",   u" ",     u"word_", u"x",  u"\t", u"\r\n", u";",  u",",  u".",       u"=",
      u":",      u"::",  u"\"q\"", u"if",    u"IF", u"12", u"\n",   u"\n", u"  ", u"Ab",      u"\u00e9t\u00e9",
      u"\u0120", u"a;b", u"<",     u"&",     u"~",  u"%",  u"do",   u"do", u"Do", u"IF\u00e9"};
  for (int k = 40 + g.pick(3000); k > 0; --k) {
    if (g.chance(2)) {
      // A long word, sometimes longer than a stretch.
      text += Text(static_cast<size_t>(1 + g.pick(g.chance(20) ? 5000 : 90)), u'q');
      continue;
    }
    text += g.one(pieces);
    // Now and then a word longer than a plain scan reads: the general
    // tokenizer takes it, yielding to the host on the way.
    if (g.chance(1) && g.chance(10)) text += Text(70000, u'y');
  }
  b.text(text);
  // Copying schemas write the result out in pieces now and then, so that a
  // stretch meets the end of the result's room.
  if (copying && g.chance(50)) {
    b.st.conv.spill.spill_from = 0;
    b.st.conv.spill.piece = static_cast<size_t>(20 + g.pick(400));
    // Now and then each piece is written on a second thread.
    if (g.chance(25)) b.st.conv.spill.write_behind_from = 1;
    b.st.conv.spill.begin(b.st.conv.result, text.size());
  }
  // Counters close to ten digits, where counting in place ends.
  if (g.chance(30)) SetVariable(b.st, u"w", num(999990000 + g.pick(9990)));
  if (g.chance(10)) SetVariable(b.st, u"l", u"999999990");
}

TEST(TokenRunTest, TokensCountedOrCopiedManyAtOnceAreTakenAsOneByOne) {
  int cases = 300;
  if (const char* env = std::getenv("MORVANE_AGREEMENT_CASES")) cases = std::atoi(env);
  uint64_t taken = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    Gen g1(static_cast<uint32_t>(seed) + 7000), g2(static_cast<uint32_t>(seed) + 7000);
    Bench runs, one_by_one;
    build_counting(g1, runs);
    build_counting(g2, one_by_one);
    lockstep(runs, one_by_one, static_cast<uint32_t>(seed));
    if (HasFailure()) return;
    taken += runs.st.schema.indexes.run_tokens;
  }
  EXPECT_GT(taken, static_cast<uint64_t>(cases) * 200);
}

// The dialog's loop over the whole text.
void convert(Bench& b) {
  const Text no_terminator;
  for (DialogStep step = DialogStep::run_queue; step != DialogStep::ended;) {
    step = plain_steps(b.st);
    if (step == DialogStep::ended) break;
    if (step == DialogStep::run_queue) continue;
    FindToken(b.st, no_terminator, false);
    step = dialog_instruction(b.st);
  }
}

TEST(TokenRunTest, CountersUnderAProgramTraceAreTracedAsOneByOne) {
  // Words counted, blanks dropped. A first text leaves the counter's slot
  // known; with the program traced from the second text on, every count must
  // show on the console, which runs leave to the general steps.
  Bench runs, one_by_one;
  Text text;
  for (int i = 0; i < 400; ++i) text += u"w ";
  for (Bench* b : {&runs, &one_by_one}) {
    b->st.schema.edit_options().output_text_to_console = false;
    ActionRecord count = reference::record(u":", Text(), u"p");
    count.part3 = u"+n";
    count.part4 = u"1";
    b->statement({u"-r"}, Text(), u"w", u"u", true, {count});
    b->statement({u"-r"}, u" ", u"s");
    b->text(text);
  }
  lockstep(runs, one_by_one, 0);
  EXPECT_GT(runs.st.schema.indexes.run_tokens, 600u);
  for (Bench* b : {&runs, &one_by_one}) {
    b->st.host.control.pdebug = true;
    b->st.host.control.text_terminated = false;
    b->console->all.clear();
    b->text(text);
  }
  lockstep(runs, one_by_one, 1);
  EXPECT_NE(runs.console->all.find(u"n=800"), Text::npos);
}

TEST(TokenRunTest, AWordPerLineSchemaTakesNearlyEveryTokenInRuns) {
  // Words emitted with a line end, one-character separators dropped: the
  // tokens between two full step gates all go in runs.
  Bench b;
  b.st.schema.edit_options().output_text_to_console = false;
  b.statement({u"-r"}, Text(), u"w", u"u", true, {emit(), emit(u"\n")});
  for (const Text sep : {u",", u".", u";"}) b.statement({u"-r"}, sep, u"s");
  Text text, want;
  for (int i = 0; i < 3000; ++i) {
    const Text word = u"w" + num(i);
    text += word + (i % 3 == 0 ? u", " : i % 3 == 1 ? u". " : u";");
    want += word + u"\n";
  }
  b.text(text);
  convert(b);
  EXPECT_EQ(to_utf8(b.st.conv.spill.whole(b.st.conv.result)), to_utf8(want));
  EXPECT_GT(b.st.schema.indexes.run_tokens, 6000u * 9 / 10);
}

// Runs `text` through both benches in lockstep, with the statements
// `statements` adds to each and room for the whole result (so that runs are
// not ended by its growth); the result the runs left.
Text runs_and_one_by_one(const Text& text, const std::function<void(Bench&)>& statements, uint64_t& taken) {
  Bench runs, one_by_one;
  for (Bench* b : {&runs, &one_by_one}) {
    b->st.schema.edit_options().output_text_to_console = false;
    statements(*b);
    b->text(text);
    b->st.conv.result.reserve(2 * text.size());
  }
  lockstep(runs, one_by_one, 0);
  taken = runs.st.schema.indexes.run_tokens;
  return runs.st.conv.spill.whole(runs.st.conv.result);
}

TEST(TokenRunTest, StretchesCopiedThroughKeepTheirPlaceAmongOtherEmits) {
  // Words (long ones, so that a run takes many units between two full step
  // gates) and blanks are copied as they stand, "K" emits a text instead and
  // "D" emits a text and then itself. Tokens copied one right after the other
  // are held back as one stretch until something else is emitted, so
  // stretches of every length around the run's hold must come out after what
  // was emitted before them and before what follows; the text ends in one.
  Text text, want;
  for (const size_t length : {1, 2, 15, 16, 17, 100, 2046, 2047, 2048, 2049, 4100, 9000, 3}) {
    Text stretch;
    while (stretch.size() < length) stretch += stretch.size() % 40 == 39 ? u" " : u"w";
    text += u" K " + stretch + u" D " + stretch;
    want += u" <k> " + stretch + u" <d>D " + stretch;
  }
  uint64_t taken = 0;
  const Text got = runs_and_one_by_one(
      text,
      [](Bench& b) {
        b.statement({u"-r"}, u"K", u"k", u"u", true, {emit(u"<k>")});
        b.statement({u"-r"}, u"D", u"k", u"u", true, {emit(u"<d>"), emit()});
        b.statement({u"-r"}, Text(), u"w", u"u", true, {emit()});
        b.statement({u"-r"}, u" ", u"s", u"u", true, {emit()});
      },
      taken);
  EXPECT_EQ(to_utf8(got), to_utf8(want));
  EXPECT_GT(taken, 1000u);
}

TEST(TokenRunTest, AKeywordReplacedInAStretchIsTakenOnlyWhereItEnds) {
  // "do" emits a text in its place, itself or nothing, and ends at every
  // place of a block (a word of 0 to 40 units and a separator before it);
  // what follows may end it (a separator, a quote that starts a string) or
  // make it part of a longer word (a unit from U+0080 on, the first
  // character of a longer separator that is not there). The keyword must
  // come out as the token-by-token steps emit it, or not at all where the
  // word goes on.
  const std::vector<std::pair<std::string, std::vector<ActionRecord>>> statements = {
      {"a text", {emit(u"DO")}}, {"itself", {emit()}}, {"nothing", {}}};
  uint64_t taken = 0;
  for (const auto& [what, actions] : statements) {
    for (const Text& after : {Text(u";"), Text(u"\"q\""), Text(u"\u00e9t\u00e9"), Text(u"::"), Text(u":")}) {
      for (size_t pad = 0; pad <= 40; ++pad) {
        SCOPED_TRACE(what + " then " + to_utf8(after) + " after " + std::to_string(pad));
        Text text = u"x;x;" + Text(pad, u'y') + u";do" + after;
        while (text.size() < 200) text += u"ab;do;";
        uint64_t taken_here = 0;
        const std::vector<ActionRecord> keyword = actions;
        runs_and_one_by_one(
            text,
            [&](Bench& b) {
              b.st.schema.edit_options().recognize_strings = true;
              b.statement({u"-r"}, u"do", u"k", u"u", true, keyword);
              b.statement({u"-r"}, Text(), u"w", u"u", true, {emit()});
              b.statement({u"-r"}, u";", u"s", u"u", true, {emit()});
              b.statement({u"-r"}, u"::", u"s", u"u", true, {emit()});
            },
            taken_here);
        if (HasFailure()) return;
        taken += taken_here;
      }
    }
  }
  EXPECT_GT(taken, 3u * 5 * 41 * 10);
}

TEST(TokenRunTest, AUnitWhoseLowByteIsABlankIsNoBlank) {
  // Native blanks before a token are skipped, and U+0120, U+0109 and U+010A
  // share their low byte with a space, a tab and a line end: they are word
  // characters, kept where a token starts, after blanks or none.
  Text text, want;
  for (const Text word : {u"\u0120b", u"\u0109c\u010A", u"\u010Ad", u"e"})
    for (const Text before : {u"", u" ", u"  ", u"\t \n"}) {
      text += before + word + u",";
      want += u"[" + word + u"]";
    }
  uint64_t taken = 0;
  const Text got = runs_and_one_by_one(
      text,
      [](Bench& b) {
        b.statement({u"-r"}, Text(), u"w", u"u", true, {emit(u"["), emit(), emit(u"]")});
        b.statement({u"-r"}, u",", u"s");
      },
      taken);
  EXPECT_EQ(to_utf8(got), to_utf8(want));
  EXPECT_GT(taken, 8u);
}

TEST(TokenRunTest, AMoveThatUncoversASlotAboveTheDepthSeesWhatTheSlotHolds) {
  // ";" moves up two, naming only the top, so the slot between keeps what it
  // had; "=" moves back down two. "b" and "c" push B or C and "p" pops it,
  // leaving it in the slot ";" will uncover: an "x" after them is read in
  // B B or C B, the first "x" in an unnamed state under B. The view after
  // ";" is not ";"'s and the view's alone.
  for (const bool runs : {true, false}) {
    Bench b;
    b.st.host.control.token_runs = runs;
    b.st.schema.edit_options().output_text_to_console = false;
    const auto move = [&](int32_t shift, const Text& to) {
      ActionRecord r = reference::record(u"=", to);
      r.state_index = to.empty() ? kStateAny : b.state(to);
      r.state_shift = shift;
      return r;
    };
    b.statement({u"-"}, u";", u"s", u"u", true, {move(2, u"B")});
    b.statement({u"-"}, u"=", u"s", u"u", true, {move(-2, Text())});
    b.statement({u"C", u"B"}, u"x", u"w", u"u", true, {emit(u"[CB]")});
    b.statement({u"B", u"B"}, u"x", u"w", u"u", true, {emit(u"[BB]")});
    b.statement({u"B"}, u"x", u"w", u"u", true, {emit(u"[B]")});
    b.statement({u"-"}, u"c", u"w", u"u", true, {emit(), move(1, u"C")});
    b.statement({u"-"}, u"p", u"w", u"u", true, {emit(), move(-1, Text())});
    b.statement({u"-"}, u"b", u"w", u"u", true, {emit(), move(1, u"B")});
    b.statement({u"-"}, u" ", u"s", u"u", true, {});
    Text text = u";x=";
    std::string want = "[B]";
    for (int i = 0; i < 8; ++i) {
      text += i % 2 ? u"c p;x=" : u"b p;x=";
      want += i % 2 ? "cp[CB]" : "bp[BB]";
    }
    b.text(text);
    convert(b);
    SCOPED_TRACE(runs ? "in runs" : "token by token");
    EXPECT_EQ(to_utf8(b.st.conv.spill.whole(b.st.conv.result)), want);
    if (runs) {
      EXPECT_GT(b.st.schema.indexes.run_tokens, 30u);
    }
  }
}

}  // namespace
}  // namespace morvane
