// Project file keys, name resolution and the project / preferences texts. The
// path operations are the engine's (morvane/files.h). Tested in
// tests/project_qttest.cpp.
#include "project.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "qtext.h"

namespace quor {

namespace {

// String helpers behind the project and preferences files, with no file access of their own.
// ValueOfKey pulls a value out of a keyed line, and the Resolve functions turn stored names into
// full paths. ProjectText and PreferencesText write names back relative through RelativeName.
// ReadsAsNumber and InterpretSizeLimit check a typed size limit.
QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.mid(b, e - b);
}

bool IsFullPath(const QString& s) { return s.startsWith(u'/'); }

QString Compressed(const QString& path) {
  const QString c = Q(morvane::ResolveParentSteps(T(path)));
  return c.isEmpty() ? path : c;  // a name that climbs above the root stays as written
}

}  // namespace

bool ReadsAsNumber(const QString& t, double& value) {
  // Blanks, a sign, digits with an optional decimal point, an optional exponent
  // (kept only when it has digits), blanks; nothing else.
  qsizetype i = 0;
  const qsizetype n = t.size();
  auto blank = [&](qsizetype k) { return t[k] == u' ' || t[k] == u'\t'; };
  auto digit = [&](qsizetype k) { return t[k] >= u'0' && t[k] <= u'9'; };
  while (i < n && blank(i)) ++i;
  QString ascii;
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ascii += t[i++];
  qsizetype digits = 0;
  while (i < n && digit(i)) ascii += t[i++], ++digits;
  if (i < n && t[i] == u'.') {
    ascii += t[i++];
    while (i < n && digit(i)) ascii += t[i++], ++digits;
  }
  // A sign or a point without any digit, such as "-." or an empty text, is refused; ".5" and "5."
  // pass.
  if (digits == 0) return false;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    const qsizetype save = i;
    QString exponent = QStringLiteral("e");
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) exponent += t[i++];
    qsizetype exponent_digits = 0;
    while (i < n && digit(i)) exponent += t[i++], ++exponent_digits;
    // With no exponent digits i goes back to the "e", so "1e" then fails the end check below
    // instead of reading as 1.
    if (exponent_digits == 0)
      i = save;
    else
      ascii += exponent;
  }
  while (i < n && blank(i)) ++i;
  if (i != n) return false;
  const std::string digits_text = ascii.toStdString();
  const char* b = digits_text.c_str();
  // std::from_chars accepts no leading "+", so it is skipped; "  +2.5e1 " reaches from_chars as
  // "2.5e1" and gives 25.
  if (*b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, digits_text.c_str() + digits_text.size(), v);
  // A result out of double range still counts as a number.
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
  value = v;
  return true;
}

QString ValueOfKey(const QString& fallback, const QString& key, const QString& text) {
  if (key.isEmpty()) return fallback;
  // The first occurrence counts, even in the middle of a line.
  const qsizetype p = text.indexOf(key);
  if (p < 0) return fallback;
  const qsizetype from = p + key.size();
  // The line end is searched from the key's start, and a key on a last line without a line feed
  // runs to the end of the text; "schema = a.txt\r\n" with key "schema =" gives "a.txt".
  qsizetype e = text.indexOf(u'\n', p);
  if (e < 0) e = text.size();
  QString value = e > from ? text.mid(from, e - from) : QString();
  value.remove(u'\r');
  // Only spaces are trimmed; tabs stay in the value.
  return TrimBlanks(value);
}

QString FolderOf(const QString& path) { return Q(morvane::FolderOfPath(T(path))); }

QString ResolveNearFile(const QString& value, const QString& base_path, const QString& app_folder) {
  if (value.isEmpty() || IsFullPath(value)) return value;
  const qsizetype slash = base_path.lastIndexOf(u'/');
  // A base of "/ex/p.prj" gives folder "/ex/"; a base without "/" uses the application folder.
  const QString folder = slash >= 0 ? base_path.left(slash + 1) : app_folder + u'/';
  return Compressed(folder + value);
}

QString ResolveInAppFolder(const QString& value, const QString& app_folder) {
  if (value.isEmpty() || IsFullPath(value)) return value;
  return Compressed(app_folder + u'/' + value);
}

ProjectNames ReadProjectText(const QString& text, const QString& project_path, const QString& app_folder) {
  auto one = [&](const QString& name) {
    const QString spaced = ValueOfKey(QString(), name + QStringLiteral(" ="), text);
    // "schema =" wins when it has a value; otherwise "schema=" is tried, and with neither the name
    // comes back empty.
    if (!spaced.isEmpty()) return ResolveNearFile(spaced, project_path, app_folder);
    return ResolveInAppFolder(ValueOfKey(QString(), name + QStringLiteral("="), text), app_folder);
  };
  return {one(QStringLiteral("schema")), one(QStringLiteral("source"))};
}

QString RelativeName(const QString& base, const QString& path) {
  if (path.isEmpty()) return QString();
  return Q(morvane::PathRelativeTo(T(base), T(path)));
}

QString ProjectText(const QString& project_path, const ProjectNames& names) {
  return QStringLiteral("schema =") + RelativeName(project_path, names.schema) + QStringLiteral("\r\n") +
         QStringLiteral("source =") + RelativeName(project_path, names.source);
}

QString PreferencesText(const QString& examples_folder, const QString& project_path) {
  // Appending "/nothing" makes the examples folder the folder that holds the base, which
  // RelativeName and ResolveNearFile work from.
  return QStringLiteral("project=") + RelativeName(examples_folder + QStringLiteral("/nothing"), project_path);
}

QString ReadPreferencesProject(const QString& text, const QString& examples_folder) {
  const QString value = ValueOfKey(QString(), QStringLiteral("project="), text);
  return ResolveNearFile(value, examples_folder + QStringLiteral("/nothing"), examples_folder);
}

QString NewProjectName(const QString& examples_folder) { return examples_folder + QStringLiteral("/New_Project.prj"); }

QString NewElementName(const QString& element, const QString& app_folder) {
  return ResolveInAppFolder(QStringLiteral("New_") + element + QStringLiteral(".txt"), app_folder);
}

SizeLimitAnswer InterpretSizeLimit(const QString& answer) {
  SizeLimitAnswer r;
  if (answer.isEmpty()) return r;
  double value = 0;
  int number = 0;
  QString description;
  // Text that does not read as a finite number is refused with the message below.
  if (!ReadsAsNumber(answer, value) || !std::isfinite(value)) {
    number = 13;
    description = QStringLiteral("Type mismatch");
  } else if (std::nearbyint(value) > 2147483647.0 || std::nearbyint(value) < -2147483648.0) {
    number = 6;
    description = QStringLiteral("Overflow");
  }
  if (number != 0) {
    r.message = QStringLiteral("Cannot interpret size limit: ") + answer + QStringLiteral("\r\n") +
                QString::number(number) + u' ' + description;
    return r;
  }
  // "12.5" rounds to 12, and "9.6" rounds to 10, which passes the check below.
  const double whole = std::nearbyint(value);  // halves to even, as the engine rounds
  if (whole < 10) {
    r.message = QStringLiteral("Size limit is less than 10: ") + answer;
    return r;
  }
  r.change = true;
  r.value = qsizetype(whole);
  return r;
}

}  // namespace quor
