// The main window: controls and layout, modes and their enable rules, the run
// commands, the two timers and the exit. The engine runs on this thread; its
// yield hook runs the event loop, so the timer and the run-control commands
// reach a running Go. Project, schema and source commands are in
// qomain_project.cpp. Tested in tests/qomain_qttest.cpp.
#include "qomain.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
// Defined only when the xcb header is present; it switches on the WindowGoneFilter class below and
// its installation in build_controls.
#define QUOR_WATCH_XCB 1
#endif

#include "escape_dialog.h"
#include "morvane/files.h"
#include "morvane/qocomp.h"
#include "path_dialog.h"
#include "project.h"
#include "qtext.h"
#include "text_box_buffer.h"

namespace quor {

namespace {

// Joins the lines of notices and reports, and marks where read_text_file cuts a failure
// description down to its first line.
const QString kCrLf = QStringLiteral("\r\n");
const QString kTitle = QStringLiteral("quor");
// The order matches the order of the tabs added in build_controls, so a tab index maps straight to
// an element name and back; tab click and gui_SetCurrentElementAndTabTo both rely on it.
const char* const kElements[] = {"SCHEMA", "SOURCE", "RESULT", "CONSOLE"};

// Every text box gets the system fixed-width font, no wrapping, and a tab stop of eight space
// widths; with a 7-pixel space, for example, tabs fall every 56 pixels.
QPlainTextEdit* MakeTextBox(const QString& name) {
  auto* box = new QPlainTextEdit;
  box->setObjectName(name);
  box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->setTabStopDistance(box->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  return box;
}

// Read-only fields for file names; gui_FixAndDisplayNames fills them.
QLineEdit* MakeNameBox(const QString& name) {
  auto* box = new QLineEdit;
  box->setObjectName(name);
  box->setReadOnly(true);
  return box;
}

// When on, the label gets a badge in the given colour; when off, the colour is ignored and the
// label turns gray, which is why callers pass an empty colour to switch it off.
void Highlight(QLabel* label, bool on, const char* colour) {
  label->setStyleSheet(on ? QStringLiteral("QLabel { background: %1; color: black; border-radius: 3px; padding: 1px 4px; }")
                                .arg(QLatin1String(colour))
                          : QStringLiteral("QLabel { color: gray; padding: 1px 4px; }"));
}

#ifdef QUOR_WATCH_XCB
// Sees the X server's notice that the main window was destroyed by another client
// (a session or a tool closing it without asking): that counts as closing it.
class WindowGoneFilter : public QAbstractNativeEventFilter {
 public:
  // Holds a plain pointer to the window, so the filter has to be removed before the window goes
  // away; the destructor resets gone_filter_ first for this reason.
  WindowGoneFilter(QWidget* window, std::function<void()> gone) : window_(window), gone_(std::move(gone)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // Non-X events are passed on untouched.
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of response_type is set for events that another client sent; masking it off
    // catches a destroy notice whichever way it arrived.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // A zero id means no native window exists yet, so nothing can match. The filter always returns
    // false, so Qt still handles the event itself.
    if (window_->internalWinId() != 0 && destroyed->window == xcb_window_t(window_->internalWinId())) gone_();
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> gone_;
};
#endif

}  // namespace

// The dialogs, the document opener and the program end are reached only through the function
// members set here, so the rest of the class never calls Qt dialogs directly.
qomain::qomain(Options options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      console_(QDir::cleanPath(options_.app_folder) + QStringLiteral("/console.txt")) {
  setObjectName("qomain");
  // Exit deadlines in request_exit and the Timer2 check are measured on this clock.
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
  run_path_dialog = [](PathDialog& d) { d.exec(); };
  run_escape_dialog = [](EscapeDialog& d) { return d.exec() == QDialog::Accepted; };
  open_document = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  // in_run is true while an engine call is still on the stack (run_depth_ above zero). _exit skips
  // all destructors, so only the console flush and the stdio flush save output. Otherwise ending_
  // makes closeEvent accept, and the event loop is then told to leave.
  end_program = [this](bool in_run) {
    console_.flush();
    if (in_run) {
      // The engine call is still on the stack and will not return in time:
      // everything is on disk, so leave at once.
      std::fflush(nullptr);
      ::_exit(0);
    }
    ending_ = true;
    close();
    QCoreApplication::exit(0);
  };

  // Controls come before menus and both before initialise, because apply_enables in initialise
  // reads the actions, menus and buttons they create.
  build_controls();
  build_menus();
  initialise();
}

// Teardown order: the native filter goes first so no X notice calls back into a half-destroyed
// window; the engine hooks are cleared so the engine cannot reach this object; then the engine is
// released before the console loses its box.
qomain::~qomain() {
  gone_filter_.reset();
  morvane::set_yield_hook({});
  morvane::set_message_box_hook({});
  engine_.reset();
  console_.set_box(nullptr);
}

// Looks the action up by object name, so the names used throughout must match those given in
// build_menus; Qt returns null for an unknown name, and callers use the result directly.
QAction* qomain::action(const QString& object_name) const { return findChild<QAction*>(object_name); }

// ---------------------------------------------------------------- controls

void qomain::build_controls() {
  setWindowTitle(kTitle);
  txtSchema = MakeTextBox("txtSchema");
  txtSource = MakeTextBox("txtSource");
  txtResult = MakeTextBox("txtResult");
  txtConsole = MakeTextBox("txtConsole");
  txtConsole->setReadOnly(true);
  txtHelp2 = MakeTextBox("txtHelp2");
  txtHelp2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Result, schema and source each get an ElementBox around their edit; the console has none,
  // which is why several methods treat CONSOLE on its own.
  schema_ = new ElementBox(txtSchema, this);
  source_ = new ElementBox(txtSource, this);
  result_ = new ElementBox(txtResult, this);
  for (ElementBox* b : {schema_, source_, result_}) {
    // Notes from unescaping are shown as exception number 5.
    b->set_note([this](const QString& n) { report_exception(5, n, QStringLiteral("when unescaping in text")); });
    // Both a moved window over the stored text and a moved cursor refresh the position fields.
    connect(b, &ElementBox::window_moved, this, &qomain::update_positions);
    connect(b->box(), &QPlainTextEdit::cursorPositionChanged, this, &qomain::update_positions);
  }

  tabElements = new QTabWidget;
  tabElements->setObjectName("tabElements");
  tabElements->addTab(txtSchema, QStringLiteral("SCHEMA"));
  tabElements->addTab(txtSource, QStringLiteral("SOURCE"));
  tabElements->addTab(txtResult, QStringLiteral("RESULT"));
  tabElements->addTab(txtConsole, QStringLiteral("CONSOLE"));
  // tabBarClicked reports -1 for a click beside the tabs; the range check drops it, and any valid
  // index is mapped to its name through kElements.
  connect(tabElements, &QTabWidget::tabBarClicked, this, [this](int index) {
    guard(QStringLiteral("In Tab Element Click."), [&] {
      if (index >= 0 && index < 4) gui_SetCurrentElementAndTabTo(QString::fromLatin1(kElements[index]));
    });
  });
  // Page 0 holds the element tabs and page 1 the help text; mode_Set picks the page from the
  // sub-mode.
  stackHelp = new QStackedWidget;
  stackHelp->addWidget(tabElements);
  stackHelp->addWidget(txtHelp2);

  txtProjectFile = MakeNameBox("txtProjectFile");
  txtSchemaFile = MakeNameBox("txtSchemaFile");
  txtSourceFile = MakeNameBox("txtSourceFile");
  txtUmbrellaPath = MakeNameBox("txtUmbrellaPath");
  auto* names = new QGridLayout;
  names->addWidget(new QLabel(QStringLiteral("Project:")), 0, 0);
  names->addWidget(txtProjectFile, 0, 1);
  names->addWidget(new QLabel(QStringLiteral("Umbrella:")), 0, 2);
  names->addWidget(txtUmbrellaPath, 0, 3);
  names->addWidget(new QLabel(QStringLiteral("Schema:")), 1, 0);
  names->addWidget(txtSchemaFile, 1, 1);
  names->addWidget(new QLabel(QStringLiteral("Source:")), 1, 2);
  names->addWidget(txtSourceFile, 1, 3);
  names->setColumnStretch(1, 1);
  names->setColumnStretch(3, 1);

  // The control frame.
  fraControl = new QFrame;
  fraControl->setObjectName("fraControl");
  fraControl->setFrameShape(QFrame::StyledPanel);
  fraControl->setFixedWidth(230);
  picProgress = new QProgressBar;
  picProgress->setObjectName("picProgress");
  picProgress->setTextVisible(true);
  // A range of 0 to 1 at value 0 shows an empty bar until refresh_run_control copies in the
  // engine's own size and position.
  picProgress->setRange(0, 1);
  picProgress->setValue(0);
  // The same text refresh_run_control puts back whenever the engine reports an empty label.
  lblProgress = new QLabel(QStringLiteral("Tolvo is silent ... "));
  lblProgress->setObjectName("lblProgress");
  auto position_box = [](const QString& name) {
    auto* b = new QLineEdit;
    b->setObjectName(name);
    b->setReadOnly(true);
    b->setAlignment(Qt::AlignRight);
    return b;
  };
  txtPositionInLine = position_box("txtPositionInLine");
  txtLines = position_box("txtLines");
  txtGlobalPosition = position_box("txtGlobalPosition");
  cmdSetHex = new QPushButton(QStringLiteral("hex"));
  cmdSetHex->setObjectName("cmdSetHex");
  cmdViewInDefaultBrowser = new QPushButton(QStringLiteral("View in Default Browser"));
  cmdViewInDefaultBrowser->setObjectName("cmdViewInDefaultBrowser");
  cmdHideControl = new QPushButton(QStringLiteral("Control Frame"));
  cmdHideControl->setObjectName("cmdHideControl");
  btnEnd = new QPushButton(QStringLiteral("&End"));
  btnEnd->setObjectName("btnEnd");
  cmdException = new QPushButton(QStringLiteral("Clear"));
  cmdException->setObjectName("cmdException");
  lblWait = new QLabel(QStringLiteral("idle"));
  lblWait->setObjectName("lblWait");
  lblWait->setAlignment(Qt::AlignCenter);
  lblEscaped = new QLabel;
  lblEscaped->setObjectName("lblEscaped");
  lblWindow = new QLabel;
  lblWindow->setObjectName("lblWindow");
  lblWindow->setWordWrap(true);
  lblDebug = new QLabel(QStringLiteral("Debug"));
  lblDebug->setObjectName("lblDebug");
  lblSteps = new QLabel(QStringLiteral("Step"));
  lblSteps->setObjectName("lblSteps");
  lbllblException = new QLabel(QStringLiteral("exception"));
  lbllblException->setObjectName("lbllblException");
  lbllblException->setStyleSheet(QStringLiteral("QLabel { background: #e05050; color: white; padding: 1px 4px; }"));
  // Both flags start in the gray, off style; the colour argument is unused when off.
  Highlight(lblDebug, false, "");
  Highlight(lblSteps, false, "");
  // The exception badge and its Clear button stay hidden until report_exception shows them;
  // mnuClearWarning hides them again.
  lbllblException->hide();
  cmdException->hide();

  auto* frame = new QVBoxLayout(fraControl);
  frame->addWidget(lblWait);
  frame->addWidget(picProgress);
  frame->addWidget(lblProgress);
  auto* positions = new QGridLayout;
  positions->addWidget(new QLabel(QStringLiteral("column")), 0, 0);
  positions->addWidget(txtPositionInLine, 0, 1);
  positions->addWidget(new QLabel(QStringLiteral("line")), 1, 0);
  positions->addWidget(txtLines, 1, 1);
  positions->addWidget(new QLabel(QStringLiteral("position")), 2, 0);
  positions->addWidget(txtGlobalPosition, 2, 1);
  frame->addLayout(positions);
  frame->addWidget(lblWindow);
  auto* flags = new QHBoxLayout;
  flags->addWidget(lblDebug);
  flags->addWidget(lblSteps);
  flags->addStretch();
  frame->addLayout(flags);
  auto* hex = new QHBoxLayout;
  hex->addWidget(cmdSetHex);
  hex->addWidget(lblEscaped, 1);
  frame->addLayout(hex);
  auto* exc = new QHBoxLayout;
  exc->addWidget(lbllblException, 1);
  exc->addWidget(cmdException);
  frame->addLayout(exc);
  frame->addStretch();
  frame->addWidget(cmdViewInDefaultBrowser);
  frame->addWidget(cmdHideControl);
  frame->addWidget(btnEnd);

  auto* work = new QHBoxLayout;
  work->addWidget(stackHelp, 1);
  work->addWidget(fraControl);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addLayout(names);
  layout->addLayout(work, 1);
  setCentralWidget(central);
  resize(1000, 640);

  // Single-shot, 200 ms after continue_initialisation starts it; its handler runs mnuGo only when
  // auto_run_ is set, so in an interactive start it fires and does nothing.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(200);
  // Repeats every 100 ms from the end of initialise: the first tick finishes start-up, later ticks
  // refresh the run control, flush the console when due and check for a requested exit.
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] {
    guard(QStringLiteral("In Timer1."), [&] {
      if (auto_run_) mnuGo();
    });
  });
  connect(Timer2, &QTimer::timeout, this, [this] {
    // Once end_program has begun ending the window, further ticks do nothing.
    if (ending_) return;
    // The first tick runs continue_initialisation once, after the event loop has started;
    // initialised_ is set before the call, so an exception inside it is not retried on the next
    // tick.
    if (!initialised_) {
      initialised_ = true;
      guard(QStringLiteral("when continue application form initialization in timer"),
            [&] { continue_initialisation(); });
      return;
    }
    refresh_run_control();
    console_.flush_if_due();
    // Ends once an exit is requested and either no run is in progress or a second has passed: a
    // request at 5000 ms sets the deadline to 6000 ms, so a tick at 6100 ends the program even
    // while still PROCESSING.
    if (exit_requested_ && (clock_.elapsed() > exit_deadline_ || mode_ != u"PROCESSING")) {
      const bool in_run = run_depth_ > 0;
      // With a run on the stack the engine must not be released; end_program then leaves with
      // _exit instead.
      if (!in_run) engine_.reset();
      // Stopped before end_program so no later tick can start the ending a second time.
      Timer2->stop();
      if (end_program) end_program(in_run);
    }
  });

  connect(cmdSetHex, &QPushButton::clicked, this, [this] { guard(QStringLiteral("In hex."), [&] { mnuSetHex(); }); });
  connect(cmdViewInDefaultBrowser, &QPushButton::clicked, this,
          [this] { guard(QStringLiteral("In View in Default Browser."), [&] { mnuViewInDefaultBrowser(); }); });
  connect(cmdHideControl, &QPushButton::clicked, this,
          [this] { guard(QStringLiteral("In Control Frame Click."), [&] { mnuControlFrame(); }); });
  connect(btnEnd, &QPushButton::clicked, this, [this] { guard(QStringLiteral("In End."), [&] { request_exit(); }); });
  connect(cmdException, &QPushButton::clicked, this, [this] { mnuClearWarning(); });
  // Installed on the whole application, so eventFilter sees the End key whichever widget has
  // focus.
  qApp->installEventFilter(this);
#ifdef QUOR_WATCH_XCB
  // The X destroy notice can only arrive under the xcb platform, so the filter is installed only
  // there.
  if (QGuiApplication::platformName() == u"xcb") {
    gone_filter_ = std::make_unique<WindowGoneFilter>(this, [this] { request_exit(); });
    qApp->installNativeEventFilter(gone_filter_.get());
  }
#endif
}

void qomain::build_menus() {
  // A null menu puts the action straight on the menu bar. Each action's body runs inside guard,
  // and the where text becomes the location line of any exception report.
  auto add = [this](QMenu* menu, const QString& name, const QString& caption, const QString& where,
                    std::function<void()> body) {
    QAction* a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, where, body = std::move(body)] { guard(where, body); });
    return a;
  };
  mnuProject = menuBar()->addMenu(QStringLiteral("&Project"));
  mnuProject->setObjectName("mnuProject");
  add(mnuProject, "mnuProjectNew", "&New", "In menu Project New.", [this] { mnuProjectNew(); });
  add(mnuProject, "mnuProjectOpen", "&Open", "In menu Project Open.", [this] { mnuProjectOpen(); });
  add(mnuProject, "mnuWithoutProject", "&Without Project", "In menu Without Project.", [this] { mnuWithoutProject(); });
  mnuProject->addSeparator();
  add(mnuProject, "mnuProjectSave", "&Save", "In menu Project Save.", [this] { mnuProjectSave(); });
  add(mnuProject, "mnuProjectSaveAs", "Save &As", "In menu Project Save As.", [this] { mnuProjectSaveAs(); });
  add(mnuProject, "mnuSaveAll", "Save A&ll", "In menu Save All.", [this] { mnuSaveAll(); });
  mnuProject->addSeparator();
  add(mnuProject, "mnuTextBoxSizeLimit", "Text Box Size Limit", "In menu Text Box Size Limit.",
      [this] { mnuTextBoxSizeLimit(); });

