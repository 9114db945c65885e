// Schema highlighting: each line is cut into stretches the way the compiler
// reads it. Everything before the first two backslashes is notes. A line that
// starts with a significant character opens a nest block (its state names, then
// perhaps a first statement); an indented line is one event statement: a
// pattern, then action elements told apart by their first character. Where the
// compiler skips blanks, the comment character starts a comment to the line end
// and the bar starts an immediate action; "|program" opens a program block that
// runs to end_program, and a lone bar ends the schema. The alphabet is the
// default one: a schema that changes it is still drawn with the defaults.
// Tested in tests/schema_editor_qttest.cpp.
#include "schema_highlighter.h"

#include <QColor>
#include <QFont>

namespace quor {

namespace {

constexpr QChar kComment = u'\'';
constexpr QChar kImmediate = u'|';
constexpr QChar kQuote = u'"';
constexpr QChar kEscape = u'\\';
const QString kEndProgram = QStringLiteral("end_program");

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }

// Where the quoted text that goes on at `pos` ends: its closing quote, or the
// line's length when it stays open.
int ClosingQuote(const QString& line, int pos) {
  const int n = int(line.size());
  while (pos < n && line[pos] != kQuote) pos += line[pos] == kEscape && pos + 1 < n ? 2 : 1;
  return std::min(pos, n);
}

// Reads a cluster from `pos`: parts joined by `separator`, each bare or quoted
// (a quote opens a quoted text only at the start of a part). The cluster ends at
// a blank, the line end, or after a quoted part not followed by the separator.
// Returns where it ends; the quoted texts are added to `quotes`. A quoted text
// still open at the line end sets `open`: the compiler reads on into the next
// lines up to its closing quote.
int ReadCluster(const QString& line, int pos, QChar separator, QList<SchemaSpan>& quotes, bool& open) {
  const int n = int(line.size());
  bool part_start = true;
  while (pos < n && !IsBlank(line[pos])) {
    if (part_start && line[pos] == kQuote) {
      const int from = pos++;
      pos = ClosingQuote(line, pos);
      if (pos < n)
        ++pos;  // the closing quote
      else
        open = true;
      quotes.append({from, pos - from, SchemaPart::quoted});
      if (pos >= n || line[pos] != separator) break;
      continue;
    }
    part_start = line[pos] == separator;
    ++pos;
  }
  return pos;
}

// The late-event shorthands: a full stop, or two, standing alone.
bool IsLateEventShorthand(const QString& line, int pos) {
  const int n = int(line.size());
  auto ends_there = [&](int p) { return p >= n || IsBlank(line[p]); };
  return ends_there(pos + 1) || (line[pos + 1] == u'.' && ends_there(pos + 2));
}

int FindEndProgram(const QString& line, int from) { return int(line.indexOf(kEndProgram, from, Qt::CaseInsensitive)); }

}  // namespace

const char* SchemaPartName(SchemaPart part) {
  switch (part) {
    case SchemaPart::notes: return "notes";
    case SchemaPart::start_mark: return "start_mark";
    case SchemaPart::nest_line: return "nest_line";
    case SchemaPart::pattern: return "pattern";
    case SchemaPart::action: return "action";
    case SchemaPart::event: return "event";
    case SchemaPart::state_operation: return "state_operation";
    case SchemaPart::quoted: return "quoted";
    case SchemaPart::comment: return "comment";
    case SchemaPart::immediate: return "immediate";
    case SchemaPart::program: return "program";
    case SchemaPart::end_mark: return "end_mark";
    case SchemaPart::converted: return "converted";
  }
  return "?";
}

