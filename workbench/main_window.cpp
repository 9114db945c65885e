// The main window: controls and layout, modes and their enable rules, the run
// commands, the two timers and the exit. The engine runs on this thread; its
// yield hook runs the event loop, so the timer and the run-control commands
// reach a running Go. Project, schema and source commands are in
// main_window_project.cpp. Tested in tests/main_window_qttest.cpp.
#include "main_window.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
// Defined only when the XCB header is present; it gates both the WindowGoneFilter class and its
// installation at the end of build_controls.
#define QUOR_WATCH_XCB 1
#endif

#include "code_edit.h"
#include "escape_dialog.h"
#include "morvane/diagnostic.h"
#include "morvane/files.h"
#include "morvane/qocomp.h"
#include "path_dialog.h"
#include "project.h"
#include "qtext.h"
#include "schema_highlighter.h"
#include "settings.h"
#include "text_box_buffer.h"
#include "text_position.h"

namespace quor {

namespace {

// Joins the lines of every notice and exception report, and read_text_file cuts a failure
// description at its first occurrence.
const QString kCrLf = QStringLiteral("\r\n");
const QString kTitle = QStringLiteral("quor");
// The order must match the order of the addTab calls in build_controls: the tab click handler
// turns an index into a name through this table, and show_element turns a name back into an index.
const char* const kElements[] = {"SCHEMA", "SOURCE", "RESULT", "CONSOLE"};

// The tab stop is eight space widths, measured with the system fixed font set just above, so these
// two lines must keep their order.
CodeEdit* MakeTextBox(const QString& name) {
  auto* box = new CodeEdit;
  box->setObjectName(name);
  box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->setTabStopDistance(box->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  return box;
}

// Read-only because only show_names fills these boxes, from the current paths.
QLineEdit* MakeNameBox(const QString& name) {
  auto* box = new QLineEdit;
  box->setObjectName(name);
  box->setReadOnly(true);
  return box;
}

// The last state is cached in the "highlighted" dynamic property, so the repeated calls made on
// every poll tick skip setStyleSheet when nothing changed. On the first call the property is
// invalid, so the style is always applied; build_controls relies on this to give both flag labels
// their gray look. The colour is ignored when the flag is off.
void Highlight(QLabel* label, bool on, const char* colour) {
  if (label->property("highlighted").isValid() && label->property("highlighted").toBool() == on) return;
  label->setProperty("highlighted", on);
  label->setStyleSheet(
      on ? QStringLiteral("QLabel { background: %1; color: black; border-radius: 3px; padding: 1px 4px; }")
               .arg(QLatin1String(colour))
         : QStringLiteral("QLabel { color: gray; padding: 1px 4px; }"));
}

#ifdef QUOR_WATCH_XCB
// Sees the X server's notice that the main window was destroyed by another client
// (a session or a tool closing it without asking): that counts as closing it.
class WindowGoneFilter : public QAbstractNativeEventFilter {
 public:
  // Keeps the watched window and the callback to run when the X server reports that window
  // destroyed.
  WindowGoneFilter(QWidget* window, std::function<void()> gone) : window_(window), gone_(std::move(gone)) {}
  // Always returns false, so Qt still handles every event it sees; the filter only watches.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask clears the bit X sets on events delivered through SendEvent, so real and sent
    // destroy notices both match.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // Skipped while the window has no native id yet, because an id of zero would compare against a
    // window that is not ours.
    if (window_->internalWinId() != 0 && destroyed->window == xcb_window_t(window_->internalWinId())) gone_();
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> gone_;
};
#endif

}  // namespace

// Every dialog and the program exit go through replaceable std::function members set here, and the
// commands call those members instead of Qt dialogs directly. The hooks are set before
// build_controls and initialise, because initialise can already call notify and so message_box.
MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      console_(QDir::cleanPath(options_.app_folder) + QStringLiteral("/console.txt")) {
  setObjectName("MainWindow");
  clock_.start();
  message_box = [this](const QString& text) { QMessageBox::information(this, kTitle, text); };
  ask_yes_no = [this](const QString& text) {
    return QMessageBox::question(this, kTitle, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  input_box = [this](const QString& title, const QString& prompt, const QString& def) {
    return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, def);
  };
  choose_file = [this](const QString& caption, const QString& start, const QString& filter, bool save) {
    return save ? QFileDialog::getSaveFileName(this, caption, start, filter)
                : QFileDialog::getOpenFileName(this, caption, start, filter);
  };
  // No parent capture is needed, since the caller builds the dialog with its own parent.
  run_path_dialog = [](PathDialog& d) { d.exec(); };
  pick_font = [this](const QFont& current) -> std::optional<QFont> {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current, this);
    return ok ? std::optional<QFont>(font) : std::nullopt;
  };
  // True only when the dialog is accepted; tune_escaping applies nothing otherwise.
  run_escape_dialog = [](EscapeDialog& d) { return d.exec() == QDialog::Accepted; };
  open_document = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  // in_run is true when the poll tick that ends the program runs inside a Go, through the yield
  // hook. _exit then skips every destructor and atexit handler, so the console is flushed and the
  // settings are saved first, and fflush(nullptr) pushes any buffered stdio output, such as the
  // stderr mirror, before the process dies.
  end_program = [this](bool in_run) {
    console_.flush();
    save_window_settings();
    if (in_run) {
      // The engine call is still on the stack and will not return in time:
      // everything is on disk, so leave at once.
      std::fflush(nullptr);
      ::_exit(exit_status_);
    }
    // Set before close() so that closeEvent accepts instead of asking to exit again, and so that
    // later poll ticks return at once.
    ending_ = true;
    close();
    // Ends the main event loop, which returns exit_status_ to the caller of exec.
    QCoreApplication::exit(exit_status_);
  };

  // The controls must exist before the menus, and both before initialise, because apply_enables
  // there touches menus, actions and buttons.
  build_controls();
  build_menus();
  initialise();
}

// The engine hooks are cleared before the engine is released, so no callback from it reaches a
// window that is being torn down. Destroying the native filter also removes it from the
// application.
MainWindow::~MainWindow() {
  save_window_settings();
  gone_filter_.reset();
  morvane::set_yield_hook({});
  morvane::set_message_box_hook({});
  morvane::set_diagnostic_hook({});
  engine_.reset();
  console_.set_box(nullptr);
}

// Finds an action by the object name given in build_menus, and returns null for an unknown name;
// every caller here passes a name that exists.
QAction* MainWindow::action(const QString& object_name) const { return findChild<QAction*>(object_name); }

// ---------------------------------------------------------------- controls

void MainWindow::build_controls() {
  setWindowTitle(kTitle);
  schemaEdit = MakeTextBox("schemaEdit");
  sourceEdit = MakeTextBox("sourceEdit");
  resultEdit = MakeTextBox("resultEdit");
  consoleEdit = MakeTextBox("consoleEdit");
  // The console is output only; a click on one of its lines is handled in eventFilter.
  consoleEdit->setReadOnly(true);
  consoleEdit->set_gutter_visible(false);
  consoleEdit->viewport()->installEventFilter(this);  // a click on a located line jumps to it
  helpEdit = MakeTextBox("helpEdit");
  helpEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  helpEdit->set_gutter_visible(false);
  // The highlighter is attached to the schema document alone; its starting state is moved by the
  // window_moved handler below.
  schema_highlighter_ = new SchemaHighlighter(schemaEdit->document());
  // The schema, source and result boxes are each wrapped in an ElementBox, which holds the stored
  // text and the stretch of it shown in the editor; the console has no wrapper.
  schema_ = new ElementBox(schemaEdit, this);
  source_ = new ElementBox(sourceEdit, this);
  result_ = new ElementBox(resultEdit, this);
  for (ElementBox* b : {schema_, source_, result_}) {
    // Problems found while unescaping are sent through report_exception, so they reach the
    // console, the red label and a notice.
    b->set_note([this](const QString& n) { report_exception(5, n, QStringLiteral("when unescaping in text")); });
    // The box shows only a window of its stored text, so the gutter numbering has to start at the
    // window's first line. For the schema, the highlighter starts in the state reached after the
    // text before the window, and in the notes state when the window starts at 0.
    connect(b, &ElementBox::window_moved, this, [this, b] {
      static_cast<CodeEdit*>(b->box())->set_first_line(b->first_line());
      if (b == schema_)  // a stretch from inside the schema starts past its notes
        schema_highlighter_->set_first_state(b->window_start() > 0
                                                 ? SchemaStateAfter(b->stored_text().left(b->window_start()))
                                                 : SchemaLineState::notes);
      update_positions();
    });
    // Any cursor move refreshes the position boxes and the status bar label.
    connect(b->box(), &QPlainTextEdit::cursorPositionChanged, this, &MainWindow::update_positions);
  }
  for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(consoleEdit), static_cast<QPlainTextEdit*>(helpEdit)})
    connect(e, &QPlainTextEdit::cursorPositionChanged, this, &MainWindow::update_positions);

