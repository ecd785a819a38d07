/*
 * Lists a file's journal entries in a dialog and hands the chosen one to the act_ callback to be
 * undone or redone. Reload fills entries_ and the list in the same order, so a list row is also an
 * index into entries_, which selectionChanged and actOnSelected rely on. After each callback the
 * journal is read again.
 */
#include "scanner/ui/historywindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vsk {

HistoryWindow::HistoryWindow(Journal& journal, FileIdentity file, const QString& fileName,
                             std::function<bool(const JournalEntry&, bool)> act, QWidget* parent)
    : QDialog(parent), journal_(journal), file_(std::move(file)), act_(std::move(act)) {
  setObjectName("History");
  setWindowTitle("History of " + fileName);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Changes saved to " + QString::fromStdString(file_.path) + ", newest first:", this);
  label->setWordWrap(true);
  layout->addWidget(label);
  list_ = new QTreeWidget(this);
  list_->setObjectName("?HISTORYLIST");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Saved", "Record", "What", "Bytes changed", "State"});
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  undo_ = new QPushButton("&Undo", this);
  undo_->setObjectName("?HISTORYUNDO");
  undo_->setToolTip("Write back the bytes before the chosen change, where the file still holds it");
  redo_ = new QPushButton("&Redo", this);
  redo_->setObjectName("?HISTORYREDO");
  redo_->setToolTip("Write the chosen change again, where the file still holds the bytes before it");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("?CLOSE");
  buttons->addStretch();
  for (QPushButton* b : {undo_, redo_, close}) buttons->addWidget(b);
  layout->addLayout(buttons);
  undo_->setDefault(true);
  connect(undo_, &QPushButton::clicked, this, [this] { actOnSelected(true); });
  connect(redo_, &QPushButton::clicked, this, [this] { actOnSelected(false); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  connect(list_, &QTreeWidget::itemActivated, this, [this] { actOnSelected(true); });
  resize(fontMetrics().horizontalAdvance(QString(70, QLatin1Char('0'))), fontMetrics().height() * 24);
  // Reload uses the list and both buttons, so it can only run once they exist.
  Reload();
}

void HistoryWindow::Reload() {
  // Read before clear() loses the current row. It is -1 on the first fill, which the clamp below
  // turns into 0, the top row; row 4 of a list that now has three entries becomes 2.
  const int was = list_->currentIndex().row();
  entries_ = journal_.Changes(file_);
  list_->clear();
  for (const JournalEntry& e : entries_) {
    std::size_t bytes = 0;
    // Counts the positions that differ: 41 42 43 against 41 00 43 adds 1. Bytes past the end of
    // the shorter side are not counted.
    for (const ChangedBytes& b : e.bytes)
      for (std::size_t i = 0; i < b.before.size() && i < b.after.size(); ++i) bytes += b.before[i] != b.after[i];
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(e.at), QString::number(e.record), e.memo ? "memo" : "record",
         QString::number(bytes), e.undone ? "undone" : "saved"});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    list_->addTopLevelItem(item);
  }
  for (int c = 0; c < list_->columnCount(); ++c) list_->resizeColumnToContents(c);
  if (!entries_.empty()) list_->setCurrentItem(list_->topLevelItem(std::clamp(was, 0, static_cast<int>(entries_.size()) - 1)));
  selectionChanged();
}

void HistoryWindow::selectionChanged() {
  const int row = list_->currentIndex().row();
  // The row is -1 when no item is current; testing any first below keeps entries_ from being
  // indexed then.
  const bool any = row >= 0 && static_cast<std::size_t>(row) < entries_.size();
  undo_->setEnabled(any && !entries_[static_cast<std::size_t>(row)].undone);
  redo_->setEnabled(any && entries_[static_cast<std::size_t>(row)].undone);
}

void HistoryWindow::actOnSelected(bool undo) {
  const int row = list_->currentIndex().row();
  if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return;
  // A copy, because Reload replaces entries_ and the callback could lead to it.
  const JournalEntry e = entries_[static_cast<std::size_t>(row)];
  // Activating a row asks for undo whatever the buttons' state, so an entry already undone is
  // dropped here.
  if (e.undone == undo) return;
  act_(e, undo);
  Reload();
}

}  // namespace vsk
