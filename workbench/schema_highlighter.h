// Syntax highlighting of schema text (SchemaHighlighter): the notes before the
// two backslashes, nest lines, patterns, action elements by kind, quoted texts,
// comments, immediate actions and program blocks, and the end-of-schema mark
// after which the rest of the text is converted, not compiled.
#pragma once

#include <QList>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace quor {

/// What a stretch of schema text is.
enum class SchemaPart {
  notes,            ///< before the two backslashes: skipped by the compiler
  start_mark,       ///< the two backslashes
  nest_line,        ///< the state names of a nest line
  pattern,          ///< the pattern that starts an event statement
  action,           ///< an action element (":..." or a bare text)
  event,            ///< an event element ("+...", "*...", "." and "..")
  state_operation,  ///< "=...", ">...", "<..."
  quoted,           ///< a quoted text inside any cluster
  comment,          ///< from the comment character to the line end
  immediate,        ///< an immediate action: the bar and its cluster
  program,          ///< the statements of a program block, up to end_program
  end_mark,         ///< a lone bar: the schema ends here
  converted,        ///< text after the end-of-schema mark
};

/// The name of a part, as the tests and the documentation write it.
const char* SchemaPartName(SchemaPart part);

/// Where a line of schema text stands, carried from one line to the next.
enum class SchemaLineState { notes = 0, schema = 1, program = 2, converted = 3, quoted = 4 };

/// One stretch of a line: [start, start + length) in UTF-16 units.
struct SchemaSpan {
  int start = 0;
  int length = 0;
  SchemaPart part = SchemaPart::notes;
  bool operator==(const SchemaSpan&) const = default;
};

/// Cuts one line (without its line end) into highlighted stretches; `state`
/// is where the line begins and becomes where the next one begins. Quoted
/// texts come after the element that holds them, so they are drawn over it.
/// The schema alphabet is read with its default characters.
QList<SchemaSpan> ClassifySchemaLine(const QString& line, SchemaLineState& state);

/// Where the line after `text` begins (`text` read from the start of a schema).
SchemaLineState SchemaStateAfter(const QString& text);

/// Applies ClassifySchemaLine to a document.
class SchemaHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit SchemaHighlighter(QTextDocument* document);

  /// Where the document's first line begins: a box that shows a stretch from
  /// inside a schema starts past its notes. Draws again when it changes.
  void set_first_state(SchemaLineState state);

  /// The character format drawn for a part.
  static QTextCharFormat format_of(SchemaPart part);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  SchemaLineState first_state_ = SchemaLineState::notes;
};

}  // namespace quor
