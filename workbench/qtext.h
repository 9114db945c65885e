// Conversions between the workbench's QString and the engine's 16-bit text,
// and the engine's file primitives in QString terms.
#pragma once

#include <QString>

#include <exception>
#include <string>
#include <string_view>

#include "morvane/files.h"

namespace quor {

inline std::u16string T(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
inline QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

/// A failure with the engine's error number, reported by the command that met it.
class NumberedError : public std::exception {
 public:
  NumberedError(int number, QString description)
      : number_(number), description_(std::move(description)), what_(description_.toUtf8()) {}
  explicit NumberedError(const morvane::FileFailure& f) : NumberedError(f.number, Q(f.description)) {}
  int number() const noexcept { return number_; }
  const QString& description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  int number_;
  QString description_;
  QByteArray what_;
};

/// Writes the whole file atomically with the engine's codec; raises NumberedError.
inline void WriteFileOrRaise(const QString& path, const QString& text) {
  morvane::FileFailure failure;
  if (!morvane::WriteTextFile(T(path), T(text), failure)) throw NumberedError(failure);
}

}  // namespace quor
