// Project and preferences files: the key lookup that reads them, how the names in
// them are resolved, and the texts written back. Pure text operations; the window
// does the reading, writing and reporting.
#pragma once

#include <QString>

namespace quor {

/// The value behind the first occurrence of `key` in `text` (anywhere, case-sensitive),
/// up to the next line feed, without carriage returns and outer blanks; `fallback`
/// when the key is absent.
QString ValueOfKey(const QString& fallback, const QString& key, const QString& text);

/// A name read with a "key =" form: kept when it is a full path, otherwise taken in
/// the folder that holds `base_path` (the application folder when `base_path` has no
/// folder) and compressed.
QString ResolveNearFile(const QString& value, const QString& base_path, const QString& app_folder);
/// A name read with a "key=" form: kept when it is a full path, otherwise taken in
/// the application folder.
QString ResolveInAppFolder(const QString& value, const QString& app_folder);

struct ProjectNames {
  QString schema;
  QString source;
};
/// The schema and source names of a project text: "schema =" first, then "schema=".
ProjectNames ReadProjectText(const QString& text, const QString& project_path, const QString& app_folder);
/// The two lines written to a project file, names relative to the project file's folder.
QString ProjectText(const QString& project_path, const ProjectNames& names);

/// The line written to the preferences file: "project=" and the project path
/// relative to the examples folder.
QString PreferencesText(const QString& examples_folder, const QString& project_path);
/// The project named by a preferences text, resolved against the examples folder.
QString ReadPreferencesProject(const QString& text, const QString& examples_folder);

/// `path` relative to the folder that holds `base` ("../" steps); empty for an empty path.
QString RelativeName(const QString& base, const QString& path);
/// The folder that holds `path` ("/" for an entry at the root, empty without a "/").
QString FolderOf(const QString& path);

/// Default names: a new project in the examples folder; a new element in the application folder.
QString NewProjectName(const QString& examples_folder);
QString NewElementName(const QString& element, const QString& app_folder);

/// A size-limit answer: `ok` with the value, or the message that refuses it.
struct SizeLimitAnswer {
  bool change = false;  ///< false: keep the old limit (empty answer or refused)
  qsizetype value = 0;
  QString message;  ///< for the message box when refused
};
SizeLimitAnswer InterpretSizeLimit(const QString& answer);
/// Whether `text` reads as a number: blanks, sign, digits, decimal point,
/// exponent, blanks. Sets `value` when it does.
bool ReadsAsNumber(const QString& text, double& value);

}  // namespace quor
