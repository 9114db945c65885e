// Remembered settings: one QSettings in INI format under the user's
// configuration folder. Tests point QSettings at a temporary folder. Tested in
// tests/settings_qttest.cpp and tests/main_window_qttest.cpp.
#include "settings.h"

namespace quor {

namespace {
// The font key is a prefix: each box's font is stored under "font/" followed by that box's object
// name, so every box has its own entry.
const QString kFontKey = QStringLiteral("font/");
const QString kLimitKey = QStringLiteral("textBoxLimit");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kRecentKey = QStringLiteral("recentProjects");
}  // namespace

// IniFormat with UserScope makes QSettings keep one INI file in the user's configuration location,
// named from the two strings given here.
Settings::Settings()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("morvane"), QStringLiteral("quor")) {}

std::optional<QFont> Settings::font(const QString& box) const {
  const QString saved = settings_.value(kFontKey + box).toString();
  QFont font;
  // Nothing saved, or saved text that QFont cannot parse, both give nullopt so the caller keeps
  // its own font.
  if (saved.isEmpty() || !font.fromString(saved)) return std::nullopt;
  return font;
}

void Settings::set_font(const QString& box, const QFont& font) { settings_.setValue(kFontKey + box, font.toString()); }

std::optional<qsizetype> Settings::text_box_limit(qsizetype smallest) const {
  bool ok = false;
  const qlonglong limit = settings_.value(kLimitKey).toLongLong(&ok);
  // A missing or non-numeric value fails `ok`; a value under `smallest` is refused too. For
  // example, with smallest 1000, a stored 500 gives nullopt.
  if (!ok || limit < smallest) return std::nullopt;
  return qsizetype(limit);
}

void Settings::set_text_box_limit(qsizetype limit) { settings_.setValue(kLimitKey, qlonglong(limit)); }

QByteArray Settings::geometry() const { return settings_.value(kGeometryKey).toByteArray(); }

void Settings::set_geometry(const QByteArray& geometry) { settings_.setValue(kGeometryKey, geometry); }

QStringList Settings::recent_projects() const {
  QStringList list = settings_.value(kRecentKey).toStringList();
  // Empty entries are dropped and the list is capped at kRecentProjects, even if the file holds
  // more.
  list.removeAll(QString());
  return list.mid(0, kRecentProjects);
}

void Settings::add_recent_project(const QString& project) {
  if (project.isEmpty()) return;
  QStringList list = recent_projects();
  // Removing before prepending moves an existing entry to the front: [a, b, c] plus b gives [b, a,
  // c].
  list.removeAll(project);
  list.prepend(project);
  settings_.setValue(kRecentKey, list.mid(0, kRecentProjects));
}

void Settings::remove_recent_project(const QString& project) {
  QStringList list = recent_projects();
  list.removeAll(project);
  settings_.setValue(kRecentKey, list);
}

}  // namespace quor
