// Internal header of the morvane engine.
// Whole numbers written as texts, shared by the program interpreter's general
// path and its quick paths: reading short ones, writing them back in place,
// and the queue mode a test leaves.
#pragma once

#include <cstdint>

#include "engine/base/text.h"

namespace morvane {

struct EngineState;

/// A short whole number (a sign and up to nine digits) as an integer: empty is
/// 0; false for anything else (the general path then reads it, or reports it).
bool short_integer(const Text& text, int32_t& value);

inline bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// A bare operand written as a number: a digit first, or a sign and then a
/// digit (so that -5 is the number, not a variable named "-5").
bool written_as_number(const Text& operand);

/// The decimal text of `value` written into `out`, reusing its room.
void store_number(Text& out, int64_t value);

/// Whether `text` is a whole number written the way a number is written back:
/// digits only, no leading zero.
bool plain_digits(const Text& text);

/// The queue mode a program test leaves: "1" when it holds, "2" when not.
void set_mode(EngineState& st, bool yes);

}  // namespace morvane