  // Builds the Schema and Source menus with the same six commands; object names join the prefix
  // and a suffix (for example mnuSchemaRun), and each lambda captures its element by value so it
  // acts on that element only.
  for (const QString& element : {QStringLiteral("SCHEMA"), QStringLiteral("SOURCE")}) {
    const bool schema = element == u"SCHEMA";
    QMenu* m = menuBar()->addMenu(schema ? QStringLiteral("&Schema") : QStringLiteral("So&urce"));
    const QString p = schema ? QStringLiteral("mnuSchema") : QStringLiteral("mnuSource");
    const QString w = schema ? QStringLiteral("Schema") : QStringLiteral("Source");
    m->setObjectName(p);
    (schema ? mnuSchema : mnuSource) = m;
    add(m, p + "New", "&New", "In " + w + " New.", [this, element] { element_New(element); });
    add(m, p + "Open", "&Open", "In " + w + " Open.", [this, element] { element_Open(element); });
    add(m, p + "Run", "&Run", "In Run " + w + ".", [this, element] { mnuElementRun(element); });
    m->addSeparator();
    add(m, p + "Save", "&Save", "In " + w + " Save.", [this, element] { element_Save(element); });
    add(m, p + "SaveAs", "Save &As", "In " + w + " Save As.", [this, element] { element_SaveAs(element); });
    add(m, p + "Exclude", "&Exclude", "In " + w + " Exclude.", [this, element] { element_Exclude(element); });
  }
  add(nullptr, "mnuRunFromScreen", "&Run", "In menu Run.", [this] { mnuRunFromScreen(); });
  add(nullptr, "mnuGo", "&Go", "In menu Go.", [this] { mnuGo(); });
  // Step starts disabled; apply_enables and refresh_run_control enable it only while the engine
  // reports itself suspended and help is not shown.
  add(nullptr, "mnuStep", "S&tep", "In menu Step.", [this] { mnuStep(); })->setEnabled(false);
  add(nullptr, "mnuStop", "St&op", "In menu Stop.", [this] { mnuStop(); });