  elementTabs = new QTabWidget;
  elementTabs->setObjectName("elementTabs");
  elementTabs->addTab(schemaEdit, QStringLiteral("SCHEMA"));
  elementTabs->addTab(sourceEdit, QStringLiteral("SOURCE"));
  elementTabs->addTab(resultEdit, QStringLiteral("RESULT"));
  elementTabs->addTab(consoleEdit, QStringLiteral("CONSOLE"));
  // tabBarClicked can report -1 for a click outside any tab, hence the range check before indexing
  // kElements.
  connect(elementTabs, &QTabWidget::tabBarClicked, this, [this](int index) {
    guard(QStringLiteral("In Tab Element Click."), [&] {
      if (index >= 0 && index < 4) show_element(QString::fromLatin1(kElements[index]));
    });
  });
  // Page 0 holds the element tabs and page 1 the help text; set_mode switches between them
  // according to the sub-mode.
  helpStack = new QStackedWidget;
  helpStack->addWidget(elementTabs);
  helpStack->addWidget(helpEdit);

  projectNameBox = MakeNameBox("projectNameBox");
  schemaNameBox = MakeNameBox("schemaNameBox");
  sourceNameBox = MakeNameBox("sourceNameBox");
  umbrellaNameBox = MakeNameBox("umbrellaNameBox");
  auto* names = new QGridLayout;
  names->addWidget(new QLabel(QStringLiteral("Project:")), 0, 0);
  names->addWidget(projectNameBox, 0, 1);
  names->addWidget(new QLabel(QStringLiteral("Umbrella:")), 0, 2);
  names->addWidget(umbrellaNameBox, 0, 3);
  names->addWidget(new QLabel(QStringLiteral("Schema:")), 1, 0);
  names->addWidget(schemaNameBox, 1, 1);
  names->addWidget(new QLabel(QStringLiteral("Source:")), 1, 2);
  names->addWidget(sourceNameBox, 1, 3);
  // Only the two name-box columns stretch, so the labels keep their natural width.
  names->setColumnStretch(1, 1);
  names->setColumnStretch(3, 1);

  // The control frame.
  controlFrame = new QFrame;
  controlFrame->setObjectName("controlFrame");
  controlFrame->setFrameShape(QFrame::StyledPanel);
  // The frame has a fixed width, so the element tabs take all the extra width of the window.
  controlFrame->setFixedWidth(230);
  progressBar = new QProgressBar;
  progressBar->setObjectName("progressBar");
  progressBar->setTextVisible(true);
  // A 0..1 range with value 0 shows an empty bar; refresh_run_control falls back to the same state
  // whenever there is no run worth showing.
  progressBar->setRange(0, 1);
  progressBar->setValue(0);
  // The same text refresh_run_control shows when the engine reports an empty label.
  progressLabel = new QLabel(QStringLiteral("Tolvo is silent ... "));
  progressLabel->setObjectName("progressLabel");
  // Position boxes are read-only and right-aligned; update_positions writes 1-based numbers into
  // them.
  auto position_box = [](const QString& name) {
    auto* b = new QLineEdit;
    b->setObjectName(name);
    b->setReadOnly(true);
    b->setAlignment(Qt::AlignRight);
    return b;
  };
  columnBox = position_box("columnBox");
  lineBox = position_box("lineBox");
  positionBox = position_box("positionBox");
  hexButton = new QPushButton(QStringLiteral("hex"));
  hexButton->setObjectName("hexButton");
  browserButton = new QPushButton(QStringLiteral("View in Default Browser"));
  browserButton->setObjectName("browserButton");
  controlFrameButton = new QPushButton(QStringLiteral("Control Frame"));
  controlFrameButton->setObjectName("controlFrameButton");
  endButton = new QPushButton(QStringLiteral("&End"));
  endButton->setObjectName("endButton");
  clearWarningButton = new QPushButton(QStringLiteral("Clear"));
  clearWarningButton->setObjectName("clearWarningButton");
  busyLabel = new QLabel(QStringLiteral("idle"));
  busyLabel->setObjectName("busyLabel");
  busyLabel->setAlignment(Qt::AlignCenter);
  escapedLabel = new QLabel;
  escapedLabel->setObjectName("escapedLabel");
  windowLabel = new QLabel;
  windowLabel->setObjectName("windowLabel");
  windowLabel->setWordWrap(true);
  debugLabel = new QLabel(QStringLiteral("Debug"));
  debugLabel->setObjectName("debugLabel");
  stepLabel = new QLabel(QStringLiteral("Step"));
  stepLabel->setObjectName("stepLabel");
  exceptionLabel = new QLabel(QStringLiteral("exception"));
  exceptionLabel->setObjectName("exceptionLabel");
  // The exception label has a fixed red style and is only shown by report_exception; clear_warning
  // hides it together with the Clear button.
  exceptionLabel->setStyleSheet(QStringLiteral("QLabel { background: #e05050; color: white; padding: 1px 4px; }"));
  // With the property not yet set, these calls always apply the gray "off" style.
  Highlight(debugLabel, false, "");
  Highlight(stepLabel, false, "");
  exceptionLabel->hide();
  clearWarningButton->hide();

  auto* frame = new QVBoxLayout(controlFrame);
  frame->addWidget(busyLabel);
  frame->addWidget(progressBar);
  frame->addWidget(progressLabel);
  auto* positions = new QGridLayout;
  positions->addWidget(new QLabel(QStringLiteral("column")), 0, 0);
  positions->addWidget(columnBox, 0, 1);
  positions->addWidget(new QLabel(QStringLiteral("line")), 1, 0);
  positions->addWidget(lineBox, 1, 1);
  positions->addWidget(new QLabel(QStringLiteral("position")), 2, 0);
  positions->addWidget(positionBox, 2, 1);
  frame->addLayout(positions);
  frame->addWidget(windowLabel);
  auto* flags = new QHBoxLayout;
  flags->addWidget(debugLabel);
  flags->addWidget(stepLabel);
  flags->addStretch();
  frame->addLayout(flags);
  auto* hex = new QHBoxLayout;
  hex->addWidget(hexButton);
  hex->addWidget(escapedLabel, 1);
  frame->addLayout(hex);
  auto* exc = new QHBoxLayout;
  exc->addWidget(exceptionLabel, 1);
  exc->addWidget(clearWarningButton);
  frame->addLayout(exc);
  // The stretch pushes the three buttons to the bottom of the frame.
  frame->addStretch();
  frame->addWidget(browserButton);
  frame->addWidget(controlFrameButton);
  frame->addWidget(endButton);

