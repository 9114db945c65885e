// Lines and columns of a text as the engine counts them in its located
// reports: both 1-based, a line feed ends a line, and a column counts
// characters (a tab is one, a surrogate pair is one).
#pragma once

#include <QString>
#include <QStringView>

namespace quor {

struct LineColumn {
  int line = 1;
  int column = 1;
  bool operator==(const LineColumn&) const = default;
};

/// The 0-based index in `text` of a line and column; a column past the line's
/// end gives the line's end, a line past the last gives the text's end.
qsizetype PositionOfLineColumn(QStringView text, int line, int column);

/// The line and column of a 0-based index in `text`.
LineColumn LineColumnOf(QStringView text, qsizetype position);

}  // namespace quor