  mnuControl = menuBar()->addMenu(QStringLiteral("&Control"));
  mnuControl->setObjectName("mnuControl");
  add(mnuControl, "mnuSuspend", "&Suspend", "In menu Suspend.", [this] { mnuSuspend(); });
  add(mnuControl, "mnuDebug", "&Debug", "In menu Debug.", [this] { mnuDebug(); });
  add(mnuControl, "mnuResetCompiler", "&Reset Compiler", "In menu Reset Compiler.", [this] { compiler_Reset(); });
  add(mnuControl, "mnuRunWithoutReset", "R&un without Reset", "In menu Run without Reset.",
      [this] { mnuRunWithoutReset(); });
  add(mnuControl, "mnuControlFrame", "Control &Frame", "In Control Frame Click.", [this] { mnuControlFrame(); });
  add(mnuControl, "mnuClearWarning", "&Clear Warning", "In menu Clear Warning.", [this] { mnuClearWarning(); });
  add(mnuControl, "mnuClearConsole", "Clear C&onsole", "In menu Clear Console.", [this] { console_.clear_box(); });
  mnuControl->addSeparator();
  add(mnuControl, "mnuViewCompiledSchema", "&View Compiled Schema", "In menu View Compiled Schema.",
      [this] { mnuView(0); });
  add(mnuControl, "mnuViewRunTimeHelp", "View Compiler State and Run-Time Help", "In menu View Run-Time Help.",
      [this] { mnuView(1); });
  add(mnuControl, "mnuViewCurrentDialog", "View Current Dialog", "In menu View Current Dialog.",
      [this] { mnuView(2); });
  add(mnuControl, "mnuViewVariable", "Vie&w Variable", "In menu View Variable.", [this] { mnuViewVariable(); });
  mnuControl->addSeparator();
  // Has an empty body and stays disabled.
  add(mnuControl, "mnuWrap", "(Un)Wrap To Window", "In menu Wrap.", [] {})->setEnabled(false);

