// Runs every registered QtTest suite of the workbench; the exit code counts failures.
// `quor_qttest SuiteName [QtTest options and functions]` runs one suite.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <vector>

#include "quor_tests.h"

namespace quor_tests {
std::vector<std::function<std::unique_ptr<QObject>()>>& suites() {
  static std::vector<std::function<std::unique_ptr<QObject>()>> all;
  return all;
}

namespace {
QString g_settings_folder;
}

QString SettingsFolder() { return g_settings_folder; }

void ForgetSettings() {
  QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("morvane"), QStringLiteral("quor")).clear();
}
}  // namespace quor_tests

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Remembered settings go to a temporary folder, never to the user's.
  QTemporaryDir settings;
  quor_tests::g_settings_folder = settings.path();
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  std::vector<char*> args{argv[0]};
  for (int i = only ? 2 : 1; i < argc; ++i) args.push_back(argv[i]);
  int failed = 0;
  bool found = false;
  for (const auto& make : quor_tests::suites()) {
    std::unique_ptr<QObject> suite = make();
    const char* name = suite->metaObject()->className();
    if (const char* colon = std::strrchr(name, ':')) name = colon + 1;
    if (only && std::strcmp(name, only) != 0) continue;
    found = true;
    quor_tests::ForgetSettings();
    failed += QTest::qExec(suite.get(), int(args.size()), args.data());
  }
  return found ? failed : 1;
}
