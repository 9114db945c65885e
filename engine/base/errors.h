// Internal header of the morvane engine.
// Numbered errors: the engine's error classes and the classic run-time numbers.
#pragma once

#include <exception>
#include <string>

#include "engine/base/text.h"

namespace morvane {

// The engine's own classes.
inline constexpr int kTextError = 2048;    ///< ends the current text
inline constexpr int kExcError = 2056;     ///< non-fatal: becomes an "exc" event
inline constexpr int kEngineError = 2064;  ///< ends the run
// Classic run-time failures.
inline constexpr int kErrInvalidCall = 5;
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrSubscript = 9;
inline constexpr int kErrDivisionByZero = 11;
inline constexpr int kErrTypeMismatch = 13;
inline constexpr int kErrBadFileName = 52;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrPermissionDenied = 70;
inline constexpr int kErrPathFileAccess = 75;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrNoMethod = 438;  ///< a late-bound object lacks the method

/// An engine error: a number and a description (the message text).
class EngineError : public std::exception {
 public:
  EngineError(int number, Text description)
      : number_(number), description_(std::move(description)), what_(to_utf8(description_)) {}
  int number() const noexcept { return number_; }
  const Text& description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  Text description_;
  std::string what_;
};

/// Raises error `number` with `description`.
[[noreturn]] inline void raise_error(int number, const Text& description) { throw EngineError(number, description); }
/// Raises error 2048: ends the current text.
[[noreturn]] inline void raise_text_error(const Text& message) { raise_error(kTextError, message); }
/// Raises error 2064: ends the run.
[[noreturn]] inline void raise_engine_error(const Text& message) { raise_error(kEngineError, message); }

/// The number and description of an error being handled.
struct CaughtError {
  int number = 0;
  Text description;
};
/// Inside a catch block: the caught error as a number and description. Engine
/// errors keep theirs; other failures get the classic number (7 out of memory,
/// 9 subscript out of range, 5 anything else) and their message.
CaughtError current_error();

}  // namespace morvane
