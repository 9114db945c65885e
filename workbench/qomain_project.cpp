// The project, schema, source and preferences commands of the main window:
// loading and saving the files named by the project, new and excluded elements,
// with their console messages. Tested in tests/qomain_qttest.cpp.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <filesystem>
#include <system_error>

#include "morvane/files.h"
#include "path_dialog.h"
#include "project.h"
#include "qomain.h"
#include "qtext.h"
#include "text_box_buffer.h"

namespace quor {

namespace {

// Separates the lines of console and message-box texts; load_ProjectElement also splits on it to
// keep only the first line of a failure description.
const QString kCrLf = QStringLiteral("\r\n");

// The preferences file lives in the examples folder, not the application folder.
QString PreferencesPath(const QString& examples) { return examples + QStringLiteral("/preferences.txt"); }

// Writes a whole file; an empty text empties the file.
void WriteWhole(const QString& path, const QString& text) { WriteFileOrRaise(path, text); }

}  // namespace

// ---------------------------------------------------------------- preferences and project

void qomain::load_PreferencesFile() {
  const QString path = PreferencesPath(examples_folder_);
  // With no preferences file, project_file_ keeps whatever value it already had.
  if (!QFileInfo::exists(path)) return;
  const QString text = Q(morvane::ReadTextFileIfExists(T(path)));
  line(QStringLiteral("Preferences Text: ") + text);
  project_file_ = ReadPreferencesProject(text, examples_folder_);
  line(QStringLiteral("Project Name: ") + project_file_);
}

void qomain::save_Preferences() {
  // The console echo drops the first eight characters of this text.
  const QString text = PreferencesText(examples_folder_, project_file_);
  morvane::FileFailure e;
  // WriteTextFile reports failure by returning false and filling e; the message is both logged and
  // shown through notify, so a command-line run also sees it.
  if (morvane::WriteTextFile(T(PreferencesPath(examples_folder_)), T(text), e)) {
    line(QStringLiteral("PROJECT: ") + text.mid(8) + kCrLf + QStringLiteral("HAS BEEN PUT IN PREFERENCES."));
  } else {
    const QString m = QStringLiteral("Exception ") + QString::number(e.number) + u' ' + Q(e.description) + kCrLf +
                      QStringLiteral("when saving preferences.") + kCrLf + QStringLiteral("Preferences may be not saved.");
    line(m);
    notify(m);
  }
}

void qomain::load_Project() {
  // A missing project file is only logged; loading goes on with whatever text the read yields.
  if (!project_file_.isEmpty() && !QFileInfo::exists(project_file_))
    line(QStringLiteral("Project file not found: ") + project_file_);
  const QString text = Q(morvane::ReadTextFileIfExists(T(project_file_)));
  line(QStringLiteral("Project Text: ") + kCrLf + text);
  const ProjectNames names = ReadProjectText(text, project_file_, app_folder_);
  schema_path_ = names.schema;
  source_path_ = names.source;
  // Source is loaded before schema because each load ends by switching to its element's tab, so
  // the schema tab is the one left current.
  load_ProjectElement(source_path_, QStringLiteral("SOURCE"));
  load_ProjectElement(schema_path_, QStringLiteral("SCHEMA"));
  gui_FixAndDisplayNames();
}

void qomain::save_Project() {
  // Without a project file nothing is written.
  if (project_file_.isEmpty()) return;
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

void qomain::load_ProjectElement(QString& name, const QString& element) {
  // name is a reference to schema_path_ or source_path_, so clearing it here removes the element
  // from the project.
  ElementBox* box = box_of(element);
  if (name.isEmpty()) {
    line(element + QStringLiteral(" File Name is not specified."));
  } else {
    std::error_code ec;
    const auto status = std::filesystem::status(name.toStdString(), ec);
    // A not-found error is expected and falls through: status then reports a missing file, handled
    // below. Any other error clears the name.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      const morvane::FileFailure e = morvane::FileFailureFromSystemError(ec.value(), T(name));
      const QString m = QStringLiteral("Exception ") + QString::number(e.number) + u' ' + Q(e.description) +
                        kCrLf + QStringLiteral("when opening project element: ") + kCrLf + name + kCrLf +
                        QStringLiteral("This name will be set to empty string.");
      line(m);
      notify(m + kCrLf + kCrLf + QStringLiteral("Text of this message is saved in console."));
      name.clear();
      gui_FixAndDisplayNames();
    } else if (status.type() == std::filesystem::file_type::directory) {
      line(name + QStringLiteral(" is a folder ... "));
      box->set_text(QString());
    } else {
      line(QStringLiteral("Loading ") + element + QStringLiteral(" from file: ") + name + QStringLiteral(" ... "));
      QString text;
      if (!std::filesystem::exists(status)) {
        // The name is kept: saving the element creates the file.
        line(QStringLiteral("File not found: ") + name);
      } else {
        std::u16string read;
        morvane::FileFailure e;
        if (morvane::ReadTextFile(T(name), read, e))
          text = Q(read);
        else
          line(QStringLiteral("Cannot read file: ") + name + QStringLiteral(" (") +
               Q(e.description).section(kCrLf, 0, 0) + u')');
      }
      // Reached for a missing file, a failed read and a good read; only the last puts text in the
      // box.
      box->set_text(text);
    }
  }
  // Runs on every path, including an empty name, so the element's tab is always shown afterwards.
  gui_SetCurrentElementAndTabTo(element);
}

void qomain::save_ProjectElement(const QString& name, const QString& element) {
  ElementBox* box = box_of(element);
  // The text is taken from the box before the name is checked.
  const QString text = box->take_text();
  if (name.isEmpty()) {
    line(QStringLiteral("Cannot save project-unit file or folder because its name is not specified."));
    return;
  }
  if (QFileInfo(name).isDir()) {
    line(QStringLiteral("Saving folder is NOT IMPLEMENTED yet."));
    return;
  }
  console_.write(QStringLiteral("SAVING FILE: ") + name + QStringLiteral(" ... "));
  gui_SetCurrentElementAndTabTo(element);
  // WriteWhole throws NumberedError on failure, so the exception leaves this method before "
  // SAVED." is written.
  WriteWhole(name, text);
  line(QStringLiteral(" SAVED."));
}

void qomain::entity_SelectAndOpen(QString& name, const QString& element) {
  PathDialog d(app_folder_, this);
  // The dialog starts at the current name, or at the application folder when the element has none.
  d.SetValues(name.isEmpty() ? app_folder_ : name, QString());
  run_path_dialog(d);
  // Cancelling leaves name and the box as they were.
  if (!d.SelectionIsDone()) return;
  const QString folder = d.PathSelected();
  // A slash is added only when needed: folder "C:/x" or "C:/x/" with file "a.txt" both give
  // "C:/x/a.txt". With no file chosen, name becomes the folder, which load_ProjectElement then
  // treats as a folder and empties the box.
  if (d.FileSelected().isEmpty())
    name = folder;
  else
    name = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + d.FileSelected();
  gui_FixAndDisplayNames();
  load_ProjectElement(name, element);
}

void qomain::entity_SelecFileAndSave(QString& name, const QString& filter, const QString& element) {
  const QString chosen =
      choose_file(QStringLiteral("Save As"), name.isEmpty() ? app_folder_ : name, filter, true);
  // Cancelling keeps the old name and saves nothing.
  if (chosen.isEmpty()) return;
  name = chosen;
  gui_FixAndDisplayNames();
  save_ProjectElement(name, element);
}

void qomain::gui_NewProjectElement(QString& name, const QString& element) {
  // Only the name and an empty box are set up; no file is written until the element is saved.
  name = NewElementName(element, app_folder_);
  box_of(element)->set_text(QString());
  gui_SetCurrentElementAndTabTo(element);
  gui_FixAndDisplayNames();
  line(QStringLiteral("You can type text of new ") + element + QStringLiteral(" text in ") + element +
       QStringLiteral("'s text box ... "));
  line(QStringLiteral("New ") + element + QStringLiteral(" file name is ") + name);
  line(QStringLiteral("To change it, you can use \"Save As\" option ... "));
}

void qomain::ProjEl_Exclude(QString& name, const QString& element) {
  // Only the name and the box text are cleared; the file itself is left on disk.
  name.clear();
  gui_FixAndDisplayNames();
  box_of(element)->set_text(QString());
  line(element + QStringLiteral(" has been excluded from the project."));
}

// ---------------------------------------------------------------- commands

void qomain::mnuProjectNew() {
  project_file_ = NewProjectName(examples_folder_);
  line(QStringLiteral("SETTING NEW PROJECT: ") + project_file_ + QStringLiteral(" ... "));
  // The schema gets a fresh name and an empty box, while the source is only dropped from the
  // project's names.
  gui_NewProjectElement(schema_path_, QStringLiteral("SCHEMA"));
  source_path_.clear();
  gui_FixAndDisplayNames();
  gui_SetCurrentElementAndTabTo(QStringLiteral("SOURCE"));
  // Nothing is saved here: the project file and the preferences still name the previous project.
  compiler_Reset();
  line(QStringLiteral("OPENED BUT  N O T   S A V E D   NEW PROJECT AND SCHEMA."));
  line(QStringLiteral("To select and assign the new name to them, Save As project first and Save As schema second."));
}

void qomain::mnuProjectOpen() {
  // Opens in the current project's folder, or in the examples folder when there is none.
  const QString start = project_file_.isEmpty() ? examples_folder_ : FolderOf(project_file_);
  const QString chosen = choose_file(QStringLiteral("Open Project"), start,
                                     QStringLiteral("Text project files (*.prj);;All Files (*)"), false);
  if (chosen.isEmpty()) return;
  project_file_ = chosen;
  // Loading may clear an element name on error. save_Project below then writes the names as they
  // stand after loading.
  load_Project();
  save_Preferences();
  compiler_Reset();
  save_Project();
}

void qomain::mnuWithoutProject() {
  // save_Preferences then records the empty project, so the next start has no project to load.
  project_file_.clear();
  gui_FixAndDisplayNames();
  save_Preferences();
  line(QStringLiteral("WORK WITHOUT PROJECT"));
  line(QStringLiteral("YOU CAN CHOSE PROJECT NAME AT ANY TIME"));
}

void qomain::mnuProjectSave() {
  // With no project file, save_Project does nothing, but the preferences are still written.
  save_Project();
  save_Preferences();
}

void qomain::mnuProjectSaveAs() {
  // The dialog starts at the current project file, or at the examples folder when there is none.
  const QString chosen = choose_file(QStringLiteral("Save Project As"),
                                     project_file_.isEmpty() ? examples_folder_ : project_file_,
                                     QStringLiteral("Text project files (*.prj);;All Files (*)"), true);
  if (chosen.isEmpty()) return;
  project_file_ = chosen;
  gui_FixAndDisplayNames();
  save_Project();
  save_Preferences();
}

void qomain::mnuSaveAll() {
  // The steps run in order, so a write failure thrown while saving the schema skips the source,
  // project and preferences saves.
  save_ProjectElement(schema_path_, QStringLiteral("SCHEMA"));
  save_ProjectElement(source_path_, QStringLiteral("SOURCE"));
  save_Project();
  save_Preferences();
}

void qomain::element_New(const QString& element) {
  gui_NewProjectElement(path_of(element), element);
  // Only a schema change resets the engine; a new source leaves it as it is.
  if (element == u"SCHEMA") compiler_Reset();
}

void qomain::element_Open(const QString& element) {
  // The reset and project save below run even when the dialog was cancelled.
  entity_SelectAndOpen(path_of(element), element);
  if (element == u"SCHEMA") compiler_Reset();
  save_Project();
}

void qomain::element_Save(const QString& element) {
  save_ProjectElement(path_of(element), element);
  save_Project();
}

void qomain::element_SaveAs(const QString& element) {
  // The filter only labels the element; both forms accept any file.
  entity_SelecFileAndSave(path_of(element),
                          element == u"SCHEMA" ? QStringLiteral("Schema files (*)") : QStringLiteral("Source files (*)"),
                          element);
  save_Project();
}

void qomain::element_Exclude(const QString& element) {
  // save_Project then writes the project with this element's name empty.
  ProjEl_Exclude(path_of(element), element);
  save_Project();
}

}  // namespace quor