  add(nullptr, "mnuFont", "&Font", "exception when selecting a font.", [this] { mnuFont(); });

  mnuHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelpMenu->setObjectName("mnuHelpMenu");
  add(mnuHelpMenu, "mnuReadMe", "Read&Me", "In menu ReadMe.", [this] { mnuReadMe(); });
  add(mnuHelpMenu, "mnuHelp", "&Help", "In menu Help.", [this] { mnuHelp(); });
  // An empty mode leaves the current mode as it is and changes only the sub-mode.
  add(mnuHelpMenu, "mnuCloseHelp", "&Close Help", "In menu Close Help.",
      [this] { mode_Set(QString(), QStringLiteral("NOHELP")); });
  add(mnuHelpMenu, "mnuSaveHelpText", "&Save Help Text", "In menu Save Help Text.", [this] { mnuSaveHelpText(); });
  add(mnuHelpMenu, "mnuAbout", "&About", "In menu About.", [this] { mnuAbout(); });
}

// ---------------------------------------------------------------- start-up

void qomain::initialise() {
  // Any exception in start-up is reported with this location instead of leaving the constructor.
  guard(QStringLiteral("When initializing main form."), [&] {
    app_folder_ = QDir::cleanPath(options_.app_folder);
    examples_folder_ = app_folder_ + QStringLiteral("/Examples");
    help_folder_ = examples_folder_ + QStringLiteral("/help");
    help_file_ = help_folder_ + QStringLiteral("/help_about_help.txt");
    console_file_ = app_folder_ + QStringLiteral("/console.txt");
    console_.set_box(txtConsole);
    // Console write failures are reported as exception number 75.
    console_.set_failure_report([this](const QString& where, const QString& what) {
      report_exception(75, what, where);
    });
    // The writer the engine gets in compiler_Start. Its question callback asks the user only in an
    // interactive start; with command-line words, or without ask_yes_no, every question is
    // answered yes. Its exit callback goes through request_exit like the End button.
    putout_ = std::make_shared<putout>(
        console_,
        [this](const QString& q) { return options_.words.isEmpty() && ask_yes_no ? ask_yes_no(q) : true; },
        [this] { request_exit(); });
    // While the engine works, this hook runs pending events, so commands can fire in the middle of
    // a run; run_depth_ is what keeps compiler_Reset and the exit path from releasing the engine
    // under that call.
    morvane::set_yield_hook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    // Engine message boxes go through notify, so a command-line run sends them to the console and
    // stderr instead of a dialog.
    morvane::set_message_box_hook([this](const std::u16string& text) {
      notify(Q(text));
    });

    const QFileInfo examples(examples_folder_);
    if (!examples.exists() || !examples.isDir()) {
      notify(QStringLiteral("Missed \"Examples\" folder.") + kCrLf +
                  QStringLiteral("This folder must be put in application folder") + kCrLf +
                  QStringLiteral("after ") + kTitle + QStringLiteral(" installation. "));
    }
    // console.txt is deleted at each start, so it holds only this session's output.
    QFile::remove(console_file_);
    QString failure;
    const QString about = read_text_file(help_file_, &failure);
    txtHelp2->setPlainText(about);
    // An empty about-help text (unreadable or empty file) clears help_file_, so mnuSaveHelpText
    // will not write until a help file is chosen.
    if (about.isEmpty()) help_file_.clear();
    // Index 3 is CONSOLE in kElements.
    tabElements->setCurrentIndex(3);
    current_element_ = QStringLiteral("CONSOLE");
    apply_enables();
    Timer2->start();
  });
}