QList<SchemaSpan> ClassifySchemaLine(const QString& line, SchemaLineState& state) {
  QList<SchemaSpan> spans, quotes;
  const int n = int(line.size());
  auto add = [&](int from, int to, SchemaPart part) {
    if (to > from) spans.append({from, to - from, part});
  };
  int pos = 0;
  bool open_quote = false;
  bool expect_pattern = true;
  if (state == SchemaLineState::quoted) {
    // A quoted text opened on an earlier line runs on to its closing quote.
    const int close = ClosingQuote(line, 0);
    if (close >= n) {
      add(0, n, SchemaPart::quoted);
      return spans;
    }
    add(0, close + 1, SchemaPart::quoted);
    pos = close + 1;
    state = SchemaLineState::schema;
    expect_pattern = false;
  }
  if (state == SchemaLineState::converted) {
    add(0, n, SchemaPart::converted);
    return spans;
  }
  if (state == SchemaLineState::notes) {
    const int mark = int(line.indexOf(QStringLiteral("\\\\")));
    if (mark < 0) {
      add(0, n, SchemaPart::notes);
      return spans;
    }
    add(0, mark, SchemaPart::notes);
    add(mark, mark + 2, SchemaPart::start_mark);
    pos = mark + 2;
    state = SchemaLineState::schema;
  }
  // A line that starts with a significant character opens a nest block; an
  // indented one carries a statement, whose first element is its pattern.
  expect_pattern = expect_pattern && pos == 0;
  if (pos == 0 && state == SchemaLineState::schema && n > 0 && !IsBlank(line[0]) && line[0] != kComment &&
      line[0] != kImmediate) {
    pos = ReadCluster(line, 0, u',', quotes, open_quote);
    add(0, pos, SchemaPart::nest_line);
  }
  while (pos < n) {
    if (state == SchemaLineState::program) {
      const int end = FindEndProgram(line, pos);
      if (end < 0) {
        add(pos, n, SchemaPart::program);
        break;
      }
      add(pos, end + int(kEndProgram.size()), SchemaPart::program);
      pos = end + int(kEndProgram.size());
      state = SchemaLineState::schema;
      expect_pattern = false;
      continue;
    }
    const QChar c = line[pos];
    if (IsBlank(c)) {
      ++pos;
      continue;
    }
    if (c == kComment) {
      add(pos, n, SchemaPart::comment);
      break;
    }
    if (c == kImmediate) {
      const int end = ReadCluster(line, pos + 1, u'.', quotes, open_quote);
      if (end == pos + 1) {  // a lone bar: what follows is converted, not compiled
        add(pos, end, SchemaPart::end_mark);
        add(end, n, SchemaPart::converted);
        state = SchemaLineState::converted;
        break;
      }
      add(pos, end, SchemaPart::immediate);
      if (line.mid(pos + 1, end - pos - 1).compare(QStringLiteral("program"), Qt::CaseInsensitive) == 0)
        state = SchemaLineState::program;
      pos = end;
      continue;
    }
    if (expect_pattern) {
      const int end = ReadCluster(line, pos, u'.', quotes, open_quote);
      add(pos, end, SchemaPart::pattern);
      expect_pattern = false;
      pos = end;
      continue;
    }
    int end = 0;
    SchemaPart part = SchemaPart::action;
    if (c == u'=' || c == u'>' || c == u'<') {
      part = SchemaPart::state_operation;
      end = ReadCluster(line, pos + 1, u',', quotes, open_quote);
    } else if (c == u'+' || c == u'*' || c == u':') {
      part = c == u':' ? SchemaPart::action : SchemaPart::event;
      end = ReadCluster(line, pos + 1, u'.', quotes, open_quote);
    } else if (c == u'.' && IsLateEventShorthand(line, pos)) {
      part = SchemaPart::event;
      end = pos + (pos + 1 < n && line[pos + 1] == u'.' ? 2 : 1);
    } else {
      end = ReadCluster(line, pos, u'.', quotes, open_quote);  // a bare action: the cluster starts with c
    }
    add(pos, end, part);
    pos = end;
  }
  if (open_quote && state == SchemaLineState::schema) state = SchemaLineState::quoted;
  return spans + quotes;
}

SchemaLineState SchemaStateAfter(const QString& text) {
  SchemaLineState state = SchemaLineState::notes;
  for (const QStringView line : QStringView(text).split(u'\n')) ClassifySchemaLine(line.toString(), state);
  return state;
}

SchemaHighlighter::SchemaHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void SchemaHighlighter::set_first_state(SchemaLineState state) {
  if (state == first_state_) return;
  first_state_ = state;
  rehighlight();
}

QTextCharFormat SchemaHighlighter::format_of(SchemaPart part) {
  QTextCharFormat f;
  auto colour = [&f](const char* name) { f.setForeground(QColor(QLatin1String(name))); };
  switch (part) {
    case SchemaPart::notes:
      colour("#7a7a7a");
      f.setFontItalic(true);
      break;
    case SchemaPart::start_mark:
    case SchemaPart::end_mark:
      colour("#ffffff");
      f.setBackground(QColor(QStringLiteral("#b02020")));
      f.setFontWeight(QFont::Bold);
      break;
    case SchemaPart::nest_line:
      colour("#1a3fb0");
      f.setFontWeight(QFont::Bold);
      break;
    case SchemaPart::pattern: colour("#8b008b"); break;
    case SchemaPart::action: colour("#1d7a1d"); break;
    case SchemaPart::event: colour("#b35900"); break;
    case SchemaPart::state_operation:
      colour("#007b7b");
      f.setFontWeight(QFont::Bold);
      break;
    case SchemaPart::quoted: colour("#a31515"); break;
    case SchemaPart::comment:
      colour("#6a8a6a");
      f.setFontItalic(true);
      break;
    case SchemaPart::immediate:
      colour("#7a3db8");
      f.setFontWeight(QFont::Bold);
      break;
    case SchemaPart::program: colour("#7a3db8"); break;
    case SchemaPart::converted: colour("#505050"); break;
  }
  return f;
}

void SchemaHighlighter::highlightBlock(const QString& text) {
  const int previous = previousBlockState();
  SchemaLineState state = previous < 0 ? first_state_ : SchemaLineState(previous);
  for (const SchemaSpan& s : ClassifySchemaLine(text, state)) setFormat(s.start, s.length, format_of(s.part));
  setCurrentBlockState(int(state));
}

}  // namespace quor
