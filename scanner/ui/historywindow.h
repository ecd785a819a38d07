#pragma once
// Edit > History: the saved changes of the scanned file, newest first, from
// the journal of changes, each with its time, record and whether it is
// undone; Undo and Redo act on the change chosen, with the same check before
// writing as every save. Enter undoes, Esc closes.
#include <QDialog>
#include <functional>
#include <vector>

#include "runtime/storage/journal.h"

class QPushButton;
class QTreeWidget;

namespace vsk {

class HistoryWindow : public QDialog {
  Q_OBJECT

 public:
  // act: undoes (true) or redoes (false) a change; returns whether it did.
  HistoryWindow(Journal& journal, FileIdentity file, const QString& fileName,
                std::function<bool(const JournalEntry&, bool undo)> act, QWidget* parent = nullptr);
  void Reload();
  QTreeWidget* list() const { return list_; }

 private:
  void actOnSelected(bool undo);
  void selectionChanged();
  Journal& journal_;
  FileIdentity file_;
  std::function<bool(const JournalEntry&, bool)> act_;
  std::vector<JournalEntry> entries_;
  QTreeWidget* list_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* redo_ = nullptr;
};

}  // namespace vsk
