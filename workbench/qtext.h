// Conversions between the workbench's QString and the engine's 16-bit Text.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quor {

inline std::u16string T(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
inline QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

}  // namespace quor