  auto* work = new QHBoxLayout;
  work->addWidget(helpStack, 1);
  work->addWidget(controlFrame);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addLayout(names);
  layout->addLayout(work, 1);
  setCentralWidget(central);
  cursorPositionLabel = new QLabel;
  cursorPositionLabel->setObjectName("cursorPositionLabel");
  statusBar()->addPermanentWidget(cursorPositionLabel);
  // This is the default size; restore_settings, called from initialise, may replace it with the
  // saved geometry.
  resize(1000, 640);

  // Single-shot, started once at the end of continue_initialisation; it starts a run only when
  // auto_run_ is set, which only a command-line start does.
  autorunTimer = new QTimer(this);
  autorunTimer->setObjectName("autorunTimer");
  autorunTimer->setSingleShot(true);
  autorunTimer->setInterval(200);
  // Repeats every 100 ms: the first tick finishes start-up, and later ticks refresh the run
  // control, flush the console when due and carry out a requested exit.
  pollTimer = new QTimer(this);
  pollTimer->setObjectName("pollTimer");
  pollTimer->setInterval(100);
  connect(autorunTimer, &QTimer::timeout, this, [this] {
    guard(QStringLiteral("In the autorun timer."), [&] {
      if (auto_run_) go();
    });
  });
  connect(pollTimer, &QTimer::timeout, this, [this] {
    // Once end_program has begun closing the window, ticks do nothing more.
    if (ending_) return;
    // The flag is set before the call, so a tick that arrives while start-up is running (inside a
    // dialog's event loop, for instance) or after it has thrown does not start it again.
    if (!initialised_) {
      initialised_ = true;
      guard(QStringLiteral("when continue application form initialization in timer"),
            [&] { continue_initialisation(); });
      return;
    }
    refresh_run_control();
    console_.flush_if_due();
    // The exit happens once the run has left PROCESSING, or when the deadline passes. Example: an
    // exit requested at 5000 ms gets a deadline of 6000 ms, and a run still going at 6100 ms is
    // ended anyway.
    if (exit_requested_ && (clock_.elapsed() > exit_deadline_ || mode_ != u"PROCESSING")) {
      // A tick can arrive from inside Go through the yield hook; run_depth_ is then above zero and
      // the engine must not be released under its own call.
      const bool in_run = run_depth_ > 0;
      if (!in_run) engine_.reset();
      // Stopping the timer keeps a later tick from calling end_program a second time.
      pollTimer->stop();
      if (end_program) end_program(in_run);
    }
  });

  connect(hexButton, &QPushButton::clicked, this,
          [this] { guard(QStringLiteral("In hex."), [&] { tune_escaping(); }); });
  connect(browserButton, &QPushButton::clicked, this,
          [this] { guard(QStringLiteral("In View in Default Browser."), [&] { view_in_browser(); }); });
  connect(controlFrameButton, &QPushButton::clicked, this,
          [this] { guard(QStringLiteral("In Control Frame Click."), [&] { toggle_control_frame(); }); });
  connect(endButton, &QPushButton::clicked, this,
          [this] { guard(QStringLiteral("In End."), [&] { request_exit(); }); });
  connect(clearWarningButton, &QPushButton::clicked, this, [this] { clear_warning(); });
  // The filter is installed application-wide, so the End key works during a run whichever widget
  // has the focus.
  qApp->installEventFilter(this);
#ifdef QUOR_WATCH_XCB
  // The native filter understands only XCB events, so it is installed only on that platform.
  if (QGuiApplication::platformName() == u"xcb") {
    // A window destroyed by another client goes through the same exit path as the End button.
    gone_filter_ = std::make_unique<WindowGoneFilter>(this, [this] { request_exit(); });
    qApp->installNativeEventFilter(gone_filter_.get());
  }
#endif
}

void MainWindow::build_menus() {
  // Each action gets an object name, which is how action() and the tests find it, and its body
  // runs inside guard with the given location text, so an exception becomes a report instead of
  // leaving the slot. With a null menu, the action goes straight onto the menu bar.
  auto add = [this](QMenu* menu, const QString& name, const QString& caption, const QString& where,
                    std::function<void()> body) {
    QAction* a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, where, body = std::move(body)] { guard(where, body); });
    return a;
  };
  projectMenu = menuBar()->addMenu(QStringLiteral("&Project"));
  projectMenu->setObjectName("menuProject");
  add(projectMenu, "actionProjectNew", "&New", "In menu Project New.", [this] { new_project(); });
  add(projectMenu, "actionProjectOpen", "&Open", "In menu Project Open.", [this] { open_project(); });
  recentMenu = projectMenu->addMenu(QStringLiteral("&Recent"));
  recentMenu->setObjectName("menuRecent");
  add(projectMenu, "actionWithoutProject", "&Without Project", "In menu Without Project.", [this] { drop_project(); });
  projectMenu->addSeparator();
  add(projectMenu, "actionProjectSave", "&Save", "In menu Project Save.", [this] { save_project_command(); });
  add(projectMenu, "actionProjectSaveAs", "Save &As", "In menu Project Save As.", [this] { save_project_as(); });
  add(projectMenu, "actionSaveAll", "Save A&ll", "In menu Save All.", [this] { save_all(); });
  projectMenu->addSeparator();
  add(projectMenu, "actionTextBoxSizeLimit", "Text Box Size Limit", "In menu Text Box Size Limit.",
      [this] { ask_text_box_limit(); });

  // The Schema and Source menus are built the same way; the object names join a prefix and a
  // suffix, for example "actionSchemaRun", and each body captures its element by value.
  for (const QString& element : {QStringLiteral("SCHEMA"), QStringLiteral("SOURCE")}) {
    const bool schema = element == u"SCHEMA";
    QMenu* m = menuBar()->addMenu(schema ? QStringLiteral("&Schema") : QStringLiteral("So&urce"));
    const QString p = schema ? QStringLiteral("actionSchema") : QStringLiteral("actionSource");
    const QString w = schema ? QStringLiteral("Schema") : QStringLiteral("Source");
    m->setObjectName(schema ? QStringLiteral("menuSchema") : QStringLiteral("menuSource"));
    (schema ? schemaMenu : sourceMenu) = m;
    add(m, p + "New", "&New", "In " + w + " New.", [this, element] { new_element(element); });
    add(m, p + "Open", "&Open", "In " + w + " Open.", [this, element] { open_element(element); });
    add(m, p + "Run", "&Run", "In Run " + w + ".", [this, element] { run_element(element); });
    m->addSeparator();
    add(m, p + "Save", "&Save", "In " + w + " Save.", [this, element] { save_element(element); });
    add(m, p + "SaveAs", "Save &As", "In " + w + " Save As.", [this, element] { save_element_as(element); });
    add(m, p + "Exclude", "&Exclude", "In " + w + " Exclude.", [this, element] { exclude_element(element); });
  }
  add(nullptr, "actionRunFromScreen", "&Run", "In menu Run.", [this] { run_on_screen(); });
  add(nullptr, "actionGo", "&Go", "In menu Go.", [this] { go(); });
  // Step starts disabled; apply_enables and refresh_run_control enable it only while the engine
  // reports itself suspended.
  add(nullptr, "actionStep", "S&tep", "In menu Step.", [this] { allow_step(); })->setEnabled(false);
  add(nullptr, "actionStop", "St&op", "In menu Stop.", [this] { stop(); });

  controlMenu = menuBar()->addMenu(QStringLiteral("&Control"));
  controlMenu->setObjectName("menuControl");
  // The captions of Suspend and Debug also hold the wanted state: send_debug_and_suspend reads
  // their first three characters.
  add(controlMenu, "actionSuspend", "&Suspend", "In menu Suspend.", [this] { toggle_suspend(); });
  add(controlMenu, "actionDebug", "&Debug", "In menu Debug.", [this] { toggle_debug(); });
  add(controlMenu, "actionResetCompiler", "&Reset Compiler", "In menu Reset Compiler.", [this] { reset_engine(); });
  add(controlMenu, "actionRunWithoutReset", "R&un without Reset", "In menu Run without Reset.",
      [this] { run_without_reset(); });
  add(controlMenu, "actionControlFrame", "Control &Frame", "In Control Frame Click.",
      [this] { toggle_control_frame(); });
  add(controlMenu, "actionClearWarning", "&Clear Warning", "In menu Clear Warning.", [this] { clear_warning(); });
  add(controlMenu, "actionClearConsole", "Clear C&onsole", "In menu Clear Console.", [this] { console_.clear_box(); });
  controlMenu->addSeparator();
  add(controlMenu, "actionViewCompiledSchema", "&View Compiled Schema", "In menu View Compiled Schema.",
      [this] { print_listing(0); });
  add(controlMenu, "actionViewRunTimeHelp", "View Compiler State and Run-Time Help", "In menu View Run-Time Help.",
      [this] { print_listing(1); });
  add(controlMenu, "actionViewCurrentDialog", "View Current Dialog", "In menu View Current Dialog.",
      [this] { print_listing(2); });
  add(controlMenu, "actionViewVariable", "Vie&w Variable", "In menu View Variable.", [this] { view_variable(); });
  add(controlMenu, "actionGoToPosition", "Go to &Position", "In menu Go to Position.", [this] {
    ask_position();
  })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  controlMenu->addSeparator();
  add(controlMenu, "actionWrap", "(Un)Wrap To Window", "In menu Wrap.", [] {})->setEnabled(false);

  add(nullptr, "actionFont", "&Font", "exception when selecting a font.", [this] { choose_font(); });

  helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  helpMenu->setObjectName("menuHelp");
  add(helpMenu, "actionReadMe", "Read&Me", "In menu ReadMe.", [this] { open_readme(); });
  add(helpMenu, "actionHelp", "&Help", "In menu Help.", [this] { open_help(); });
  // The empty mode leaves the run mode as it is and changes only the help sub-mode.
  add(helpMenu, "actionCloseHelp", "&Close Help", "In menu Close Help.",
      [this] { set_mode(QString(), QStringLiteral("NOHELP")); });
  add(helpMenu, "actionSaveHelpText", "&Save Help Text", "In menu Save Help Text.", [this] { save_help_text(); });
  add(helpMenu, "actionAbout", "&About", "In menu About.", [this] { show_about(); });
}

