// Finding and seeding the application folder. Tested in tests/main_window_qttest.cpp.
#include "app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quor {

// The candidates are tried in order and the first existing folder wins, returned as a cleaned
// path; if none exists, the result is an empty string.
QString ShippedExamplesFolder() {
  const QString exe = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {exe + QStringLiteral("/Examples"), exe + QStringLiteral("/../share/quor/Examples"),
                                   QStringLiteral(QUOR_SHIPPED_EXAMPLES)}) {
    if (QFileInfo(candidate).isDir()) return QDir::cleanPath(candidate);
  }
  return QString();
}

// Walks the tree below from, making each folder and copying only the files missing at the target.
// Each step runs before ok is combined, so one failure does not stop the rest. false means some
// folder or copy failed; skipped existing files count as success.
bool CopyTreeKeeping(const QString& from, const QString& to) {
  bool ok = QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  const QDir base(from);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = to + u'/' + base.relativeFilePath(path);
    if (it.fileInfo().isDir())
      ok = QDir().mkpath(target) && ok;
    else if (!QFileInfo::exists(target))
      ok = QFile::copy(path, target) && ok;
  }
  return ok;
}

QString PrepareApplicationFolder() {
  QString folder = qEnvironmentVariable("QUOR_HOME");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QDir().mkpath(folder);
  const QString shipped = ShippedExamplesFolder();
  // Seeding happens only when Examples is missing altogether, so an existing folder is never
  // topped up. The readme beside the shipped folder is copied only when absent.
  if (!shipped.isEmpty() && !QFileInfo::exists(folder + QStringLiteral("/Examples"))) {
    CopyTreeKeeping(shipped, folder + QStringLiteral("/Examples"));
    const QString readme = shipped + QStringLiteral("/../readme_and_license.htm");
    if (QFileInfo::exists(readme) && !QFileInfo::exists(folder + QStringLiteral("/readme_and_license.htm")))
      QFile::copy(readme, folder + QStringLiteral("/readme_and_license.htm"));
  }
  return folder;
}

}  // namespace quor