void qomain::continue_initialisation() {
  QStringList words = options_.words;
  // With no command-line words the start is interactive: preferences, the project, a fresh engine
  // and a project save. With words, the first is the schema path and the second, if any, the
  // source path, and Timer1 will then run and exit.
  if (words.isEmpty()) {
    load_PreferencesFile();
    load_Project();
    compiler_Reset();
    save_Project();
  } else {
    auto_run_ = true;
    // A relative name on the command line means one in the current folder.
    auto full = [](const QString& w) { return QDir::cleanPath(QFileInfo(w).absoluteFilePath()); };
    schema_path_ = full(words.value(0));
    // With one word only there is no source, and source_path_ stays empty.
    source_path_ = words.size() > 1 ? full(words.value(1)) : QString();
    gui_FixAndDisplayNames();
  }
  result_->set_text(result_->stored_text());
  mode_Set(QStringLiteral("EDIT"), QStringLiteral("NOHELP"));
  // Focus goes to whichever tab is current after the mode change.
  if (QWidget* shown = tabElements->currentWidget()) shown->setFocus();  // typing goes to the element shown
  Timer1->start();
  UserDontWait();
}

// ---------------------------------------------------------------- engine

void qomain::compiler_Start() {
  line(QStringLiteral("Resetting compiler ... "));
  // Each new engine re-enables Debug and Suspend and disables Step until the engine reports
  // suspension.
  action("mnuDebug")->setEnabled(true);
  action("mnuSuspend")->setEnabled(true);
  action("mnuStep")->setEnabled(false);
  engine_ = std::make_unique<morvane::qocomp>();
  engine_->give_write_method(putout_, u"D");
}

void qomain::compiler_Reset() {
  // Returns without starting a new engine too, so during a run the running engine simply stays.
  if (run_depth_ > 0) return;  // never release the engine under a running call
  engine_.reset();
  compiler_Start();
}

void qomain::compiler_StartIfNone() {
  if (!engine_) compiler_Start();
}

void qomain::send_DebugAndSuspendToDll() {
  if (engine_) {
    // The menu captions carry the requested state: a caption of R&esume means suspension was asked
    // for (left three letters uppercased give R&E), and Stop &Debug (STO) means debug on; so
    // R&esume gives Suspend_State(true).
    engine_->Suspend_State(action("mnuSuspend")->text().left(3).toUpper() == u"R&E");
    if (action("mnuDebug")->text().left(3).toUpper() == u"STO")
      engine_->SetDebugOn();
    else
      engine_->SetDebugOff();
  }
  // Called even without an engine; refresh_run_control then returns early and the captions keep
  // the wish for the next engine.
  refresh_run_control();
}

void qomain::Go__OnScreen(const QString& which) {
  // Set by mnuStop, this skips the remaining element of a two-step run; any mode other than
  // PROCESSING clears it again.
  if (stop_requested_) return;
  line(QStringLiteral("Starting ") + which + QStringLiteral(" compilation ... "));
  ElementBox* box = box_of(which);
  const QString text = box->take_text();
  // Only an empty schema is refused; an empty source text is still passed to the engine.
  if (which == u"SCHEMA" && text.isEmpty()) {
    line(QStringLiteral("Empty ") + which + QStringLiteral(" text. Compilation terminated ... "));
    return;
  }
  gui_SetCurrentElementAndTabTo(QStringLiteral("CONSOLE"));
  compiler_StartIfNone();
  QString result;
  {
    // run_depth_ counts engine calls in progress; the Leave guard decrements it even if Go throws,
    // so compiler_Reset and the Timer2 exit check always see the true depth.
    ++run_depth_;
    struct Leave { int& d; ~Leave() { --d; } } leave{run_depth_};
    // Passes the element's path with its screen text; for RESULT and CONSOLE path_of gives an
    // empty path.
    engine_->Go(T(path_of(which)), T(text), u"N", u"N");
    result = Q(engine_->GetResultText());
  }
  line(which + QStringLiteral(" compilation terminated ... "));
  result_->set_text(result);
  gui_SetCurrentElementAndTabTo(QStringLiteral("RESULT"));
}

// save_flag comes from mnuGo: the schema run gets Y only when there is no source path, the source
// run always gets Y.
void qomain::Go__Ahead(const QString& path, const QString& save_flag) {
  if (stop_requested_ || path.isEmpty()) return;
  // Paths shorter than three characters, such as "/", are refused as probable roots.
  if (path.size() < 3) {
    notify(QStringLiteral("File/folder ") + kCrLf + path + kCrLf + QStringLiteral("may be a root ... ") +
                QStringLiteral("and will not be proceessed ... "));
    return;
  }
  mode_Set(QStringLiteral("PROCESSING"), QString());
  compiler_StartIfNone();
  QString result;
  {
    ++run_depth_;
    struct Leave { int& d; ~Leave() { --d; } } leave{run_depth_};
    // Here the engine gets only the path and no screen text.
    engine_->Go(T(path), u"", u"Y", T(save_flag));
    result = Q(engine_->GetResultText());
  }
  if (result.isEmpty()) line(QStringLiteral("Last text result is empty ... "));
  result_->set_text(result);
  gui_SetCurrentElementAndTabTo(QStringLiteral("RESULT"));
  line(QStringLiteral("project-unit terminated ..."));
}

// ---------------------------------------------------------------- modes

void qomain::mode_Set(const QString& mode, const QString& sub_mode) {
  // An empty mode or sub-mode leaves that part unchanged, so mode_Set(QString(), "HELP") touches
  // only the help page.
  if (!mode.isEmpty()) {
    mode_ = mode;
    if (mode_ == u"PROCESSING") {
      gui_SetCurrentElementAndTabTo(QStringLiteral("CONSOLE"));
      UserWaitWarning();
    } else {
      // Leaving PROCESSING clears any pending stop, so the next run is not skipped.
      stop_requested_ = false;
      UserDontWait();
    }
  }
  if (!sub_mode.isEmpty()) {
    sub_mode_ = sub_mode;
    if (sub_mode_ == u"HELP") {
      stackHelp->setCurrentWidget(txtHelp2);
      txtHelp2->setFocus();
    } else {
      stackHelp->setCurrentWidget(tabElements);
    }
  }
  // Enables are reapplied on every call, even when both arguments are empty.
  apply_enables();
}