// ---------------------------------------------------------------- start-up

void MainWindow::initialise() {
  guard(QStringLiteral("When initializing main form."), [&] {
    // Every folder and file used later is derived from the cleaned application folder.
    app_folder_ = QDir::cleanPath(options_.app_folder);
    examples_folder_ = app_folder_ + QStringLiteral("/Examples");
    help_folder_ = examples_folder_ + QStringLiteral("/help");
    help_file_ = help_folder_ + QStringLiteral("/help_about_help.txt");
    console_file_ = app_folder_ + QStringLiteral("/console.txt");
    // From here on console_ writes into consoleEdit, and its own failures arrive as exception
    // reports.
    console_.set_box(consoleEdit);
    console_.set_failure_report(
        [this](const QString& where, const QString& what) { report_exception(75, what, where); });
    // The engine gets this writer in start_engine. Its questions are answered yes without asking
    // in a command-line run, or when no ask_yes_no is set, and its third callback is the request
    // to exit.
    console_writer_ = std::make_shared<ConsoleWriter>(
        console_, [this](const QString& q) { return options_.words.isEmpty() && ask_yes_no ? ask_yes_no(q) : true; },
        [this] { request_exit(); });
    // The engine calls this hook during Go, which is how timers and menu commands keep running
    // while a conversion is in progress.
    morvane::set_yield_hook([this] { yield_to_window(); });
    if (!options_.words.isEmpty()) console_.set_mirror(stderr);  // a command-line run shows its console
    morvane::set_message_box_hook([this](const std::u16string& text) { notify(Q(text)); });
    morvane::set_diagnostic_hook([this](const morvane::Diagnostic& d) { take_diagnostic(d); });

    const QFileInfo examples(examples_folder_);
    if (!examples.exists() || !examples.isDir()) {
      notify(QStringLiteral("Missed \"Examples\" folder.") + kCrLf +
             QStringLiteral("This folder must be put in application folder") + kCrLf + QStringLiteral("after ") +
             kTitle + QStringLiteral(" installation. "));
    }
    // The file is removed at each start, so the console file holds only this session's output.
    QFile::remove(console_file_);
    restore_settings();
    fill_recent_menu();
    QString failure;
    // If the help file is missing or empty, help_file_ is cleared, and save_help_text then refuses
    // to write.
    const QString about = read_text_file(help_file_, &failure);
    helpEdit->setPlainText(about);
    if (about.isEmpty()) help_file_.clear();
    // Index 3 is CONSOLE in kElements, which keeps the tab and current_element_ in agreement.
    elementTabs->setCurrentIndex(3);
    current_element_ = QStringLiteral("CONSOLE");
    apply_enables();
    // The rest of start-up waits for the first poll tick, which only arrives once the event loop
    // is running.
    pollTimer->start();
  });
}

void MainWindow::continue_initialisation() {
  QStringList words = options_.words;
  // Interactive start: preferences, then the project, which is also remembered, then a fresh
  // engine before the project is saved.
  if (words.isEmpty()) {
    load_preferences();
    load_project();
    remember_project();
    reset_engine();
    save_project();
  } else {
    // With auto_run_ set, the autorun timer calls go, and go requests the exit when it finishes.
    auto_run_ = true;
    // A relative name on the command line means one in the current folder.
    auto full = [](const QString& w) { return QDir::cleanPath(QFileInfo(w).absoluteFilePath()); };
    // The first word is the schema and the optional second word the source; for example "a.sch",
    // given in /work, becomes /work/a.sch.
    schema_path_ = full(words.value(0));
    source_path_ = words.size() > 1 ? full(words.value(1)) : QString();
    show_names();
  }
  result_->set_text(result_->stored_text());
  // Every start ends in EDIT mode with the element tabs shown instead of the help text.
  set_mode(QStringLiteral("EDIT"), QStringLiteral("NOHELP"));
  if (QWidget* shown = elementTabs->currentWidget()) shown->setFocus();  // typing goes to the element shown
  autorunTimer->start();
  show_idle();
}

// ---------------------------------------------------------------- engine

void MainWindow::start_engine() {
  // Always builds a new engine, clears its stopped and has-run flags and hands it the console
  // writer. It does not send the Debug and Suspend captions itself; callers follow with
  // send_debug_and_suspend.
  line(QStringLiteral("Resetting compiler ... "));
  action("actionDebug")->setEnabled(true);
  action("actionSuspend")->setEnabled(true);
  action("actionStep")->setEnabled(false);
  engine_ = std::make_unique<morvane::qocomp>();
  engine_stopped_ = false;
  engine_has_run_ = false;
  engine_->give_write_method(console_writer_, u"D");
}

void MainWindow::reset_engine() {
  if (run_depth_ > 0) return;  // never release the engine under a running call
  engine_.reset();
  start_engine();
}

