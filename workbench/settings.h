// The workbench's remembered settings (Settings): the font of each box, the
// text-box limit, the window's geometry and the recent projects, kept with
// QSettings in the user's configuration folder (morvane/quor.ini).
#pragma once

#include <QByteArray>
#include <QFont>
#include <QSettings>
#include <QStringList>

#include <optional>

namespace quor {

class Settings {
 public:
  static constexpr int kRecentProjects = 8;  ///< projects the Recent menu lists at most

  Settings();

  /// The font chosen for a box (by its object name), if one was.
  std::optional<QFont> font(const QString& box) const;
  void set_font(const QString& box, const QFont& font);
  /// The text-box limit, if one was set (at least the smallest limit allowed).
  std::optional<qsizetype> text_box_limit(qsizetype smallest) const;
  void set_text_box_limit(qsizetype limit);
  QByteArray geometry() const;
  void set_geometry(const QByteArray& geometry);
  /// Recent project files, the latest first.
  QStringList recent_projects() const;
  /// Puts `project` first in the recent list (once), keeping at most kRecentProjects.
  void add_recent_project(const QString& project);
  void remove_recent_project(const QString& project);
  /// Where the settings are kept.
  QString file_name() const { return settings_.fileName(); }

 private:
  QSettings settings_;
};

}  // namespace quor