void qomain::apply_enables() {
  const bool processing = mode_ == u"PROCESSING";
  const bool help = sub_mode_ == u"HELP";
  // Run commands are off while processing or while help is shown.
  for (const char* name : {"mnuRunFromScreen", "mnuRunWithoutReset", "mnuGo", "mnuResetCompiler"})
    action(name)->setEnabled(!processing && !help);
  for (QMenu* m : {mnuProject, mnuSchema, mnuSource}) m->menuAction()->setEnabled(!processing && !help);
  // The Control menu stays usable during a run so Suspend, Debug and the views can reach the
  // running engine.
  mnuControl->menuAction()->setEnabled(!help);
  cmdViewInDefaultBrowser->setEnabled(!processing);
  action("mnuStop")->setEnabled(processing && !help);
  action("mnuCloseHelp")->setEnabled(help);
  // Without an engine the && yields false, so Step is disabled.
  action("mnuStep")->setEnabled(!help && engine_ && engine_->IsSuspended());
}

void qomain::gui_SetCurrentElementAndTabTo(const QString& element) {
  // An unknown element name changes neither the tab nor current_element_.
  for (int i = 0; i < 4; ++i) {
    if (element == QLatin1String(kElements[i])) {
      tabElements->setCurrentIndex(i);
      current_element_ = element;
      update_positions();
      return;
    }
  }
}

void qomain::gui_FixAndDisplayNames() {
  auto full = [this](QString& p) {
    // Non-empty paths without a leading slash are resolved against the application folder;
    // absolute paths are kept.
    if (!p.isEmpty() && !p.startsWith(u'/')) p = ResolveInAppFolder(p, app_folder_);
  };
  full(schema_path_);
  full(source_path_);
  auto shown = [this](const QString& p) {
    // With a project open, names are shown relative to the project file, and the tooltip keeps the
    // full path.
    return project_file_.isEmpty() || p.isEmpty() ? p : RelativeName(project_file_, p);
  };
  txtProjectFile->setText(shown(project_file_));
  txtProjectFile->setToolTip(project_file_);
  txtSchemaFile->setText(shown(schema_path_));
  txtSchemaFile->setToolTip(schema_path_);
  txtSourceFile->setText(shown(source_path_));
  txtSourceFile->setToolTip(source_path_);
  txtUmbrellaPath->setText(source_path_.isEmpty() ? QString() : FolderOf(source_path_));
  setWindowTitle(project_file_.isEmpty() ? kTitle
                                         : kTitle + QStringLiteral(" - ") + QFileInfo(project_file_).fileName());
}

void qomain::UserWaitWarning() {
  lblWait->setText(QStringLiteral("busy: running ..."));
  lblWait->setStyleSheet(QStringLiteral("QLabel { background: #f0c040; color: black; font-weight: bold; padding: 2px; }"));
}

void qomain::UserDontWait() {
  lblWait->setText(QStringLiteral("idle"));
  lblWait->setStyleSheet(QStringLiteral("QLabel { background: #9fd89f; color: black; padding: 2px; }"));
}

// Without an engine the bar, label and captions keep their last values.
void qomain::refresh_run_control() {
  if (!engine_) return;
  int32_t size = 0;
  std::u16string label16;
  const int32_t pos = engine_->GetProgress(size, label16);
  // A size of 0 still gives a range of 0 to 1, and the position is clamped into it: size 0 with
  // position 5 shows value 1.
  picProgress->setRange(0, std::max(size, 1));
  picProgress->setValue(std::clamp(pos, 0, std::max(size, 1)));
  QString label = Q(label16);
  if (label.isEmpty())
    label = QStringLiteral("Tolvo is silent ... ");
  else if (label.size() > 19)
    label = QStringLiteral("...") + label.right(19);
  lblProgress->setText(label);
  lblProgress->setToolTip(Q(label16));
  const bool suspended = engine_->IsSuspended();
  action("mnuStep")->setEnabled(suspended && sub_mode_ != u"HELP");
  action("mnuSuspend")->setText(suspended ? QStringLiteral("R&esume") : QStringLiteral("&Suspend"));
  Highlight(lblSteps, suspended, "#f0c040");
  const bool debug = engine_->IsDebugOn();
  action("mnuDebug")->setText(debug ? QStringLiteral("Stop &Debug") : QStringLiteral("&Debug"));
  Highlight(lblDebug, debug, "#80b0ff");
}

// ---------------------------------------------------------------- commands

void qomain::mnuRunFromScreen() {
  // A fresh engine unless one is running, then the caption flags are pushed to it before both
  // elements run.
  compiler_Reset();
  send_DebugAndSuspendToDll();
  mnuRunWithoutReset();
}

void qomain::mnuRunWithoutReset() {
  mode_Set(QStringLiteral("PROCESSING"), QString());
  compiler_StartIfNone();
  Go__OnScreen(QStringLiteral("SCHEMA"));
  // Shows the console and the busy label again between the schema run and the source run.
  mode_Set(QStringLiteral("PROCESSING"), QString());
  Go__OnScreen(QStringLiteral("SOURCE"));
  mode_Set(QStringLiteral("EDIT"), QString());
}

void qomain::mnuGo() {
  mode_Set(QStringLiteral("PROCESSING"), QString());
  compiler_Reset();
  send_DebugAndSuspendToDll();
  // Schema then source, from their files rather than from the screen; an empty path makes
  // Go__Ahead return at once.
  Go__Ahead(schema_path_, source_path_.isEmpty() ? QStringLiteral("Y") : QStringLiteral("N"));
  Go__Ahead(source_path_, QStringLiteral("Y"));
  mode_Set(QStringLiteral("EDIT"), QString());
  // Only a command-line start exits after its run; mnuStop clears auto_run_, so a stopped run
  // leaves the window open.
  if (auto_run_) request_exit();
}

void qomain::mnuElementRun(const QString& which) {
  mode_Set(QStringLiteral("PROCESSING"), QString());
  compiler_StartIfNone();
  send_DebugAndSuspendToDll();
  Go__OnScreen(which);
  mode_Set(QStringLiteral("EDIT"), QString());
}

void qomain::mnuStep() {
  // Reaches the engine through the yield hook while a suspended run waits.
  if (engine_) engine_->AllowToDoStep();
}

