// The main window of the workbench (MainWindow): the project's schema, source, result
// and console in tabs, the project names, the control frame, the menus and the
// commands that drive the one engine object.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>

#include <QFont>

#include <functional>
#include <memory>
#include <optional>

#include "code_edit.h"
#include "console.h"

class QAbstractNativeEventFilter;
class QAction;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace morvane {
class qocomp;
struct Diagnostic;
}  // namespace morvane

namespace quor {

class ElementBox;
class PathDialog;
class EscapeDialog;
class SchemaHighlighter;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    QString app_folder;  ///< base of the fixed files (Examples, console.txt, Temp)
    QStringList words;   ///< command-line words: schema [source]; none for the interactive start
  };

  explicit MainWindow(Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // ---- Host hooks; tests replace them. ----
  /// Shows a message box.
  std::function<void(const QString&)> message_box;
  /// Asks a Yes/No question; true for Yes.
  std::function<bool(const QString&)> ask_yes_no;
  /// An input box: title, prompt, default; returns the answer (empty when cancelled).
  std::function<QString(const QString&, const QString&, const QString&)> input_box;
  /// A file dialog: caption, start folder or file, filter (Qt form), save; empty when cancelled.
  std::function<QString(const QString&, const QString&, const QString&, bool)> choose_file;
  /// Shows the path dialog modally; false when cancelled.
  std::function<void(PathDialog&)> run_path_dialog;
  /// Shows the escape dialog modally; true for "&Apply".
  std::function<bool(EscapeDialog&)> run_escape_dialog;
  /// The font dialog: the current font; the chosen one, or nullopt when cancelled.
  std::function<std::optional<QFont>(const QFont&)> pick_font;
  /// Opens a document with the desktop's "Open" action.
  std::function<bool(const QString&)> open_document;
  /// Ends the program; `in_run` when an engine call is still on the stack.
  std::function<void(bool in_run)> end_program;

  /// A located report of the last runs: where it points and the console line that shows it.
  struct Located {
    QString element;  ///< SCHEMA or SOURCE when the report is about a box's text; empty otherwise
    QString file;
    int line = 0, column = 0;
    bool error = true;
    QString message;
    QString console_line;  ///< FILE:LINE:COL: error: MESSAGE
  };

  // ---- State, for the tests and the run-control display. ----
  const QString& mode() const { return mode_; }
  const QString& sub_mode() const { return sub_mode_; }
  const QString& current_element() const { return current_element_; }
  const QString& project_file() const { return project_file_; }
  const QString& schema_path() const { return schema_path_; }
  const QString& source_path() const { return source_path_; }
  const QString& app_folder() const { return app_folder_; }
  const QString& examples_folder() const { return examples_folder_; }
  const QString& help_file() const { return help_file_; }
  bool has_engine() const { return engine_ != nullptr; }
  morvane::qocomp* engine() const { return engine_.get(); }
  bool auto_run() const { return auto_run_; }
  bool exit_requested() const { return exit_requested_; }
  bool initialised() const { return initialised_; }
  /// The program's exit status as a command-line run reports it: 0, 1 (a file
  /// missing, an error report, a failed write) or 130 (the run was stopped).
  int exit_status() const { return exit_status_; }
  /// How often a suspended run went to sleep waiting for the window.
  int suspended_waits() const { return suspended_waits_; }
  /// True while a suspended run sleeps at its step gate waiting for the window.
  bool resting_at_gate() const { return suspended_loop_ != nullptr; }
  static constexpr int kExitOk = 0, kExitError = 1, kExitStopped = 130;
  static constexpr int kSuspendedWakeMs = 100;  ///< longest sleep of a suspended run
  Console& console() { return console_; }
  ElementBox& schema_box() { return *schema_; }
  ElementBox& source_box() { return *source_; }
  ElementBox& result_box() { return *result_; }
  SchemaHighlighter& schema_highlighter() { return *schema_highlighter_; }
  /// The located reports of the last command's runs, in the order they came.
  const QList<Located>& located() const { return located_; }
  /// A located line of the console (its text, as clicked): shows its element
  /// with the cursor at the report's position. False when the line is none of those.
  bool jump_to_located_line(const QString& console_line);
  /// Shows the current element at a position: "LINE:COLUMN" or a character number.
  bool go_to_position(const QString& where);
  QAction* action(const QString& object_name) const;

  // ---- Project (also used by the tests to set a project up). ----
  void set_project_file(const QString& path) { project_file_ = path; }
  void load_preferences();
  void save_preferences();
  void load_project();
  void save_project();

  // ---- Controls (names as the window knows them). ----
  QTabWidget* elementTabs;
  QStackedWidget* helpStack;
  CodeEdit* schemaEdit;
  CodeEdit* sourceEdit;
  CodeEdit* resultEdit;
  CodeEdit* consoleEdit;
  CodeEdit* helpEdit;
  QLineEdit* projectNameBox;
  QLineEdit* schemaNameBox;
  QLineEdit* sourceNameBox;
  QLineEdit* umbrellaNameBox;
  QFrame* controlFrame;
  QProgressBar* progressBar;
  QLabel* progressLabel;
  QLineEdit* columnBox;
  QLineEdit* lineBox;
  QLineEdit* positionBox;
  QPushButton* hexButton;
  QPushButton* browserButton;
  QPushButton* controlFrameButton;
  QPushButton* endButton;
  QPushButton* clearWarningButton;
  QLabel* busyLabel;
  QLabel* escapedLabel;
  QLabel* windowLabel;  ///< which stretch of a long element text the box shows
  QLabel* debugLabel;
  QLabel* stepLabel;
  QLabel* exceptionLabel;
  QLabel* cursorPositionLabel;  ///< the status bar's LINE:COLUMN of the box shown
  QTimer* autorunTimer;
  QTimer* pollTimer;

  /// The first tick's work (the command line or the project), run by pollTimer.
  void continue_initialisation();
  /// Refreshes progress, suspend and debug state from the engine.
  void refresh_run_control();
  /// Exit as endButton and closing the window do: stop, then end within about a second.
  void request_exit();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Window procedures.
  void start_engine();
  void reset_engine();
  void ensure_engine();
  void send_debug_and_suspend();
  void run_screen_text(const QString& which);
  void run_from_disk(const QString& path, const QString& save_flag);
  void set_mode(const QString& mode, const QString& sub_mode);
  void apply_enables();
  void show_element(const QString& element);
  void show_names();
  void show_busy();
  void show_idle();

  // Commands.
  void run_on_screen();
  void run_without_reset();
  void go();
  void run_element(const QString& which);
  void allow_step();
  void stop();
  void toggle_suspend();
  void toggle_debug();
  void toggle_control_frame();
  void clear_warning();
  void print_listing(int which);
  void view_variable();
  void choose_font();
  void view_in_browser();
  void open_readme();
  void open_help();
  void save_help_text();
  void show_about();
  void ask_text_box_limit();
  void tune_escaping();
  void ask_position();

  // Project, schema, source (main_window_project.cpp).
  void new_project();
  void open_project();
  void open_project_file(const QString& path);
  /// Puts the project first in the Recent submenu.
  void remember_project();
  void fill_recent_menu();
  void drop_project();
  void save_project_command();
  void save_project_as();
  void save_all();
  void new_element(const QString& element);
  void open_element(const QString& element);
  void save_element(const QString& element);
  void save_element_as(const QString& element);
  void exclude_element(const QString& element);
  void load_element_file(QString& name, const QString& element);
  void save_element_file(const QString& name, const QString& element);
  void choose_and_load_element(QString& name, const QString& element);
  void choose_file_and_save(QString& name, const QString& filter, const QString& element);
  void name_new_element(QString& name, const QString& element);
  void clear_element_name(QString& name, const QString& element);
  QString& path_of(const QString& element);
  ElementBox* box_of(const QString& element);

  // Helpers.
  void build_controls();
  void build_menus();
  void initialise();
  void guard(const QString& location, const std::function<void()>& body);
  void report_exception(int number, const QString& description, const QString& location);
  void line(const QString& s);
  /// A message box, or the console and standard error for a command-line run.
  void notify(const QString& text);
  void update_positions();
  /// Remembered settings (fonts per box, text-box limit, geometry): see settings.h.
  void restore_settings();
  void save_window_settings();
  /// Located reports: the console line, the mark in the box, the list for clicks.
  void take_diagnostic(const morvane::Diagnostic& d);
  void forget_located();
  void show_marks();
  /// The element a report's file names, or the one a screen run is running.
  QString element_of_file(const QString& file) const;
  QPlainTextEdit* shown_box() const;
  QString read_text_file(const QString& path, QString* failure);
  /// The engine's yield hook: runs the window's events; sleeps while suspended.
  void yield_to_window();
  /// Ends a suspended run's sleep so its gate looks again.
  void wake_suspended_run();
  /// Command line: the schema and source exist (otherwise says so and sets the status).
  bool check_command_line_files();
  /// After a run from disk: the exit status it earns.
  void note_run_status();

  Options options_;
  QString app_folder_, examples_folder_, help_folder_, help_file_, console_file_;
  QString project_file_, schema_path_, source_path_;
  QString no_path_;
  QString current_element_ = QStringLiteral("CONSOLE");
  QString mode_ = QStringLiteral("EDIT");
  QString sub_mode_ = QStringLiteral("NOHELP");
  QString last_status_;
  QString screen_element_;  // the element a screen run is running, for its reports
  QList<Located> located_;
  QList<Located> clickable_;  // located lines still clickable in the console
  static constexpr int kClickableLines = 500;
  bool auto_run_ = false;
  bool initialised_ = false;
  bool stop_requested_ = false;
  bool exit_requested_ = false;
  bool ending_ = false;
  bool engine_stopped_ = false;  // Stop reached this engine: its later runs return at once
  int exit_status_ = kExitOk;
  int suspended_waits_ = 0;
  bool engine_has_run_ = false;           // a Go reached this engine: its progress means something
  QEventLoop* suspended_loop_ = nullptr;  // where a suspended run sleeps
  int quick_yields_ = 0;                  // yields in quick succession, see yield_to_window
  qint64 last_yield_end_ = 0;             // nanoseconds of clock_
  static constexpr qint64 kQuickYieldNs = 1000000;
  int run_depth_ = 0;  // engine calls in progress (a yield may run a command inside one)
  qint64 exit_deadline_ = 0;
  QElapsedTimer clock_;

  Console console_;
  std::shared_ptr<ConsoleWriter> console_writer_;
  std::unique_ptr<morvane::qocomp> engine_;
  std::unique_ptr<QAbstractNativeEventFilter> gone_filter_;  // the window destroyed from outside
  ElementBox* schema_ = nullptr;
  ElementBox* source_ = nullptr;
  ElementBox* result_ = nullptr;
  SchemaHighlighter* schema_highlighter_ = nullptr;

  QMenu* projectMenu = nullptr;
  QMenu* recentMenu = nullptr;
  QMenu* schemaMenu = nullptr;
  QMenu* sourceMenu = nullptr;
  QMenu* controlMenu = nullptr;
  QMenu* helpMenu = nullptr;
};

}  // namespace quor
