// Runs every registered QtTest suite of the workbench; the exit code counts failures.
#include <QApplication>
#include <QTest>

#include "quor_tests.h"

namespace quor_tests {
std::vector<std::function<std::unique_ptr<QObject>()>>& suites() {
  static std::vector<std::function<std::unique_ptr<QObject>()>> all;
  return all;
}
}  // namespace quor_tests

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failed = 0;
  for (const auto& make : quor_tests::suites()) {
    std::unique_ptr<QObject> suite = make();
    failed += QTest::qExec(suite.get(), argc, argv);
  }
  return failed;
}
