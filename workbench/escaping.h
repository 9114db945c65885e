// Character escaping of the element boxes: a chosen set
// of characters is shown as an escape character followed by a short code, and
// typed escapes are turned back into the real characters.
#pragma once

#include <QString>

#include <functional>

namespace quor {

/// Receives the "Unexpected ..." notes of the conversions (a message box in the window).
using EscapeNote = std::function<void(const QString&)>;

/// Where a real line break follows an escaped line-end character: "A", "V", "R", "L" or "RL".
/// Returns `text` with every character of `set` (and every escape character) written as a code.
/// `cursor` (0-based) is moved to the matching place of the result. `counter`, when
/// given, receives the number of escaped characters.
QString Escape(const QString& text, QString escape_char, QString set, const QString& mode, qsizetype& cursor,
               int* counter = nullptr, const EscapeNote& note = {});

/// Turns the codes of an escaped text back into characters; line ends written in
/// plain stretches are dropped when `set` escapes them. `cursor` is carried over.
/// A bad hexadecimal code is reported through `note` and kept as it stands.
QString Unescape(const QString& text, QString escape_char, const QString& set, qsizetype& cursor,
                 const EscapeNote& note = {});

/// The set an element view really uses for `stretch`: NUL joins when present; when a
/// lone CR, or a mix of CR LF pairs and lone line feeds, is present, or when one
/// line-end character is escaped and the other occurs, both CR and LF join.
QString EffectiveSet(const QString& stretch, const QString& set);

}  // namespace quor
