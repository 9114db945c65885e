// quor: the workbench. `quor` opens the last project; `quor SCHEMA [SOURCE]`
// compiles the schema, converts the source, writes the results and exits.
// `--grab FILE` saves a picture of the window after the first run or second.
#include <QApplication>
#include <QTimer>

#include "app_folder.h"
#include "main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quor"));
  QApplication::setOrganizationName(QStringLiteral("morvane"));
  QStringList words = app.arguments().mid(1);
  QString grab;
  const qsizetype g = words.indexOf(QStringLiteral("--grab"));
  if (g >= 0 && g + 1 < words.size()) {
    grab = words[g + 1];
    words.remove(g, 2);
  }
  quor::MainWindow::Options options;
  options.app_folder = quor::PrepareApplicationFolder();
  options.words = words;
  quor::MainWindow w(options);
  if (!grab.isEmpty()) {
    w.end_program = [&w, grab](bool) {
      w.grab().save(grab);
      QCoreApplication::exit(0);
    };
    if (words.isEmpty()) QTimer::singleShot(1500, &w, [&w, grab] { w.grab().save(grab); });
  }
  w.show();
  return app.exec();
}