void qomain::mnuStop() {
  auto_run_ = false;
  stop_requested_ = true;
  // stop_requested_ keeps any following Go__OnScreen or Go__Ahead of the same command from
  // starting; the engine is told to stop its current work.
  if (engine_) engine_->command_stop();
}

void qomain::mnuSuspend() {
  QAction* a = action("mnuSuspend");
  // Toggles the caption: R&esume becomes &Suspend and anything else becomes R&esume;
  // send_DebugAndSuspendToDll then reads the new caption.
  a->setText(a->text().left(3).toUpper() == u"R&E" ? QStringLiteral("&Suspend") : QStringLiteral("R&esume"));
  send_DebugAndSuspendToDll();  // without an engine the caption carries the wish to the next one
}

void qomain::mnuDebug() {
  QAction* a = action("mnuDebug");
  // &Debug becomes Stop &Debug, and anything else becomes &Debug.
  a->setText(a->text().left(3).toUpper() == u"&DE" ? QStringLiteral("Stop &Debug") : QStringLiteral("&Debug"));
  send_DebugAndSuspendToDll();
}

void qomain::mnuControlFrame() { fraControl->setVisible(!fraControl->isVisible()); }

void qomain::mnuClearWarning() {
  lbllblException->hide();
  cmdException->hide();
}

void qomain::mnuView(int which) {
  gui_SetCurrentElementAndTabTo(QStringLiteral("CONSOLE"));
  if (!engine_) return;
  // The print calls are counted like runs, so a reset or exit requested while they print does not
  // release the engine under them.
  ++run_depth_;
  struct Leave { int& d; ~Leave() { --d; } } leave{run_depth_};
  if (which == 0) engine_->PrintCompiledSchema();
  if (which == 1) engine_->PrintRunTimeHelp();
  if (which == 2) engine_->Print_Current_Dialog();
}

void qomain::mnuViewVariable() {
  if (!engine_) {
    notify(QStringLiteral("Tolvo is out of service."));
    return;
  }
  const QString name = input_box(QStringLiteral("Get Variable"), QStringLiteral("Enter Variable Name Please: "),
                                 QString()).trimmed();
  // A cancelled or blank answer gives an empty name and nothing is looked up.
  if (name.isEmpty()) return;
  const QString value = Q(engine_->GetVariableByName(T(name)));
  line(QStringLiteral("VARIABLE \"") + name + QStringLiteral("\" = ") + kCrLf + value);
  line(QStringLiteral("END OF VARIABLE \"") + name + u'"');
  gui_SetCurrentElementAndTabTo(QStringLiteral("CONSOLE"));
}

void qomain::mnuFont() {
  // The font dialog acts on the box of the current element, with the console as the fallback for
  // any other name.
  QPlainTextEdit* box = current_element_ == u"SCHEMA"   ? txtSchema
                        : current_element_ == u"SOURCE" ? txtSource
                        : current_element_ == u"RESULT" ? txtResult
                                                        : txtConsole;
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, box->font(), this);
  if (ok) box->setFont(font);
}

void qomain::mnuViewInDefaultBrowser() {
  // Checked first because box_of would return the result box for CONSOLE.
  if (current_element_ == u"CONSOLE") {
    notify(QStringLiteral("Console view is not available. View Schema, Source, or Result"));
    return;
  }
  const QString text = box_of(current_element_)->take_text();
  if (text.isEmpty()) {
    notify(QStringLiteral("Empty file"));
    return;
  }
  const QString temp = app_folder_ + QStringLiteral("/Temp");
  const QString path = temp + QStringLiteral("/View_in_Browser.htm");
  QDir().mkpath(temp);
  // Any earlier view file is removed before the current text is written to it.
  QFile::remove(path);
  WriteFileOrRaise(path, text);
  if (!open_document(path))
    notify(QStringLiteral("problems when opening file ") + kCrLf + path + kCrLf +
                QStringLiteral("as html-document ... "));
}

void qomain::mnuReadMe() {
  const QString path = app_folder_ + QStringLiteral("/readme_and_license.htm");
  if (!QFileInfo::exists(path)) {
    notify(QStringLiteral("Missed file: ") + kCrLf + path);
    return;
  }
  if (!open_document(path))
    notify(QStringLiteral("Problems when opening file ") + path + QStringLiteral("as html-document ... "));
}

void qomain::mnuHelp() {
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
  // A cancelled dialog gives an empty name and leaves the help as it is.
  const QString chosen = choose_file(QStringLiteral("Help"), help_folder_ + QStringLiteral("/help_about_help.txt"),
                                     QStringLiteral("Text help files (*_help.txt)"), false);
  if (chosen.isEmpty()) return;
  QString failure;
  const QString text = read_text_file(chosen, &failure);
  // A read failure is logged, but help_file_ and the help text are still replaced; the help page
  // is shown only for non-blank text.
  if (!failure.isEmpty()) line(failure);
  help_file_ = chosen;
  txtHelp2->setPlainText(text);
  if (!text.trimmed().isEmpty()) mode_Set(QString(), QStringLiteral("HELP"));
}

void qomain::mnuSaveHelpText() {
  if (help_file_.isEmpty()) {
    line(QStringLiteral("No help file is open; the help text has not been saved."));
    return;
  }
  const QString text = txtHelp2->toPlainText();
  // An empty help box is not written to disk.
  if (!text.isEmpty()) WriteFileOrRaise(help_file_, text);
  line(QStringLiteral("Help text saved in file: ") + help_file_);
}

void qomain::mnuAbout() {
  const QString dll = engine_ ? Q(engine_->MyVersion()) : QStringLiteral("(no engine)");
  notify(QStringLiteral("Dll: ") + dll + kCrLf + QStringLiteral("Interface Version ") +
              QStringLiteral("%1.%2.%3").arg(QUOR_VERSION_MAJOR).arg(QUOR_VERSION_MINOR).arg(QUOR_VERSION_PATCH) +
              kCrLf + kCrLf + QStringLiteral("quor, the workbench of the morvane text conversion engine."));
}

