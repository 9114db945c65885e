// The schema reading primitives. They read the current text at the current
// position (the tokenizer's position), skip blanks, comments and empty lines,
// and run the immediate actions met on the way. Tested in reader_test.cpp and,
// through the compiler, in compiler_test.cpp.
#include "engine/compiler/reader.h"

#include <algorithm>

#include "engine/base/errors.h"
#include "engine/model/engine_state.h"
#include "engine/compiler/immediate.h"

namespace morvane {

namespace {

// A configured character matches only when it is exactly one character long.
bool is_char(const Text& entry, const Text& c) { return entry.size() == 1 && c == entry; }

bool is_blank(const Text& c) { return c == u" " || c == u"\t" || c == u"\r"; }

Text current_char(const EngineState& st) { return char_at(st.conv.current_text, st.conv.position); }

bool run_immediate(EngineState& st) { return proc_Immediate(st); }

}  // namespace

Text FindText(EngineState& st, const Text& s) {
  const Text& text = st.conv.current_text;
  const size_t from = st.conv.position < 1 ? 0 : static_cast<size_t>(st.conv.position - 1);
  const size_t found = from > text.size() ? Text::npos : text.find(s, from);
  if (found == Text::npos) {
    st.conv.position = static_cast<int32_t>(text.size()) + 1;
    return Text();
  }
  st.conv.position = static_cast<int32_t>(found) + 1;
  return s;
}

ReadStop SkipBlanks(EngineState& st) {
  for (;;) {
    yield_to_host(st);
    Text c = current_char(st);
    if (is_char(st.schema.alphabet().immediate_mark, c)) {
      if (run_immediate(st)) return ReadStop{true, Text()};
      continue;
    }
    if (is_char(st.schema.alphabet().comment_mark, c)) return ReadStop{false, FindText(st, Text(1, LF))};
    if (is_blank(c)) {
      ++st.conv.position;
      continue;
    }
    return ReadStop{false, c};
  }
}

ReadStop NextNestStart(EngineState& st) {
  for (;;) {
    ReadStop r = SkipBlanks(st);
    if (r.end_request) return r;
    if (r.c == u"\n") {
      ++st.conv.position;
      continue;
    }
    return r;
  }
}

ReadStop NextStatementStart(EngineState& st) {
  for (;;) {
    yield_to_host(st);
    Text c = current_char(st);
    if (is_char(st.schema.alphabet().immediate_mark, c)) {
      if (run_immediate(st)) return ReadStop{true, Text()};
      continue;
    }
    if (c == u" " || c == u"\t") {
      ++st.conv.position;
      ReadStop r = SkipBlanks(st);
      if (r.end_request || r.c.empty()) return r;
      if (r.c == u"\n") {
        ++st.conv.position;
        continue;
      }
      return r;
    }
    if (c == u"\n") {
      ++st.conv.position;
      continue;
    }
    if (is_char(st.schema.alphabet().comment_mark, c) || c == u"\r") {
      FindText(st, Text(1, LF));
      // Past the line feed, but never beyond the end of the text.
      st.conv.position = std::min<int32_t>(st.conv.position + 1, static_cast<int32_t>(st.conv.current_text.size()) + 1);
      continue;
    }
    return ReadStop{false, Text()};
  }
}

Text SkipToSignificant(EngineState& st) {
  for (;;) {
    yield_to_host(st);
    Text c = current_char(st);
    if (is_char(st.schema.alphabet().comment_mark, c)) {
      c = FindText(st, Text(1, LF));
    } else if (is_blank(c)) {
      ++st.conv.position;
      continue;
    }
    if (c == u"\n") {
      ++st.conv.position;
      continue;
    }
    return c;
  }
}

}  // namespace morvane
