// The test bench of a real main window, offscreen, over a fresh application
// folder seeded with the shipped examples; dialogs answered from a list.
#pragma once

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app_folder.h"
#include "main_window.h"

namespace quor_tests {

// A window over a fresh application folder seeded with the shipped examples.
struct Bench {
  QTemporaryDir dir;
  QString app;
  QStringList messages;
  QStringList answers;  // for input boxes and file dialogs, in order
  int ended = 0;
  bool ended_in_run = false;
  std::unique_ptr<quor::MainWindow> w;

  explicit Bench(QStringList words = {}) {
    app = dir.path() + "/app";
    quor::CopyTreeKeeping(quor::ShippedExamplesFolder(), app + "/Examples");
    w = std::make_unique<quor::MainWindow>(quor::MainWindow::Options{app, words});
    w->message_box = [this](const QString& m) { messages << m; };
    w->ask_yes_no = [](const QString&) { return true; };
    w->input_box = [this](const QString&, const QString&, const QString&) {
      return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    w->choose_file = [this](const QString&, const QString&, const QString&, bool) {
      return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    w->open_document = [](const QString&) { return true; };
    w->end_program = [this](bool in_run) {
      ++ended;
      ended_in_run = in_run;
    };
    w->show();
  }
  bool ready() {
    return QTest::qWaitFor([this] { return w->initialised() && w->mode() == u"EDIT"; }, 5000);
  }
  QString examples() const { return app + "/Examples"; }
  QString console() {
    w->console().flush();
    return w->console().box_text();
  }
  QAction* act(const char* name) { return w->action(QString::fromLatin1(name)); }
  // Runs `step` every 20 ms while the next command runs (inside the engine's yields).
  QTimer* drive(std::function<void(QTimer*)> step, int interval_ms = 20) {
    auto* t = new QTimer(w.get());
    t->setInterval(interval_ms);
    QObject::connect(t, &QTimer::timeout, w.get(), [t, step] { step(t); });
    t->start();
    return t;
  }
};

}  // namespace quor_tests