void qomain::mnuTextBoxSizeLimit() {
  // The current schema limit is offered as the default, and an accepted change is applied to all
  // three element boxes.
  const QString answer = input_box(QStringLiteral("Text Boxes Size Limit"),
                                   QStringLiteral("Limit (in bytes) can be input here"),
                                   QString::number(schema_->limit()));
  const SizeLimitAnswer a = InterpretSizeLimit(answer);
  if (!a.message.isEmpty()) {
    notify(a.message);
    return;
  }
  // No message and no change means the answer left the limits as they are.
  if (!a.change) return;
  for (ElementBox* b : {schema_, source_, result_}) b->set_limit(a.value);
}

void qomain::mnuSetHex() {
  // The console has no ElementBox; the dialog still opens with ^ and an empty set, but its answer
  // is dropped.
  ElementBox* box = current_element_ == u"CONSOLE" ? nullptr : box_of(current_element_);
  EscapeDialog d(box ? box->escape_char() : QStringLiteral("^"), box ? box->escape_set() : QString(), this);
  if (!run_escape_dialog(d) || !box) return;
  // Marker failures are reported here rather than through the caller's guard.
  try {
    box->set_markers(d.escape_char(), d.escape_set());
  } catch (...) {
    notify(QStringLiteral("Unexpected exception at \"hex\" option."));
  }
  update_positions();
}

// ---------------------------------------------------------------- exit

void qomain::request_exit() {
  // Later requests are ignored, so the one-second deadline counts from the first request.
  if (exit_requested_) return;
  exit_requested_ = true;
  // Stops the engine and clears auto_run_, so the run can wind down before Timer2 ends the
  // program.
  mnuStop();
  exit_deadline_ = clock_.elapsed() + 1000;
}

void qomain::closeEvent(QCloseEvent* event) {
  // ending_ is set by end_program just before it calls close().
  if (ending_) {
    event->accept();
    return;
  }
  // The timer ends the program once a running conversion has stopped (or after a second).
  event->ignore();
  request_exit();
}

bool qomain::eventFilter(QObject* watched, QEvent* event) {
  // During a run the End key ends the program, as the End button does.
  if (event->type() == QEvent::KeyPress && mode_ == u"PROCESSING" &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_End) {
    request_exit();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- helpers

void qomain::guard(const QString& location, const std::function<void()>& body) {
  // Every command body runs here, so no exception leaves a Qt slot; each is turned into a report
  // instead.
  try {
    body();
  } catch (const NumberedError& e) {
    report_exception(e.number(), e.description(), location);
  } catch (const std::exception& e) {
    // Standard and unknown exceptions are both reported as number 5.
    report_exception(5, QString::fromUtf8(e.what()), location);
  } catch (...) {
    report_exception(5, QStringLiteral("Unknown failure"), location);
  }
}

void qomain::report_exception(int number, const QString& description, const QString& location) {
  // The report holds the number, the description, the last status line and the location, for
  // example Exception 5 Unknown failure, then in: Starting SCHEMA compilation ..., then In menu
  // Run.
  QString text = QStringLiteral("Exception ") + QString::number(number) + u' ' + description + kCrLf +
                 QStringLiteral("in: ") + last_status_ + kCrLf + location;
  // Cut to 2000 characters before it reaches the console and the notice.
  text = text.left(2000);
  console_.line(text);
  lbllblException->show();
  cmdException->show();
  notify(text);
}

void qomain::notify(const QString& text) {
  // Non-empty command-line words mark a run without a user.
  if (!options_.words.isEmpty()) {
    // A command-line run never waits for a user: the message goes to the console
    // (and so to console.txt) and to the standard error stream.
    console_.block(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return;
  }
  // Without a message_box function the notice is dropped.
  if (message_box) message_box(text);
}

void qomain::line(const QString& s) {
  // Remembered for the in: line of the next exception report.
  last_status_ = s;
  console_.line(s);
}

void qomain::update_positions() {
  ElementBox* b = current_element_ == u"CONSOLE" ? nullptr : box_of(current_element_);
  QPlainTextEdit* edit = b ? b->box() : txtConsole;
  const QTextCursor c = edit->textCursor();
  txtPositionInLine->setText(QString::number(c.positionInBlock() + 1));
  txtLines->setText(QString::number(c.blockNumber() + 1));
  // An element box shows only a window of its stored text, so the global position adds
  // window_start: a window starting at 5000 with the cursor at 12 shows 5013.
  txtGlobalPosition->setText(b ? QString::number(b->window_start() + c.position() + 1) : QString::number(c.position() + 1));
  const qsizetype length = b ? b->stored_text().size() : 0;
  // The window label appears only when the shown window does not cover the whole stored text.
  if (b && (b->window_start() > 0 || b->window_end() < length))
    lblWindow->setText(QStringLiteral("shows %1 to %2 of %3 characters (Page Up / Page Down at the edges move on)")
                           .arg(b->window_start() + 1)
                           .arg(b->window_end())
                           .arg(length));
  else
    lblWindow->setText(QString());
  lblWindow->setVisible(!lblWindow->text().isEmpty());
  // The escape count is shown only for a box with a view set.
  if (b && !b->view_set().isEmpty())
    lblEscaped->setText(QStringLiteral("escaped: %1").arg(b->escaped_count()));
  else
    lblEscaped->setText(QString());
}

QString qomain::read_text_file(const QString& path, QString* failure) {
  std::u16string text;
  morvane::FileFailure f;
  // On failure an empty string is returned, and the failure text, if wanted, keeps only the first
  // line of the description.
  if (morvane::ReadTextFile(T(path), text, f)) return Q(text);
  if (failure)
    *failure = QStringLiteral("Cannot read file: ") + path + QStringLiteral(" (") +
               Q(f.description).section(kCrLf, 0, 0) + u')';
  return QString();
}

// Returns a reference so callers can read or set the element's path in place; no_path_ is cleared
// on each call, so RESULT and CONSOLE always see an empty path.
QString& qomain::path_of(const QString& element) {
  if (element == u"SCHEMA") return schema_path_;
  if (element == u"SOURCE") return source_path_;
  no_path_.clear();  // RESULT and CONSOLE have no path
  return no_path_;
}

// Any name other than SCHEMA or SOURCE, CONSOLE included, gives the result box; callers that must
// leave out the console check for it first.
ElementBox* qomain::box_of(const QString& element) {
  if (element == u"SCHEMA") return schema_;
  if (element == u"SOURCE") return source_;
  return result_;
}

}  // namespace quor
