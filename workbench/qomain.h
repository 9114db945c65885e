// The main window of the workbench (qomain): the project's schema, source, result
// and console in tabs, the project names, the control frame, the menus and the
// commands that drive the one engine object.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>

#include "console.h"

class QAbstractNativeEventFilter;
class QAction;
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
}

namespace quor {

class ElementBox;
class PathDialog;
class EscapeDialog;

class qomain : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    QString app_folder;  ///< base of the fixed files (Examples, console.txt, Temp)
    QStringList words;   ///< command-line words: schema [source]; none for the interactive start
  };

  explicit qomain(Options options, QWidget* parent = nullptr);
  ~qomain() override;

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
  /// Opens a document with the desktop's "Open" action.
  std::function<bool(const QString&)> open_document;
  /// Ends the program; `in_run` when an engine call is still on the stack.
  std::function<void(bool in_run)> end_program;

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
  Console& console() { return console_; }
  ElementBox& schema_box() { return *schema_; }
  ElementBox& source_box() { return *source_; }
  ElementBox& result_box() { return *result_; }
  QAction* action(const QString& object_name) const;

  // ---- Project (also used by the tests to set a project up). ----
  void set_project_file(const QString& path) { project_file_ = path; }
  void load_PreferencesFile();
  void save_Preferences();
  void load_Project();
  void save_Project();

  // ---- Controls (names as the window knows them). ----
  QTabWidget* tabElements;
  QStackedWidget* stackHelp;
  QPlainTextEdit* txtSchema;
  QPlainTextEdit* txtSource;
  QPlainTextEdit* txtResult;
  QPlainTextEdit* txtConsole;
  QPlainTextEdit* txtHelp2;
  QLineEdit* txtProjectFile;
  QLineEdit* txtSchemaFile;
  QLineEdit* txtSourceFile;
  QLineEdit* txtUmbrellaPath;
  QFrame* fraControl;
  QProgressBar* picProgress;
  QLabel* lblProgress;
  QLineEdit* txtPositionInLine;
  QLineEdit* txtLines;
  QLineEdit* txtGlobalPosition;
  QPushButton* cmdSetHex;
  QPushButton* cmdViewInDefaultBrowser;
  QPushButton* cmdHideControl;
  QPushButton* btnEnd;
  QPushButton* cmdException;
  QLabel* lblWait;
  QLabel* lblEscaped;
  QLabel* lblWindow;  ///< which stretch of a long element text the box shows
  QLabel* lblDebug;
  QLabel* lblSteps;
  QLabel* lbllblException;
  QTimer* Timer1;
  QTimer* Timer2;

  /// The first tick's work (the command line or the project), run by Timer2.
  void continue_initialisation();
  /// Refreshes progress, suspend and debug state from the engine.
  void refresh_run_control();
  /// Exit as btnEnd and closing the window do: stop, then end within about a second.
  void request_exit();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Window procedures.
  void compiler_Start();
  void compiler_Reset();
  void compiler_StartIfNone();
  void send_DebugAndSuspendToDll();
  void Go__OnScreen(const QString& which);
  void Go__Ahead(const QString& path, const QString& save_flag);
  void mode_Set(const QString& mode, const QString& sub_mode);
  void apply_enables();
  void gui_SetCurrentElementAndTabTo(const QString& element);
  void gui_FixAndDisplayNames();
  void UserWaitWarning();
  void UserDontWait();

  // Commands.
  void mnuRunFromScreen();
  void mnuRunWithoutReset();
  void mnuGo();
  void mnuElementRun(const QString& which);
  void mnuStep();
  void mnuStop();
  void mnuSuspend();
  void mnuDebug();
  void mnuControlFrame();
  void mnuClearWarning();
  void mnuView(int which);
  void mnuViewVariable();
  void mnuFont();
  void mnuViewInDefaultBrowser();
  void mnuReadMe();
  void mnuHelp();
  void mnuSaveHelpText();
  void mnuAbout();
  void mnuTextBoxSizeLimit();
  void mnuSetHex();

  // Project, schema, source (qomain_project.cpp).
  void mnuProjectNew();
  void mnuProjectOpen();
  void mnuWithoutProject();
  void mnuProjectSave();
  void mnuProjectSaveAs();
  void mnuSaveAll();
  void element_New(const QString& element);
  void element_Open(const QString& element);
  void element_Save(const QString& element);
  void element_SaveAs(const QString& element);
  void element_Exclude(const QString& element);
  void load_ProjectElement(QString& name, const QString& element);
  void save_ProjectElement(const QString& name, const QString& element);
  void entity_SelectAndOpen(QString& name, const QString& element);
  void entity_SelecFileAndSave(QString& name, const QString& filter, const QString& element);
  void gui_NewProjectElement(QString& name, const QString& element);
  void ProjEl_Exclude(QString& name, const QString& element);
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
  QString read_text_file(const QString& path, QString* failure);

  Options options_;
  QString app_folder_, examples_folder_, help_folder_, help_file_, console_file_;
  QString project_file_, schema_path_, source_path_;
  QString no_path_;
  QString current_element_ = QStringLiteral("CONSOLE");
  QString mode_ = QStringLiteral("EDIT");
  QString sub_mode_ = QStringLiteral("NOHELP");
  QString last_status_;
  bool auto_run_ = false;
  bool initialised_ = false;
  bool stop_requested_ = false;
  bool exit_requested_ = false;
  bool ending_ = false;
  int run_depth_ = 0;  // engine calls in progress (a yield may run a command inside one)
  qint64 exit_deadline_ = 0;
  QElapsedTimer clock_;

  Console console_;
  std::shared_ptr<putout> putout_;
  std::unique_ptr<morvane::qocomp> engine_;
  std::unique_ptr<QAbstractNativeEventFilter> gone_filter_;  // the window destroyed from outside
  ElementBox* schema_ = nullptr;
  ElementBox* source_ = nullptr;
  ElementBox* result_ = nullptr;

  QMenu* mnuProject = nullptr;
  QMenu* mnuSchema = nullptr;
  QMenu* mnuSource = nullptr;
  QMenu* mnuControl = nullptr;
  QMenu* mnuHelpMenu = nullptr;
};

}  // namespace quor
