// The path selection dialog (pathDialog): a drive list (the mounted file
// systems), a folder list, a file list and a pattern box. It returns a file or a
// folder.
#pragma once

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace quor {

class PathDialog : public QDialog {
  Q_OBJECT

 public:
  PathDialog(const QString& app_folder, QWidget* parent = nullptr);

  /// Prepares the dialog: the folder of `full_name` (or its nearest existing parent;
  /// the folder itself when it is one) and the pattern (`filter`, or the last name).
  void set_values(const QString& full_name, const QString& filter);

  bool selection_done() const { return done_; }
  /// The folder shown in the folder list.
  QString selected_folder() const { return folder_; }
  /// The file chosen in the file list; empty when none.
  QString selected_file() const { return file_; }

  /// Moves the folder list (and the drive list) to `folder`.
  void set_folder(const QString& folder);
  /// Handles a pattern typed into the pattern box.
  void pattern_edited(const QString& text);
  /// Re-reads the file list.
  void refresh();
  /// The pattern the file list uses.
  QString file_pattern() const { return pattern_; }

  QComboBox* driveList;
  QLabel* folderLabel;
  QListWidget* folderList;
  QListWidget* fileList;
  QLineEdit* patternEdit;
  QPushButton* applyButton;
  QPushButton* cancelButton;
  QPushButton* refreshButton;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill_drives();
  void drive_changed(int index);
  void folder_activated(QListWidgetItem* item);
  void apply();
  int drive_of(const QString& folder) const;

  QString app_folder_;
  QString folder_;
  QString file_;
  QString pattern_ = QStringLiteral("*");
  bool done_ = false;
  QHash<QString, QString> drive_folder_;  // the last folder shown on each drive
};

}  // namespace quor
