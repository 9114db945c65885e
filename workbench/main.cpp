// quor: the workbench. `quor` opens the last project; `quor SCHEMA [SOURCE]`
// compiles the schema, converts the source, writes the results and exits.
// `--grab FILE` saves a picture of the window after the first run or second.
// Exit status of `quor SCHEMA [SOURCE]`: 0 normal end; 1 a file missing, an
// error report, a failed write; 130 the run was stopped; 2 no display for the
// interactive workbench.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "app_folder.h"
#include "main_window.h"

namespace {

// Without a display the platform plugin would abort the program. A one-shot
// command-line run needs no screen and runs offscreen; the interactive
// workbench says so and ends with status 2.
bool PrepareDisplay(int argc, char** argv) {
  bool has_words = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--grab") == 0) {
      ++i;
      continue;
    }
    has_words = true;
  }
  const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool needs_display = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
  if (display || !needs_display) return true;
  if (has_words && platform.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }
  std::fprintf(stderr, "quor: no display to open (DISPLAY is not set); give SCHEMA [SOURCE] to run without one\n");
  return false;
}

constexpr char kUsage[] =
    "Usage: quor [SCHEMA [SOURCE]]\n"
    "The morvane workbench: edit, run, trace and debug a schema.\n"
    "\n"
    "  quor                  open the workbench on the last project\n"
    "  quor SCHEMA [SOURCE]  compile SCHEMA, convert SOURCE (a file or a folder), write\n"
    "                        the results into RESULT_FILES beside it, and exit\n"
    "  --grab FILE           save a picture of the window after the run\n"
    "  --version             print the version and exit\n"
    "  --help                print this text and exit\n"
    "\n"
    "Exit status of a one-shot run: 0 normal end; 1 a file missing, an error report or\n"
    "a failed write; 130 the run was stopped; 2 no display for the interactive workbench.\n"
    "See quor(1) and morvane(1).\n";

// --version and --help answer before any window or display is needed.
bool AnswersAtOnce(int argc, char** argv, int& status) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quor %d.%d.%d\n", QUOR_VERSION_MAJOR, QUOR_VERSION_MINOR, QUOR_VERSION_PATCH);
      status = 0;
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      status = 0;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnswersAtOnce(argc, argv, status)) return status;
  if (!PrepareDisplay(argc, argv)) return 2;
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
      QCoreApplication::exit(w.exit_status());
    };
    if (words.isEmpty()) QTimer::singleShot(1500, &w, [&w, grab] { w.grab().save(grab); });
  }
  w.show();
  return app.exec();
}