// A stopped engine is replaced only when no call is on the stack; otherwise it is kept. A live
// engine is reused with its state, which is what lets Run without Reset and the Run command of a
// single element continue from earlier compilations.
void MainWindow::ensure_engine() {
  if (engine_ && engine_stopped_ && run_depth_ == 0) {
    // A stopped engine returns from every later Go at once: the next run gets a fresh one.
    line(QStringLiteral("The last run was stopped; a fresh engine takes the next one ... "));
    engine_.reset();
    start_engine();
    // start_engine does not pass the wanted debug and suspend state on to the new engine, so it is
    // sent here.
    send_debug_and_suspend();
    return;
  }
  if (!engine_) start_engine();
}

void MainWindow::yield_to_window() {
  // A suspended run waits at its step gate, which calls this back to back; a
  // step being taken calls it only now and then, at least 10 ms apart. So a
  // few calls in quick succession while suspended mean the gate is waiting:
  // then sleep until something happens (a command, the poll timer) or the
  // wake-up below, instead of spinning through the event loop. A command that
  // changes what the gate waits for (step, resume, stop) ends the sleep at once.
  const qint64 now = clock_.nsecsElapsed();
  // The counter grows while the gap since the previous yield ended is under kQuickYieldNs and
  // drops back to 0 otherwise. Tracing four back-to-back calls after a pause: 0, 1, 2, 3, so the
  // fourth is the first to sleep.
  quick_yields_ = now - last_yield_end_ < kQuickYieldNs ? quick_yields_ + 1 : 0;
  // The sleep is skipped while another sleep is already running, since a yield made from inside
  // that loop must not nest a second loop, and when no Go is on the stack.
  if (quick_yields_ >= 3 && !suspended_loop_ && engine_ && run_depth_ > 0 && engine_->IsSuspended()) {
    // This only counts the sleeps; nothing in this file reads the count.
    ++suspended_waits_;
    QEventLoop loop;
    // The pointer lets wake_suspended_run quit the loop early; it is cleared afterwards because
    // the loop lives on this stack frame.
    suspended_loop_ = &loop;
    // With the loop as the context object, the wake-up timer is dropped if the loop goes away
    // first.
    QTimer::singleShot(kSuspendedWakeMs, &loop, &QEventLoop::quit);
    loop.exec();
    suspended_loop_ = nullptr;
  } else {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // The end time is taken after the events have been handled, so time spent in handlers does not
  // count as a gap.
  last_yield_end_ = clock_.nsecsElapsed();
}

void MainWindow::send_debug_and_suspend() {
  if (engine_) {
    // The captions carry the state: "R&esume" (upper-cased "R&E") means a suspend is wanted, and
    // "Stop &Debug" ("STO") means debug is on.
    engine_->Suspend_State(action("actionSuspend")->text().left(3).toUpper() == u"R&E");
    if (action("actionDebug")->text().left(3).toUpper() == u"STO")
      engine_->SetDebugOn();
    else
      engine_->SetDebugOff();
  }
  // Runs even without an engine; refresh_run_control then returns at once and the captions stay as
  // the user set them.
  refresh_run_control();
}

void MainWindow::run_screen_text(const QString& which) {
  // A Stop that has already been given also skips the next element: stop_requested_ is cleared
  // only when the mode leaves PROCESSING.
  if (stop_requested_) return;
  line(QStringLiteral("Starting ") + which + QStringLiteral(" compilation ... "));
  ElementBox* box = box_of(which);
  const QString text = box->take_text();
  // Only an empty schema ends the compilation; an empty source is still passed to the engine.
  if (which == u"SCHEMA" && text.isEmpty()) {
    line(QStringLiteral("Empty ") + which + QStringLiteral(" text. Compilation terminated ... "));
    return;
  }
  // The console is brought forward while the compilation runs; the result replaces it afterwards.
  show_element(QStringLiteral("CONSOLE"));
  ensure_engine();
  QString result;
  {
    // run_depth_ tells reset_engine, ensure_engine, yield_to_window and the exit tick that an
    // engine call is on the stack; the Leave guard lowers it again even if Go throws.
    ++run_depth_;
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{run_depth_};
    engine_has_run_ = true;
    // Names the element being compiled, and only for the duration of the Go call.
    screen_element_ = which;
    // path_of gives the element's file path, so the engine can name the text it compiles.
    engine_->Go(T(path_of(which)), T(text), u"N", u"N");
    screen_element_.clear();
    result = Q(engine_->GetResultText());
  }
  line(which + QStringLiteral(" compilation terminated ... "));
  console_.flush();  // the run's last batch is shown now, not at the next tick
  result_->set_text(result);
  show_element(QStringLiteral("RESULT"));
}

// An empty path is skipped silently, and a path under three characters, such as "/", is refused
// with a notice.
void MainWindow::run_from_disk(const QString& path, const QString& save_flag) {
  if (stop_requested_ || path.isEmpty()) return;
  if (path.size() < 3) {
    notify(QStringLiteral("File/folder ") + kCrLf + path + kCrLf + QStringLiteral("may be a root ... ") +
           QStringLiteral("and will not be proceessed ... "));
    return;
  }
  set_mode(QStringLiteral("PROCESSING"), QString());
  ensure_engine();
  QString result;
  {
    ++run_depth_;
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{run_depth_};
    engine_has_run_ = true;
    // Unlike a screen run, no text is passed in: the engine reads the file or folder at the path
    // itself.
    engine_->Go(T(path), u"", u"Y", T(save_flag));
    result = Q(engine_->GetResultText());
  }
  if (result.isEmpty()) line(QStringLiteral("Last text result is empty ... "));
  result_->set_text(result);
  show_element(QStringLiteral("RESULT"));
  line(QStringLiteral("project-unit terminated ..."));
  console_.flush();
}

// ---------------------------------------------------------------- modes

void MainWindow::set_mode(const QString& mode, const QString& sub_mode) {
  // An empty mode or an empty sub-mode leaves that part unchanged, and apply_enables runs in every
  // case.
  if (!mode.isEmpty()) {
    mode_ = mode;
    if (mode_ == u"PROCESSING") {
      show_element(QStringLiteral("CONSOLE"));
      show_busy();
    } else {
      // Leaving PROCESSING clears stop_requested_. Example: a Stop during the schema pass of Run
      // without Reset sets it, the following set_mode to PROCESSING keeps it, the source pass
      // returns at once, and the final EDIT clears it.
      stop_requested_ = false;
      show_idle();
    }
  }
  if (!sub_mode.isEmpty()) {
    sub_mode_ = sub_mode;
    if (sub_mode_ == u"HELP") {
      helpStack->setCurrentWidget(helpEdit);
      helpEdit->setFocus();
    } else {
      helpStack->setCurrentWidget(elementTabs);
    }
  }
  apply_enables();
}

void MainWindow::apply_enables() {
  // While a run is in progress, or while help is shown, no command that starts a run, and no
  // project, schema or source menu, is available.
  const bool processing = mode_ == u"PROCESSING";
  const bool help = sub_mode_ == u"HELP";
  for (const char* name : {"actionRunFromScreen", "actionRunWithoutReset", "actionGo", "actionResetCompiler"})
    action(name)->setEnabled(!processing && !help);
  for (QMenu* m : {projectMenu, schemaMenu, sourceMenu}) m->menuAction()->setEnabled(!processing && !help);
  controlMenu->menuAction()->setEnabled(true);  // run control stays reachable while help is read
  browserButton->setEnabled(!processing);
  action("actionStop")->setEnabled(processing);
  action("actionCloseHelp")->setEnabled(help);
  // Step is enabled only when an engine exists and reports itself suspended.
  action("actionStep")->setEnabled(engine_ && engine_->IsSuspended());
}

// A name not found in kElements is ignored and leaves current_element_ unchanged.
void MainWindow::show_element(const QString& element) {
  for (int i = 0; i < 4; ++i) {
    if (element == QLatin1String(kElements[i])) {
      elementTabs->setCurrentIndex(i);
      current_element_ = element;
      update_positions();
      return;
    }
  }
}

void MainWindow::show_names() {
  // Relative schema and source paths are resolved in the application folder and stored back into
  // the members. A path that starts with '/' counts as absolute.
  auto full = [this](QString& p) {
    if (!p.isEmpty() && !p.startsWith(u'/')) p = ResolveInAppFolder(p, app_folder_);
  };
  full(schema_path_);
  full(source_path_);
  // With a project open, the boxes show names relative to the project file, and the tooltips show
  // the full paths.
  auto shown = [this](const QString& p) {
    return project_file_.isEmpty() || p.isEmpty() ? p : RelativeName(project_file_, p);
  };
  projectNameBox->setText(shown(project_file_));
  projectNameBox->setToolTip(project_file_);
  schemaNameBox->setText(shown(schema_path_));
  schemaNameBox->setToolTip(schema_path_);
  sourceNameBox->setText(shown(source_path_));
  sourceNameBox->setToolTip(source_path_);
  // The umbrella box shows the folder of the source path, or nothing when there is no source.
  umbrellaNameBox->setText(source_path_.isEmpty() ? QString() : FolderOf(source_path_));
  setWindowTitle(project_file_.isEmpty() ? kTitle
                                         : kTitle + QStringLiteral(" - ") + QFileInfo(project_file_).fileName());
}

void MainWindow::show_busy() {
  busyLabel->setText(QStringLiteral("busy: running ..."));
  busyLabel->setStyleSheet(
      QStringLiteral("QLabel { background: #f0c040; color: black; font-weight: bold; padding: 2px; }"));
}

void MainWindow::show_idle() {
  busyLabel->setText(QStringLiteral("idle"));
  busyLabel->setStyleSheet(QStringLiteral("QLabel { background: #9fd89f; color: black; padding: 2px; }"));
}

// Called on every poll tick and after each debug or suspend change; without an engine it does
// nothing.
void MainWindow::refresh_run_control() {
  if (!engine_) return;
  int32_t size = 0;
  std::u16string label16;
  // The call returns the position and fills in the size and the label.
  const int32_t pos = engine_->GetProgress(size, label16);
  // Idle, only a run that went through shows its full bar; one cut short by a
  // compile error or a stop shows no percentage beside "idle".
  if (size > 0 && engine_has_run_ && (mode_ == u"PROCESSING" || pos >= size)) {
    // Example: with size 200 in EDIT mode, position 200 shows a full bar, while position 80 (a run
    // cut short) falls to the empty branch.
    progressBar->setRange(0, size);
    progressBar->setValue(std::clamp(pos, 0, size));
  } else {
    progressBar->setRange(0, 1);
    progressBar->reset();  // no text in progress: no bar and no percentage
  }
  QString label = Q(label16);
  // A label over 19 characters keeps only its last 19 behind "...", so a 25-character label shows
  // as 22 characters; the tooltip keeps the whole text.
  if (label.isEmpty())
    label = QStringLiteral("Tolvo is silent ... ");
  else if (label.size() > 19)
    label = QStringLiteral("...") + label.right(19);
  progressLabel->setText(label);
  progressLabel->setToolTip(Q(label16));
  // Once an engine exists, the captions follow its real state, which overwrites whatever caption a
  // toggle has just set.
  const bool suspended = engine_->IsSuspended();
  action("actionStep")->setEnabled(suspended);
  action("actionSuspend")->setText(suspended ? QStringLiteral("R&esume") : QStringLiteral("&Suspend"));
  Highlight(stepLabel, suspended, "#f0c040");
  const bool debug = engine_->IsDebugOn();
  action("actionDebug")->setText(debug ? QStringLiteral("Stop &Debug") : QStringLiteral("&Debug"));
  Highlight(debugLabel, debug, "#80b0ff");
}

// ---------------------------------------------------------------- commands

void MainWindow::run_on_screen() {
  // Always starts from a fresh engine, unlike Run without Reset.
  reset_engine();
  send_debug_and_suspend();
  run_without_reset();
}

void MainWindow::run_without_reset() {
  // Schema first, then source. The second set_mode brings the console forward again, because the
  // schema pass ended by showing RESULT.
  forget_located();
  set_mode(QStringLiteral("PROCESSING"), QString());
  ensure_engine();
  run_screen_text(QStringLiteral("SCHEMA"));
  set_mode(QStringLiteral("PROCESSING"), QString());
  run_screen_text(QStringLiteral("SOURCE"));
  set_mode(QStringLiteral("EDIT"), QString());
}

void MainWindow::go() {
  // Go always resets the engine and runs the files on disk, not the text in the boxes.
  forget_located();
  set_mode(QStringLiteral("PROCESSING"), QString());
  reset_engine();
  send_debug_and_suspend();
  // auto_run_ is set only by a command-line start, so only that run checks the files and exits by
  // itself.
  if (auto_run_ && !check_command_line_files()) {
    set_mode(QStringLiteral("EDIT"), QString());
    request_exit();
    return;
  }
  // The schema pass gets save flag "Y" only when there is no source; the source pass always gets
  // "Y". After a Stop during the schema pass, the source pass returns at once.
  run_from_disk(schema_path_, source_path_.isEmpty() ? QStringLiteral("Y") : QStringLiteral("N"));
  run_from_disk(source_path_, QStringLiteral("Y"));
  note_run_status();
  set_mode(QStringLiteral("EDIT"), QString());
  if (auto_run_) request_exit();
}

void MainWindow::run_element(const QString& which) {
  // Runs one element's screen text on the current engine; ensure_engine replaces it only when it
  // is missing or stopped.
  forget_located();
  set_mode(QStringLiteral("PROCESSING"), QString());
  ensure_engine();
  send_debug_and_suspend();
  run_screen_text(which);
  set_mode(QStringLiteral("EDIT"), QString());
}

void MainWindow::wake_suspended_run() {
  quick_yields_ = 0;  // what follows runs without sleeping until the gate waits again
  // Quits the sleep in yield_to_window, if there is one, so the engine sees the command at once.
  if (suspended_loop_) suspended_loop_->quit();
}

void MainWindow::allow_step() {
  wake_suspended_run();
  if (engine_) engine_->AllowToDoStep();
}

// Clearing auto_run_ keeps a stopped command-line run from being started again. The engine is
// marked stopped, so ensure_engine gives the next run a fresh one.
void MainWindow::stop() {
  auto_run_ = false;
  stop_requested_ = true;
  wake_suspended_run();
  if (engine_) {
    engine_->command_stop();
    engine_stopped_ = true;
  }
}

void MainWindow::toggle_suspend() {
  QAction* a = action("actionSuspend");
  // Flips the caption: "R&esume" becomes "&Suspend", and the reverse.
  a->setText(a->text().left(3).toUpper() == u"R&E" ? QStringLiteral("&Suspend") : QStringLiteral("R&esume"));
  send_debug_and_suspend();  // without an engine the caption carries the wish to the next one
  // A resume must end the gate's sleep at once instead of waiting for the wake-up timer.
  wake_suspended_run();
}

void MainWindow::toggle_debug() {
  QAction* a = action("actionDebug");
  // "&Debug", upper-cased "&DE", becomes "Stop &Debug"; anything else becomes "&Debug".
  a->setText(a->text().left(3).toUpper() == u"&DE" ? QStringLiteral("Stop &Debug") : QStringLiteral("&Debug"));
  send_debug_and_suspend();
}

void MainWindow::toggle_control_frame() { controlFrame->setVisible(!controlFrame->isVisible()); }

void MainWindow::clear_warning() {
  exceptionLabel->hide();
  clearWarningButton->hide();
}

// The listing is counted as a run, so reset_engine and the exit tick leave the engine in place
// while it prints.
void MainWindow::print_listing(int which) {
  show_element(QStringLiteral("CONSOLE"));
  // Without an engine, only the console tab is shown.
  if (!engine_) return;
  ++run_depth_;
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{run_depth_};
  if (which == 0) engine_->PrintCompiledSchema();
  if (which == 1) engine_->PrintRunTimeHelp();
  if (which == 2) engine_->Print_Current_Dialog();
}

void MainWindow::view_variable() {
  if (!engine_) {
    notify(QStringLiteral("Tolvo is out of service."));
    return;
  }
  // The name is trimmed; a cancelled or blank answer does nothing.
  const QString name =
      input_box(QStringLiteral("Get Variable"), QStringLiteral("Enter Variable Name Please: "), QString()).trimmed();
  if (name.isEmpty()) return;
  const QString value = Q(engine_->GetVariableByName(T(name)));
  line(QStringLiteral("VARIABLE \"") + name + QStringLiteral("\" = ") + kCrLf + value);
  line(QStringLiteral("END OF VARIABLE \"") + name + u'"');
  show_element(QStringLiteral("CONSOLE"));
}

void MainWindow::choose_font() {
  // The font goes to the box of the current element, or to the console when no element matches.
  QPlainTextEdit* box = current_element_ == u"SCHEMA"   ? schemaEdit
                        : current_element_ == u"SOURCE" ? sourceEdit
                        : current_element_ == u"RESULT" ? resultEdit
                                                        : consoleEdit;
  const std::optional<QFont> font = pick_font(box->font());
  if (!font) return;
  box->setFont(*font);
  // Stored under the box's object name, so restore_settings applies it at the next start.
  Settings().set_font(box->objectName(), *font);
}

void MainWindow::view_in_browser() {
  if (current_element_ == u"CONSOLE") {
    notify(QStringLiteral("Console view is not available. View Schema, Source, or Result"));
    return;
  }
  const QString text = box_of(current_element_)->take_text();
  if (text.isEmpty()) {
    notify(QStringLiteral("Empty file"));
    return;
  }
  // The text is written to a fixed file under Temp, replacing the previous one, and opened with
  // the system's default handler.
  const QString temp = app_folder_ + QStringLiteral("/Temp");
  const QString path = temp + QStringLiteral("/View_in_Browser.htm");
  QDir().mkpath(temp);
  QFile::remove(path);
  WriteFileOrRaise(path, text);
  // open_document is replaceable; the default asks the desktop to open the file as a local URL.
  if (!open_document(path))
    notify(QStringLiteral("problems when opening file ") + kCrLf + path + kCrLf +
           QStringLiteral("as html-document ... "));
}

void MainWindow::open_readme() {
  const QString path = app_folder_ + QStringLiteral("/readme_and_license.htm");
  if (!QFileInfo::exists(path)) {
    notify(QStringLiteral("Missed file: ") + kCrLf + path);
    return;
  }
  if (!open_document(path))
    notify(QStringLiteral("Problems when opening file ") + path + QStringLiteral("as html-document ... "));
}

void MainWindow::open_help() {
  const QFileInfo folder(help_folder_);
  if (!folder.exists()) {
    notify(QStringLiteral("Folder ") + kCrLf + help_folder_ + kCrLf +
           QStringLiteral("where help files must reside does not exists."));
    return;
  }
  if (!folder.isDir()) {
    notify(QStringLiteral("File ") + kCrLf + help_folder_ + kCrLf +
           QStringLiteral("where help files must reside is not a folder."));
    return;
  }
  // The dialog starts at the help-about-help file and lists only files ending in "_help.txt";
  // cancelling gives an empty name and nothing changes.
  const QString chosen = choose_file(QStringLiteral("Help"), help_folder_ + QStringLiteral("/help_about_help.txt"),
                                     QStringLiteral("Text help files (*_help.txt)"), false);
  if (chosen.isEmpty()) return;
  QString failure;
  const QString text = read_text_file(chosen, &failure);
  // A read failure is written to the console, and help_file_ still takes the chosen name.
  if (!failure.isEmpty()) line(failure);
  help_file_ = chosen;
  helpEdit->setPlainText(text);
  // Help mode is entered only for text that is not blank.
  if (!text.trimmed().isEmpty()) set_mode(QString(), QStringLiteral("HELP"));
}

void MainWindow::save_help_text() {
  if (help_file_.isEmpty()) {
    line(QStringLiteral("No help file is open; the help text has not been saved."));
    return;
  }
  const QString text = helpEdit->toPlainText();
  // An empty help box is not written to the file.
  if (!text.isEmpty()) WriteFileOrRaise(help_file_, text);
  line(QStringLiteral("Help text saved in file: ") + help_file_);
}

void MainWindow::show_about() {
  // The engine reports its own version only when one exists.
  const QString dll = engine_ ? Q(engine_->MyVersion()) : QStringLiteral("(no engine)");
  notify(QStringLiteral("Dll: ") + dll + kCrLf + QStringLiteral("Interface Version ") +
         QStringLiteral("%1.%2.%3").arg(QUOR_VERSION_MAJOR).arg(QUOR_VERSION_MINOR).arg(QUOR_VERSION_PATCH) + kCrLf +
         kCrLf + QStringLiteral("quor, the workbench of the morvane text conversion engine."));
}

void MainWindow::ask_text_box_limit() {
  const QString answer =
      input_box(QStringLiteral("Text Boxes Size Limit"), QStringLiteral("Limit (in bytes) can be input here"),
                QString::number(schema_->limit()));
  // InterpretSizeLimit decides everything: a message is shown and nothing else happens, no change
  // means a cancel or the same value, and otherwise all three boxes and the stored setting take
  // the new value.
  const SizeLimitAnswer a = InterpretSizeLimit(answer);
  if (!a.message.isEmpty()) {
    notify(a.message);
    return;
  }
  if (!a.change) return;
  for (ElementBox* b : {schema_, source_, result_}) b->set_limit(a.value);
  Settings().set_text_box_limit(a.value);
}

void MainWindow::tune_escaping() {
  // On the console the dialog still opens, with "^" and an empty set, but nothing is applied
  // afterwards.
  ElementBox* box = current_element_ == u"CONSOLE" ? nullptr : box_of(current_element_);
  EscapeDialog d(box ? box->escape_char() : QStringLiteral("^"), box ? box->escape_set() : QString(), this);
  if (!run_escape_dialog(d) || !box) return;
  // set_markers gets its own catch and notice here, and update_positions still runs after a
  // failure.
  try {
    box->set_markers(d.escape_char(), d.escape_set());
  } catch (...) {
    notify(QStringLiteral("Unexpected exception at \"hex\" option."));
  }
  update_positions();
}

bool MainWindow::check_command_line_files() {
  // The schema has to be a regular file; the source is optional and may be a file or a folder.
  // Each failure sets kExitError before the notice.
  const QFileInfo schema(schema_path_);
  if (!schema.isFile()) {
    exit_status_ = kExitError;
    notify((schema.exists() ? QStringLiteral("schema is not a regular file: ")
                            : QStringLiteral("schema file not found: ")) +
           schema_path_);
    return false;
  }
  if (!source_path_.isEmpty()) {
    const QFileInfo source(source_path_);
    if (!source.exists()) {
      exit_status_ = kExitError;
      notify(QStringLiteral("source not found: ") + source_path_);
      return false;
    }
    if (!source.isFile() && !source.isDir()) {
      exit_status_ = kExitError;
      notify(QStringLiteral("source is not a regular file or a folder: ") + source_path_);
      return false;
    }
  }
  return true;
}

void MainWindow::note_run_status() {
  if (!engine_) return;
  // A stop wins over everything else. An error status is set only while the status is still
  // kExitOk, so an earlier status set by check_command_line_files or request_exit is kept.
  if (stop_requested_ || engine_->WasStoppedFromOutside())
    exit_status_ = kExitStopped;
  else if (exit_status_ == kExitOk && (console_writer_->saw_error_report() || engine_->FailedWrites() > 0))
    exit_status_ = kExitError;
}

// ---------------------------------------------------------------- exit

void MainWindow::request_exit() {
  // Repeated requests do nothing. The exit itself happens on a later poll tick, once the run has
  // ended or the one-second deadline has passed.
  if (exit_requested_) return;
  exit_requested_ = true;
  if (mode_ == u"PROCESSING") exit_status_ = kExitStopped;  // the run is cut short
  stop();
  exit_deadline_ = clock_.elapsed() + 1000;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Only the close made by end_program is accepted; any other close becomes an exit request.
  if (ending_) {
    event->accept();
    return;
  }
  // The timer ends the program once a running conversion has stopped (or after a second).
  event->ignore();
  request_exit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only a plain left click on the console counts; a release that ends a selection does not jump.
  // The event is not consumed.
  if (watched == consoleEdit->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !consoleEdit->textCursor().hasSelection()) {
    const QTextCursor at = consoleEdit->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint());
    guard(QStringLiteral("In Console Click."), [&] { jump_to_located_line(at.block().text()); });
  }
  // During a run the End key ends the program, as the End button does.
  if (event->type() == QEvent::KeyPress && mode_ == u"PROCESSING" &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_End) {
    request_exit();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- helpers

void MainWindow::guard(const QString& location, const std::function<void()>& body) {
  // Nothing escapes a guarded body: a NumberedError keeps its own number, and every other
  // exception is reported with number 5.
  try {
    body();
  } catch (const NumberedError& e) {
    report_exception(e.number(), e.description(), location);
  } catch (const std::exception& e) {
    report_exception(5, QString::fromUtf8(e.what()), location);
  } catch (...) {
    report_exception(5, QStringLiteral("Unknown failure"), location);
  }
}

void MainWindow::report_exception(int number, const QString& description, const QString& location) {
  // The report names the last status line written through line(), then the location, and is cut to
  // 2000 characters before it goes to the console, the red label and a notice.
  QString text = QStringLiteral("Exception ") + QString::number(number) + u' ' + description + kCrLf +
                 QStringLiteral("in: ") + last_status_ + kCrLf + location;
  text = text.left(2000);
  console_.line(text);
  exceptionLabel->show();
  clearWarningButton->show();
  notify(text);
}

void MainWindow::notify(const QString& text) {
  // Command-line runs have non-empty words, and then the text goes to the console instead of a
  // message box.
  if (!options_.words.isEmpty()) {
    // A command-line run never waits for a user: the message goes to the console
    // (and so to console.txt and to the standard error stream).
    console_.block(text);
    console_.flush();  // and so to standard error at once
    return;
  }
  if (message_box) message_box(text);
}

void MainWindow::line(const QString& s) {
  // Kept so that report_exception can say which step was in progress.
  last_status_ = s;
  console_.line(s);
}

void MainWindow::update_positions() {
  // The control frame uses the current element's editor, or the console for CONSOLE. The position
  // adds the window start: with the window starting at 5000 and the cursor at 10, the box shows
  // 5011.
  ElementBox* b = current_element_ == u"CONSOLE" ? nullptr : box_of(current_element_);
  QPlainTextEdit* edit = b ? b->box() : consoleEdit;
  const QTextCursor c = edit->textCursor();
  columnBox->setText(QString::number(c.positionInBlock() + 1));
  lineBox->setText(QString::number(c.blockNumber() + 1));
  positionBox->setText(b ? QString::number(b->window_start() + c.position() + 1) : QString::number(c.position() + 1));
  const qsizetype length = b ? b->stored_text().size() : 0;
  // The window note appears only when the box shows part of its stored text, and the label is
  // hidden whenever that text is empty.
  if (b && (b->window_start() > 0 || b->window_end() < length))
    windowLabel->setText(QStringLiteral("shows %1 to %2 of %3 characters (Page Up / Page Down at the edges move on)")
                             .arg(b->window_start() + 1)
                             .arg(b->window_end())
                             .arg(length));
  else
    windowLabel->setText(QString());
  windowLabel->setVisible(!windowLabel->text().isEmpty());
  if (b && !b->view_set().isEmpty())
    escapedLabel->setText(QStringLiteral("escaped: %1").arg(b->escaped_count()));
  else
    escapedLabel->setText(QString());
  // The status bar label follows the box actually on screen, which is the help text in help mode.
  const QPlainTextEdit* shown = shown_box();
  const QTextCursor at = shown->textCursor();
  const int line = (b && shown == b->box() ? b->first_line() : 1) + at.blockNumber();
  const int column = LineColumnOf(at.block().text(), at.positionInBlock()).column;
  cursorPositionLabel->setText(QStringLiteral("%1:%2").arg(line).arg(column));
}

// Help mode takes precedence over the element tabs.
QPlainTextEdit* MainWindow::shown_box() const {
  if (sub_mode_ == u"HELP") return helpEdit;
  if (current_element_ == u"SCHEMA") return schemaEdit;
  if (current_element_ == u"SOURCE") return sourceEdit;
  if (current_element_ == u"RESULT") return resultEdit;
  return consoleEdit;
}

// Each font is looked up by the box's object name; the limit is read with
// ElementBox::kMinimumLimit as its floor; geometry is restored only when it was saved before.
void MainWindow::restore_settings() {
  const Settings settings;
  for (QPlainTextEdit* box : {schemaEdit, sourceEdit, resultEdit, consoleEdit})
    if (const std::optional<QFont> font = settings.font(box->objectName())) box->setFont(*font);
  if (const std::optional<qsizetype> limit = settings.text_box_limit(ElementBox::kMinimumLimit))
    for (ElementBox* b : {schema_, source_, result_}) b->set_limit(*limit);
  const QByteArray geometry = settings.geometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

// Called from end_program and from the destructor, so the geometry is saved on both exits.
void MainWindow::save_window_settings() { Settings().set_geometry(saveGeometry()); }

// Returns an empty string on failure; only the failure text tells an unreadable file from an empty
// one, and it keeps just the first line of the description.
QString MainWindow::read_text_file(const QString& path, QString* failure) {
  std::u16string text;
  morvane::FileFailure f;
  if (morvane::ReadTextFile(T(path), text, f)) return Q(text);
  if (failure)
    *failure = QStringLiteral("Cannot read file: ") + path + QStringLiteral(" (") +
               Q(f.description).section(kCrLf, 0, 0) + u')';
  return QString();
}

// Returns a reference. RESULT and CONSOLE get a member that is cleared on every call, so anything
// written through it is lost.
QString& MainWindow::path_of(const QString& element) {
  if (element == u"SCHEMA") return schema_path_;
  if (element == u"SOURCE") return source_path_;
  no_path_.clear();  // RESULT and CONSOLE have no path
  return no_path_;
}

// Any name other than SCHEMA or SOURCE gives the result box, CONSOLE included; the callers here
// check for CONSOLE first.
ElementBox* MainWindow::box_of(const QString& element) {
  if (element == u"SCHEMA") return schema_;
  if (element == u"SOURCE") return source_;
  return result_;
}

}  // namespace quor
