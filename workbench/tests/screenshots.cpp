// quor_screenshots OUTPUT_FOLDER: pictures of the real windows on an X server
// (run under Xvfb by tests/screenshots.sh): the schema box highlighted after a
// run whose schema has a faulty line, and the escape dialog after "add" took
// the palette's selection. The pictures are taken from the screen itself.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "app_folder.h"
#include "escape_dialog.h"
#include "main_window.h"
#include "text_box_buffer.h"

namespace {

const char kSchema[] =
    "Numbers the words of a text and counts them.\n"
    "Everything before the two backslashes is notes.\n"
    "\\\\\n"
    "|output_text_to_console.N\n"
    "|=greeting.\"Words:\"\n"
    "' the engine starts in the state -r\n"
    "-r\n"
    "  .bot      :\"$greeting \\n\"\n"
    "  begin.w   >block :\"{\"           ' push the state block\n"
    "  .w        :..+n.1 :\"$n : \" :.& :\"\\n\" |program\n"
    "              =last.token\n"
    "            end_program\n"
    "  a.b.c.d   :.&                  ' four parts: an error\n"
    "  .eot      :\"words: \" :\"$n \" :.end\n"
    "block\n"
    "  end.w     < :\"}\"\n"
    "  .w        +inner.w . ..\n"
    "|\n"
    "one two begin three end\n";

// Saves what the screen shows inside the widget's window frame.
bool Shoot(QWidget& w, const QString& path) {
  QApplication::processEvents();
  QTest::qWait(300);
  const QRect r = w.frameGeometry();
  const QPixmap shot = w.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  const bool ok = !shot.isNull() && shot.save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: quor_screenshots OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(out);
  QTemporaryDir work;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work.filePath("settings"));
  const QString app_folder = work.filePath("app");
  quor::CopyTreeKeeping(quor::ShippedExamplesFolder(), app_folder + "/Examples");

  bool ok = true;
  {
    quor::MainWindow w(quor::MainWindow::Options{app_folder, {}});
    w.message_box = [](const QString&) {};
    w.end_program = [](bool) {};
    w.move(0, 0);
    w.resize(1100, 620);
    w.show();
    if (!QTest::qWaitFor([&] { return w.initialised() && w.mode() == u"EDIT"; }, 10000)) return 1;
    w.schema_box().set_text(QString::fromUtf8(kSchema));
    w.action("actionRunFromScreen")->trigger();
    w.elementTabs->setCurrentIndex(0);
    w.elementTabs->tabBarClicked(0);
    ok = Shoot(w, out + "/schema_highlighting.png") && ok;
  }
  {
    quor::EscapeDialog d("^", "");
    d.move(40, 40);
    d.show();
    if (!QTest::qWaitForWindowExposed(&d)) return 1;
    d.activateWindow();
    d.paletteEdit->setFocus();
    // CR and LF with the tab before them, then a click on "add".
    d.paletteEdit->setSelection(int(quor::EscapeDialog::Palette().indexOf(QChar(9))), 5);
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    ok = Shoot(d, out + "/escape_dialog_after_add.png") && ok;
  }
  return ok ? 0 : 1;
}
