// The path dialog. The drive list holds the mount points of the mounted file
// systems; choosing one moves to the folder last shown on it (its root at first).
// Tested in tests/dialogs_qttest.cpp.
#include "path_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace quor {

namespace {

// Lets the user pick a file or a folder by walking a folder list, with a combo of mount points and
// a pattern box that filters the file list. set_values places the dialog on a start path.
// set_folder fills the folder list and calls refresh, which fills the file list from folder_ and
// pattern_. Typing in the pattern box can change both the folder and the pattern, and apply
// records the selected file and accepts. drive_folder_ remembers the last folder shown under each
// mount point, so switching drives returns there.
const QString kUp = QStringLiteral("..");

QString Clean(const QString& folder) { return QDir::cleanPath(folder); }

// "*.*" matches every name, as it always did; other patterns are wildcards.
QStringList NameFilters(const QString& pattern) {
  // An empty pattern and "*" also match every name; otherwise ";" separates patterns, so
  // "*.txt;*.prj" gives two, and the empty parts from ";;" are dropped.
  if (pattern.isEmpty() || pattern == u"*" || pattern == u"*.*") return {QStringLiteral("*")};
  return pattern.split(u';', Qt::SkipEmptyParts);
}

}  // namespace

PathDialog::PathDialog(const QString& app_folder, QWidget* parent) : QDialog(parent), app_folder_(app_folder) {
  setObjectName("pathDialog");
  setWindowTitle(QStringLiteral("Select file or folder"));
  driveList = new QComboBox;
  driveList->setObjectName("driveList");
  folderLabel = new QLabel;
  folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folderList = new QListWidget;
  folderList->setObjectName("folderList");
  fileList = new QListWidget;
  fileList->setObjectName("fileList");
  patternEdit = new QLineEdit;
  patternEdit->setObjectName("patternEdit");
  applyButton = new QPushButton(QStringLiteral("&apply"));
  applyButton->setObjectName("applyButton");
  cancelButton = new QPushButton(QStringLiteral("&cancel"));
  cancelButton->setObjectName("cancelButton");
  refreshButton = new QPushButton(QStringLiteral("refresh"));
  refreshButton->setObjectName("refreshButton");
  // Enter belongs to the pattern box (it picks the first file), so no button is a default.
  for (QPushButton* b : {applyButton, cancelButton, refreshButton}) b->setAutoDefault(false);

  auto* frame = new QGroupBox;
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(QStringLiteral("drive:")), 0, 0);
  grid->addWidget(driveList, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("folder:")), 1, 0);
  grid->addWidget(folderLabel, 1, 1);
  grid->addWidget(folderList, 2, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("file pattern:")), 0, 2);
  grid->addWidget(patternEdit, 0, 3);
  grid->addWidget(fileList, 1, 2, 2, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(refreshButton);
  buttons->addStretch();
  buttons->addWidget(applyButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);
  resize(700, 440);

  fill_drives();
  patternEdit->setFocus();  // a name or a folder can be typed at once
  patternEdit->installEventFilter(this);
  connect(driveList, &QComboBox::activated, this, &PathDialog::drive_changed);
  connect(folderList, &QListWidget::itemActivated, this, &PathDialog::folder_activated);
  connect(fileList, &QListWidget::itemActivated, this, [this](QListWidgetItem*) { apply(); });
  connect(patternEdit, &QLineEdit::textEdited, this, &PathDialog::pattern_edited);
  connect(patternEdit, &QLineEdit::returnPressed, this, [this] {
    // Enter makes the first file current, so a following apply takes it; with an empty file list
    // nothing changes.
    if (fileList->count() > 0) fileList->setCurrentRow(0);
  });
  connect(refreshButton, &QPushButton::clicked, this, [this] {
    // A blank pattern box restores "*.*" before the file list is read again.
    if (patternEdit->text().trimmed().isEmpty()) pattern_ = QStringLiteral("*.*");
    refresh();
  });
  connect(applyButton, &QPushButton::clicked, this, &PathDialog::apply);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PathDialog::fill_drives() {
  QStringList roots;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    if (s.isValid() && s.isReady()) roots << Clean(s.rootPath());
  // "/" is always offered, so drive_of finds a match for any path that starts with "/".
  if (!roots.contains(QStringLiteral("/"))) roots << QStringLiteral("/");
  roots.removeDuplicates();
  std::sort(roots.begin(), roots.end());
  driveList->clear();
  driveList->addItems(roots);
}

int PathDialog::drive_of(const QString& folder) const {
  int best = -1;
  qsizetype best_len = -1;
  for (int i = 0; i < driveList->count(); ++i) {
    const QString root = driveList->itemText(i);
    // The longest root that holds the folder wins. With roots "/" and "/home", "/home/u" picks
    // "/home", while "/homework" only matches "/", because the test needs the root followed by
    // "/".
    const bool inside = root == u"/" || folder == root || folder.startsWith(root + u'/');
    if (inside && root.size() > best_len) {
      best = i;
      best_len = root.size();
    }
  }
  return best;
}

void PathDialog::set_values(const QString& full_name, const QString& filter) {
  // Relative names are taken in the application folder, then cleaned.
  QString name = full_name.isEmpty() ? app_folder_ : full_name;
  if (!name.startsWith(u'/')) name = app_folder_ + u'/' + name;
  name = Clean(name);
  const QFileInfo info(name);
  QString folder;
  QString last;
  if (info.isDir()) {
    folder = name;
  } else {
    const qsizetype slash = name.lastIndexOf(u'/');
    // A file at the root, e.g. "/x.txt", has its slash at index 0 and gets folder "/".
    folder = slash <= 0 ? QStringLiteral("/") : name.left(slash);
    last = name.mid(slash + 1);
  }
  // Walk up until a folder exists.
  while (!QFileInfo(folder).isDir() && folder != u"/") {
    const qsizetype slash = folder.lastIndexOf(u'/');
    folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
  }
  // Without a filter the file's own name becomes the pattern, so the list shows just that file and
  // it can be selected below.
  pattern_ = !filter.isEmpty() ? filter : (last.isEmpty() ? QStringLiteral("*.*") : last);
  patternEdit->setText(pattern_);
  set_folder(folder);
  // The file it was opened on is chosen already, so "apply" at once keeps it.
  if (!last.isEmpty()) {
    const QList<QListWidgetItem*> same = fileList->findItems(last, Qt::MatchExactly);
    if (!same.isEmpty()) {
      fileList->setCurrentItem(same.front());
      same.front()->setSelected(true);
    }
  }
}

void PathDialog::set_folder(const QString& folder_in) {
  const QString folder = Clean(folder_in);
  // A path that is not a folder leaves the dialog as it was.
  if (!QFileInfo(folder).isDir()) return;
  folder_ = folder;
  const int d = drive_of(folder_);
  if (d >= 0) {
    driveList->setCurrentIndex(d);
    // Records this folder as the last one shown on its drive; drive_changed reads it back.
    drive_folder_[driveList->itemText(d)] = folder_;
  }
  folderLabel->setText(folder_);
  folderList->clear();
  // The root gets no ".." entry.
  if (folder_ != u"/") folderList->addItem(kUp);
  QDir dir(folder_);
  const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  folderList->addItems(subs);
  refresh();
}

void PathDialog::refresh() {
  fileList->clear();
  QDir dir(folder_);
  fileList->addItems(dir.entryList(NameFilters(pattern_), QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void PathDialog::drive_changed(int index) {
  const QString root = driveList->itemText(index);
  // Goes to the last folder shown on that drive, or to its root the first time.
  set_folder(drive_folder_.value(root, root));
  // Puts the pattern back in the box, which may have held a typed path.
  patternEdit->setText(pattern_);
}

void PathDialog::folder_activated(QListWidgetItem* item) {
  if (!item) return;
  if (item->text() == kUp) {
    // With "..", "/a/b" goes to "/a" and "/a" goes to "/".
    const qsizetype slash = folder_.lastIndexOf(u'/');
    set_folder(slash <= 0 ? QStringLiteral("/") : folder_.left(slash));
  } else {
    set_folder(folder_ + (folder_.endsWith(u'/') ? QString() : QStringLiteral("/")) + item->text());
  }
  patternEdit->setText(pattern_);  // a path typed there before is replaced by the pattern alone
}

void PathDialog::pattern_edited(const QString& text) {
  const qsizetype slash = text.lastIndexOf(u'/');
  if (slash < 0) {
    pattern_ = text.trimmed();
    if (pattern_.isEmpty() || pattern_ == u"*") pattern_ = QStringLiteral("*.*");
    refresh();
    return;
  }
  QString folder = text.left(slash + 1).trimmed();
  if (!folder.startsWith(u'/')) folder = folder_ + u'/' + folder;
  QString name = text.mid(slash + 1).trimmed();
  pattern_ = name.isEmpty() || name == u"*" ? QStringLiteral("*.*") : name;
  // While the typed folder does not exist, as with a half-typed name, only the new pattern is
  // applied to the current folder.
  if (QFileInfo(Clean(folder)).isDir())
    set_folder(folder);
  else
    refresh();
}

bool PathDialog::eventFilter(QObject* watched, QEvent* event) {
  // A double click in the pattern box applies at once; returning true keeps the line edit from
  // handling it.
  if (watched == patternEdit && event->type() == QEvent::MouseButtonDblClick) {
    apply();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void PathDialog::apply() {
  // done_ is what selection_done reports; reject never sets it, so a cancelled dialog reads as no
  // selection.
  done_ = true;
  // A current item that is not selected counts as no file, and the result is then the folder
  // alone.
  file_ =
      fileList->currentItem() && fileList->currentItem()->isSelected() ? fileList->currentItem()->text() : QString();
  accept();
}

}  // namespace quor
