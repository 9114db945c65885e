// Remembered settings: the recent projects list, where the settings are kept
// during the tests, and the window's geometry and Recent submenu across a
// restart of the real window.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include "main_window.h"
#include "quor_tests.h"
#include "settings.h"
#include "text_box_buffer.h"
#include "window_bench.h"

using quor_tests::Bench;

namespace {

// Each private slot is one QtTest case, and QtTest runs init before every one of them, so no case
// sees the settings another case wrote.
class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { quor_tests::ForgetSettings(); }

  void kept_in_the_test_folder_not_the_users() {
    QVERIFY(!quor_tests::SettingsFolder().isEmpty());
    QVERIFY2(quor::Settings().file_name().startsWith(quor_tests::SettingsFolder() + u'/'),
             qPrintable(quor::Settings().file_name()));
  }

  // The list keeps eight paths, newest first. After /p/1 to /p/10 it holds 10 down to 3, and 1 and
  // 2 have dropped off. Adding 7 again moves it to the front without a second copy. The empty path
  // adds nothing.
  void recent_projects_latest_first_without_repeats() {
    quor::Settings s;
    for (int k = 1; k <= 10; ++k) s.add_recent_project(QStringLiteral("/p/%1.prj").arg(k));
    s.add_recent_project("/p/7.prj");
    s.add_recent_project(QString());
    const QStringList expected{"/p/7.prj", "/p/10.prj", "/p/9.prj", "/p/8.prj",
                               "/p/6.prj", "/p/5.prj",  "/p/4.prj", "/p/3.prj"};
    QCOMPARE(quor::Settings().recent_projects(), expected);
    s.remove_recent_project("/p/9.prj");
    QVERIFY(!quor::Settings().recent_projects().contains("/p/9.prj"));
    QCOMPARE(quor::Settings().recent_projects().size(), quor::Settings::kRecentProjects - 1);
  }

  // The argument 10 is the smallest limit taken. Nothing stored and a stored 5 both give nullopt;
  // a stored 4000 is returned.
  void a_limit_below_the_smallest_is_not_taken() {
    quor::Settings s;
    QCOMPARE(s.text_box_limit(10), std::nullopt);
    s.set_text_box_limit(5);
    QCOMPARE(s.text_box_limit(10), std::nullopt);
    s.set_text_box_limit(4000);
    QCOMPARE(s.text_box_limit(10), std::optional<qsizetype>(4000));
  }

  // The geometry and the projects opened outlive the window; the Recent submenu
  // opens a project again, and forgets one whose file is gone.
  void geometry_and_recent_projects_outlive_the_window() {
    Bench first;
    QVERIFY(first.ready());
    const QString startup = first.w->project_file();
    QVERIFY(!startup.isEmpty());
    const QString other = first.examples() + "/count_words/count_words.prj";
    QVERIFY(QFileInfo::exists(other));
    // The queued answer is what the bench's file chooser returns when actionProjectOpen asks for a
    // project.
    first.answers << other;
    first.w->action("actionProjectOpen")->trigger();
    QCOMPARE(first.w->project_file(), other);
    first.w->setGeometry(first.w->x(), first.w->y(), 777, 555);
    // The window is destroyed before the settings are read, so the checks that follow see what is
    // left once it is gone.
    first.w.reset();
    QCOMPARE(quor::Settings().recent_projects().mid(0, 2), (QStringList{other, startup}));

    Bench again;
    QVERIFY(again.ready());
    QCOMPARE(again.w->size(), QSize(777, 555));
    QMenu* recent = again.w->findChild<QMenu*>("menuRecent");
    QVERIFY(recent);
    // The second window's own start-up project comes first, then the first's.
    auto entry = [&](const QString& path) -> QAction* {
      for (QAction* a : recent->actions())
        if (a->data().toString() == path) return a;
      return nullptr;
    };
    // Each Bench has its own temporary folder, so the second window's start-up project is a
    // different path from the first's. That gives three distinct entries.
    QCOMPARE(recent->actions().size(), 3);
    QCOMPARE(recent->actions().at(0)->data().toString(), again.w->project_file());
    QCOMPARE(recent->actions().at(1)->data().toString(), other);
    QCOMPARE(recent->actions().at(2)->data().toString(), startup);
    // With its file deleted, the entry reports the missing file, is dropped from the settings, and
    // no longer appears in the rebuilt menu.
    QVERIFY(QFile::remove(startup));
    entry(startup)->trigger();
    QCOMPARE(again.messages, QStringList{"Project file not found: " + startup});
    QVERIFY(!quor::Settings().recent_projects().contains(startup));
    QVERIFY(!entry(startup));
    // Reopening a listed project moves it to the top of the menu and loads its schema into the
    // schema box.
    entry(other)->trigger();
    QCOMPARE(again.w->project_file(), other);
    QCOMPARE(recent->actions().at(0)->data().toString(), other);
    QVERIFY(again.w->schema_box().stored_text().contains("..+n.1"));
  }
};

quor_tests::Register reg([] { return std::make_unique<SettingsTest>(); });

}  // namespace

#include "settings_qttest.moc"
