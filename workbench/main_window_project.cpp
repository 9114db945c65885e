// The project, schema, source and preferences commands of the main window:
// loading and saving the files named by the project, new and excluded elements,
// with their console messages. Tested in tests/main_window_qttest.cpp.
#include <QDir>
#include <QFile>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>

#include <filesystem>
#include <system_error>

#include "morvane/files.h"
#include "path_dialog.h"
#include "project.h"
#include "main_window.h"
#include "qtext.h"
#include "settings.h"
#include "text_box_buffer.h"

namespace quor {

namespace {

// Keeps the window's project file, schema path and source path in step with the files on disk and
// with the console. Opening a project reads its text into the two paths and loads each element
// into its box. It then writes the preferences and the project back, so both hold the current
// names. Element commands change one path, through a dialog, a default name or clearing, and then
// resave the project. Names in the project file are stored relative to the project's folder, and
// the preferences name the project relative to the examples folder. Write failures go to the
// console and to a notice; a missing element file only gets a console line.
const QString kCrLf = QStringLiteral("\r\n");

QString PreferencesPath(const QString& examples) { return examples + QStringLiteral("/preferences.txt"); }

// Writes a whole file; an empty text empties the file.
void WriteWhole(const QString& path, const QString& text) { WriteFileOrRaise(path, text); }

}  // namespace

// ---------------------------------------------------------------- preferences and project

void MainWindow::load_preferences() {
  const QString path = PreferencesPath(examples_folder_);
  // With no preferences file the project name is left as it was.
  if (!QFileInfo::exists(path)) return;
  const QString text = Q(morvane::ReadTextFileIfExists(T(path)));
  line(QStringLiteral("Preferences Text: ") + text);
  // The name comes back resolved against the examples folder; a text without a "project=" key
  // yields an empty name.
  project_file_ = ReadPreferencesProject(text, examples_folder_);
  line(QStringLiteral("Project Name: ") + project_file_);
}

void MainWindow::save_preferences() {
  const QString text = PreferencesText(examples_folder_, project_file_);
  morvane::FileFailure e;
  if (morvane::WriteTextFile(T(PreferencesPath(examples_folder_)), T(text), e)) {
    // PreferencesText begins with the eight characters of "project=", so mid(8) shows only the
    // stored name, e.g. "project=demo/a.prj" prints "demo/a.prj".
    line(QStringLiteral("PROJECT: ") + text.mid(8) + kCrLf + QStringLiteral("HAS BEEN PUT IN PREFERENCES."));
  } else {
    // The number and description come from the FileFailure filled in by WriteTextFile; the same
    // text goes to the console and to a notice.
    const QString m = QStringLiteral("Exception ") + QString::number(e.number) + u' ' + Q(e.description) + kCrLf +
                      QStringLiteral("when saving preferences.") + kCrLf +
                      QStringLiteral("Preferences may be not saved.");
    line(m);
    notify(m);
  }
}

void MainWindow::load_project() {
  // This is only reported: loading goes on with whatever ReadTextFileIfExists returns, and an
  // empty text gives empty schema and source names.
  if (!project_file_.isEmpty() && !QFileInfo::exists(project_file_))
    line(QStringLiteral("Project file not found: ") + project_file_);
  const QString text = Q(morvane::ReadTextFileIfExists(T(project_file_)));
  line(QStringLiteral("Project Text: ") + kCrLf + text);
  const ProjectNames names = ReadProjectText(text, project_file_, app_folder_);
  schema_path_ = names.schema;
  source_path_ = names.source;
  // The source is loaded before the schema, so show_element runs for the schema last.
  // load_element_file may clear either path on an error, which is why the names are shown
  // afterwards.
  load_element_file(source_path_, QStringLiteral("SOURCE"));
  load_element_file(schema_path_, QStringLiteral("SCHEMA"));
  show_names();
}

void MainWindow::save_project() {
  // Without a project name nothing is written and nothing is reported, as after drop_project.
  if (project_file_.isEmpty()) return;
  // Names are written relative to the project file's folder, so a project moved together with its
  // elements still resolves them.
  const QString text = ProjectText(project_file_, {schema_path_, source_path_});
  morvane::FileFailure e;
  if (morvane::WriteTextFile(T(project_file_), T(text), e)) {
    line(QStringLiteral("TEXT: ") + kCrLf + text + kCrLf + QStringLiteral("HAS BEEN SAVED IN PROJECT FILE: ") + kCrLf +
         project_file_);
  } else {
    const QString m = QStringLiteral("Exception ") + QString::number(e.number) + u' ' + Q(e.description) + kCrLf +
                      QStringLiteral("This project may be not (re)saved.");
    line(m);
    notify(m);
  }
}

// ---------------------------------------------------------------- elements

void MainWindow::load_element_file(QString& name, const QString& element) {
  // name is the caller's own path field (schema_path_ or source_path_), so clearing it below
  // clears the stored path.
  ElementBox* box = box_of(element);
  if (name.isEmpty()) {
    line(element + QStringLiteral(" File Name is not specified."));
  } else {
    std::error_code ec;
    // The error-code form of status does not throw; a missing file is kept apart from every other
    // error, and only those other errors empty the name.
    const auto status = std::filesystem::status(name.toStdString(), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      const morvane::FileFailure e = morvane::FileFailureFromSystemError(ec.value(), T(name));
      const QString m = QStringLiteral("Exception ") + QString::number(e.number) + u' ' + Q(e.description) + kCrLf +
                        QStringLiteral("when opening project element: ") + kCrLf + name + kCrLf +
                        QStringLiteral("This name will be set to empty string.");
      line(m);
      notify(m + kCrLf + kCrLf + QStringLiteral("Text of this message is saved in console."));
      // After this the next save_project writes an empty value for the element, which drops it
      // from the project file.
      name.clear();
      show_names();
    } else if (status.type() == std::filesystem::file_type::directory) {
      line(name + QStringLiteral(" is a folder ... "));
      // A folder has no text, so the box is emptied but the folder name is kept.
      box->set_text(QString());
    } else {
      line(QStringLiteral("Loading ") + element + QStringLiteral(" from file: ") + name + QStringLiteral(" ... "));
      QString text;
      // exists(status) reuses the status already taken, so the path is not queried a second time.
      if (!std::filesystem::exists(status)) {
        // The name is kept: saving the element creates the file.
        line(QStringLiteral("File not found: ") + name);
      } else {
        std::u16string read;
        morvane::FileFailure e;
        // On a read failure only the first line of the description is shown, and the box gets
        // empty text.
        if (morvane::ReadTextFile(T(name), read, e))
          text = Q(read);
        else
          line(QStringLiteral("Cannot read file: ") + name + QStringLiteral(" (") +
               Q(e.description).section(kCrLf, 0, 0) + u')');
      }
      box->set_text(text);
    }
  }
  // show_element runs on every path, the empty-name and error cases included.
  show_element(element);
}

void MainWindow::save_element_file(const QString& name, const QString& element) {
  ElementBox* box = box_of(element);
  const QString text = box->take_text();
  if (name.isEmpty()) {
    line(QStringLiteral("Cannot save project-unit file or folder because its name is not specified."));
    return;
  }
  // Only an existing folder is refused; a name that does not exist yet is not a folder and goes on
  // to WriteWhole.
  if (QFileInfo(name).isDir()) {
    line(QStringLiteral("Saving folder is NOT IMPLEMENTED yet."));
    return;
  }
  // " SAVED." is added only after WriteWhole returns.
  console_.write(QStringLiteral("SAVING FILE: ") + name + QStringLiteral(" ... "));
  show_element(element);
  WriteWhole(name, text);
  line(QStringLiteral(" SAVED."));
}

void MainWindow::choose_and_load_element(QString& name, const QString& element) {
  PathDialog d(app_folder_, this);
  // With no name yet the dialog opens in the application folder; the empty filter lets set_values
  // use the file's own name as the pattern.
  d.set_values(name.isEmpty() ? app_folder_ : name, QString());
  run_path_dialog(d);
  // Cancel leaves name unchanged, since selection_done becomes true only through the dialog's
  // apply.
  if (!d.selection_done()) return;
  const QString folder = d.selected_folder();
  // With no file picked the folder itself becomes the name, which load_element_file treats as a
  // folder and empties the box. Otherwise one slash joins them: "/" and "a.txt" give "/a.txt",
  // "/ex" and "a.txt" give "/ex/a.txt".
  if (d.selected_file().isEmpty())
    name = folder;
  else
    name = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + d.selected_file();
  show_names();
  load_element_file(name, element);
}

void MainWindow::choose_file_and_save(QString& name, const QString& filter, const QString& element) {
  const QString chosen = choose_file(QStringLiteral("Save As"), name.isEmpty() ? app_folder_ : name, filter, true);
  // An empty result means nothing was chosen, and the old name stays.
  if (chosen.isEmpty()) return;
  // The name changes before saving, so the new path is shown and kept even if the write then
  // fails.
  name = chosen;
  show_names();
  save_element_file(name, element);
}

void MainWindow::name_new_element(QString& name, const QString& element) {
  // The new name is New_SCHEMA.txt or New_SOURCE.txt in the application folder; nothing is written
  // until the element is saved.
  name = NewElementName(element, app_folder_);
  box_of(element)->set_text(QString());
  show_element(element);
  show_names();
  line(QStringLiteral("You can type text of new ") + element + QStringLiteral(" text in ") + element +
       QStringLiteral("'s text box ... "));
  line(QStringLiteral("New ") + element + QStringLiteral(" file name is ") + name);
  line(QStringLiteral("To change it, you can use \"Save As\" option ... "));
}

void MainWindow::clear_element_name(QString& name, const QString& element) {
  name.clear();
  show_names();
  box_of(element)->set_text(QString());
  line(element + QStringLiteral(" has been excluded from the project."));
}

// ---------------------------------------------------------------- commands

void MainWindow::new_project() {
  // The name is New_Project.prj in the examples folder; the project file is not written here,
  // since save_project is not called.
  project_file_ = NewProjectName(examples_folder_);
  line(QStringLiteral("SETTING NEW PROJECT: ") + project_file_ + QStringLiteral(" ... "));
  name_new_element(schema_path_, QStringLiteral("SCHEMA"));
  // The source is cleared without a console message, so a new project starts with a schema only.
  source_path_.clear();
  show_names();
  show_element(QStringLiteral("SOURCE"));
  reset_engine();
  line(QStringLiteral("OPENED BUT  N O T   S A V E D   NEW PROJECT AND SCHEMA."));
  line(QStringLiteral("To select and assign the new name to them, Save As project first and Save As schema second."));
}

void MainWindow::open_project() {
  // The chooser opens in the current project's folder, or in the examples folder when no project
  // is set.
  const QString start = project_file_.isEmpty() ? examples_folder_ : FolderOf(project_file_);
  const QString chosen = choose_file(QStringLiteral("Open Project"), start,
                                     QStringLiteral("Text project files (*.prj);;All Files (*)"), false);
  if (chosen.isEmpty()) return;
  open_project_file(chosen);
}

void MainWindow::open_project_file(const QString& path) {
  // A recent entry whose file is gone is removed from the stored list, and the menu is rebuilt
  // without it.
  if (!QFileInfo::exists(path)) {
    notify(QStringLiteral("Project file not found: ") + path);
    Settings().remove_recent_project(path);
    fill_recent_menu();
    return;
  }
  // The order matters: load_project sets the element paths from the file, save_preferences makes
  // this project the one named at the next start, and save_project rewrites the file in the "key
  // =" form with names relative to its folder.
  project_file_ = path;
  load_project();
  save_preferences();
  reset_engine();
  save_project();
  remember_project();
}

void MainWindow::remember_project() {
  // Only an existing regular file goes into the recent list, so a new unsaved project never
  // appears there.
  if (project_file_.isEmpty() || !QFileInfo(project_file_).isFile()) return;
  Settings().add_recent_project(project_file_);
  fill_recent_menu();
}

void MainWindow::fill_recent_menu() {
  // Each call rebuilds the menu from the stored settings; two entries give "&1 /a.prj" and "&2
  // /b.prj", with object names actionRecentProject1 and actionRecentProject2.
  recentMenu->clear();
  const QStringList recent = Settings().recent_projects();
  for (qsizetype k = 0; k < recent.size(); ++k) {
    const QString path = recent[k];
    QAction* a = recentMenu->addAction(QStringLiteral("&%1 %2").arg(k + 1).arg(path));
    a->setObjectName(QStringLiteral("actionRecentProject%1").arg(k + 1));
    a->setData(path);
    // path is captured by value, so each action keeps its own file after the loop ends; guard
    // wraps the open with the given context text.
    connect(a, &QAction::triggered, this,
            [this, path] { guard(QStringLiteral("In menu Recent."), [&] { open_project_file(path); }); });
  }
  // A disabled placeholder keeps the menu from being empty.
  if (recent.isEmpty()) recentMenu->addAction(QStringLiteral("(no recent projects)"))->setEnabled(false);
}

void MainWindow::drop_project() {
  // save_preferences then writes "project=" with an empty name, so the next load_preferences reads
  // no project.
  project_file_.clear();
  show_names();
  save_preferences();
  line(QStringLiteral("WORK WITHOUT PROJECT"));
  line(QStringLiteral("YOU CAN CHOSE PROJECT NAME AT ANY TIME"));
}

void MainWindow::save_project_command() {
  save_project();
  save_preferences();
}

void MainWindow::save_project_as() {
  const QString chosen =
      choose_file(QStringLiteral("Save Project As"), project_file_.isEmpty() ? examples_folder_ : project_file_,
                  QStringLiteral("Text project files (*.prj);;All Files (*)"), true);
  if (chosen.isEmpty()) return;
  // The name changes before save_project, so the element names are written relative to the new
  // project's folder.
  project_file_ = chosen;
  show_names();
  save_project();
  save_preferences();
  remember_project();
}

void MainWindow::save_all() {
  // The elements are written first, so the project and the preferences then name files just saved;
  // an element with no name is only reported.
  save_element_file(schema_path_, QStringLiteral("SCHEMA"));
  save_element_file(source_path_, QStringLiteral("SOURCE"));
  save_project();
  save_preferences();
}

void MainWindow::new_element(const QString& element) {
  name_new_element(path_of(element), element);
  // Only a new schema resets the engine; a new source leaves it as it is.
  if (element == u"SCHEMA") reset_engine();
}

void MainWindow::open_element(const QString& element) {
  choose_and_load_element(path_of(element), element);
  if (element == u"SCHEMA") reset_engine();
  // The project is resaved at once to record the element's path, even when the dialog was
  // cancelled.
  save_project();
}

void MainWindow::save_element(const QString& element) {
  save_element_file(path_of(element), element);
  save_project();
}

void MainWindow::save_element_as(const QString& element) {
  choose_file_and_save(path_of(element),
                       element == u"SCHEMA" ? QStringLiteral("Schema files (*)") : QStringLiteral("Source files (*)"),
                       element);
  // As in open_element, the project records the path as it now stands.
  save_project();
}

void MainWindow::exclude_element(const QString& element) {
  clear_element_name(path_of(element), element);
  // The emptied name is written as an empty "schema =" or "source =" value in the project file.
  save_project();
}

}  // namespace quor
