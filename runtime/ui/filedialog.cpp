/*
 * Asks for one existing file, either through a replaceable runner or through a Qt dialog run
 * modally. AskFileToOpen turns the filter text into Qt's form with NameFilters, presets folder and
 * name, and returns the first selected path. The runner lives in a function static and counts as
 * unset while empty.
 */
#include "runtime/ui/filedialog.h"

#include <QMainWindow>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "runtime/ui/procedure.h"

namespace vsk::ui {

namespace {
FileDialogRunner& Runner() {
  static FileDialogRunner r;
  return r;
}
}  // namespace

QStringList NameFilters(std::string_view filter) {
  QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
  QStringList out;
  // Takes the parts two at a time; a label left without a pattern is dropped, so "A|*.a|B" yields
  // only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";  // every file, with or without an extension
    }
    out << QString("%1 (%2)").arg(parts[i].trimmed(), patterns.join(' '));
  }
  return out;
}

std::optional<std::string> AskFileToOpen(const FileDialogRequest& request, QWidget* parent) {
  // Tested before any widget is touched, so a runner needs no window.
  if (Runner()) return Runner()(request);
  if (!parent) parent = QApplication::activeModalWidget();
  if (!parent) parent = FrameWindow();
  QFileDialog dialog(parent, QString::fromStdString(request.title));
  dialog.setObjectName("?FILEDIALOG");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Without QDir::CaseSensitive the patterns match without regard to case.
  dialog.setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
  const QStringList filters = NameFilters(request.filter);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  if (!request.initialPath.empty()) {
    QFileInfo start(QString::fromStdString(request.initialPath));
    // A missing folder leaves the dialog in its own starting folder, while the file name is still
    // filled in.
    if (start.absoluteDir().exists()) dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  } else {
    dialog.setDirectory(QDir::currentPath());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

void SetFileDialogRunner(FileDialogRunner runner) { Runner() = std::move(runner); }

}  // namespace vsk::ui
