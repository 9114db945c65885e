// Line and column arithmetic over element texts, for the jump to a located
// report and the position shown in the status bar. Tested in
// tests/schema_editor_qttest.cpp.
#include "text_position.h"

#include <algorithm>

namespace quor {

qsizetype PositionOfLineColumn(QStringView text, int line, int column) {
  qsizetype pos = 0;
  for (int l = 1; l < line; ++l) {
    const qsizetype next = text.indexOf(u'\n', pos);
    if (next < 0) return text.size();
    pos = next + 1;
  }
  for (int c = 1; c < column && pos < text.size() && text[pos] != u'\n'; ++c)
    pos += text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate() ? 2 : 1;
  return pos;
}

LineColumn LineColumnOf(QStringView text, qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, text.size());
  const QStringView before = text.left(position);
  LineColumn at;
  at.line = int(before.count(u'\n')) + 1;
  const qsizetype line_start = before.lastIndexOf(u'\n') + 1;
  for (qsizetype k = line_start; k < position; ++k)
    if (!(text[k].isLowSurrogate() && k > line_start && text[k - 1].isHighSurrogate())) ++at.column;
  return at;
}

}  // namespace quor
