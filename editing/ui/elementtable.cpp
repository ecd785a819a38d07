/*
 * Shows one slot's elements as table rows and, on OK, puts the edited texts back into the same
 * Slot. Row e is element e throughout: setUp copies the elements' current texts into the cells,
 * the delegate limits what can be typed there, and okPressed reads the cells back. Every changed
 * text is checked before the first one is stored, so a refused value leaves the whole slot as it
 * was. The window and its delegate both hold the caller's Slot by reference, so it must outlive
 * them.
 */
#include "editing/ui/elementtable.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "editing/ui/entryrules.h"
#include "editing/ui/reports.h"
#include "runtime/fixedtext.h"
#include "runtime/ui/dialogunits.h"

namespace vsk {

namespace {

// The window's definition, in dialog units: the table on the left, the
// buttons on the right.
constexpr int kWidth = 236, kHeight = 180;
constexpr int kTableLeft = 6, kTableTop = 6, kTableWidth = 166, kTableHeight = 168;
constexpr int kButtonLeft = 180, kButtonWidth = 50, kButtonHeight = 14;

// Value cells edit with the element's own rules, those of the form's entries.
class ElementDelegate : public QStyledItemDelegate {
 public:
  ElementDelegate(const Slot& slot, QObject* parent) : QStyledItemDelegate(parent), slot_(slot) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class picks the editor. For a text cell that is a line edit; for another kind of
    // widget the cast gives null and the editor is returned without rules.
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(w);
    const std::size_t e = static_cast<std::size_t>(index.row());
    if (line && e < slot_.elements.size()) {
      ApplyEntryRules(line, SlotEntryFor(slot_.elements[e].field));
    }
    return w;
  }

 private:
  const Slot& slot_;
};

}  // namespace

ElementTable::ElementTable(Slot& slot, bool readOnly, CodePage cp, QWidget* parent)
    : WindowProcedure("ElementTable", "~Changing_the_Data_Contents", parent),
      slot_(slot),
      readOnly_(readOnly),
      codePage_(cp) {
  setWindowTitle(QStringLiteral("Elements of ") + QString::fromStdString(Clip(slot.field.FldName)));

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("?ELEMENTS"));
  table_->setGeometry(ui::DluToPixels(QRect(kTableLeft, kTableTop, kTableWidth, kTableHeight)));
  table_->setColumnCount(2);
  table_->setHorizontalHeaderLabels({QStringLiteral("Element"), QStringLiteral("Value")});
  table_->verticalHeader()->hide();
  // Rows as tall as a line of text, so that many elements show at once.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate serves the value column only. The view does not take ownership of it, so the
  // table is made its parent and deletes it.
  table_->setItemDelegateForColumn(1, new ElementDelegate(slot_, table_));
  table_->setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed);

  auto button = [this](QStyle::StandardPixmap icon, const char* text, const char* name, int row) {
    auto* b = new QPushButton(style()->standardIcon(icon), QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(ui::DluToPixels(QRect(kButtonLeft, kTableTop + row * 18, kButtonWidth, kButtonHeight)));
    b->setAutoDefault(false);
    keepRightDistance(b);
    return b;
  };
  ok_ = button(QStyle::SP_DialogOkButton, "OK", "?OK", 0);
  ok_->setStatusTip(QStringLiteral("Keep the changed elements"));
  cancel_ = button(QStyle::SP_DialogCancelButton, "Cancel", "?CANCEL", 1);
  cancel_->setStatusTip(QStringLiteral("Cancel the Changes"));
  setOkCancel(ok_, cancel_);
  setDefinitionSize(kWidth, kHeight);

  connect(ok_, &QPushButton::clicked, this, [this] { okPressed(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    setResponse(kCancelled);
    closeWindow();
  });
}

void ElementTable::setUp() {
  // The rows must exist first, because setItem ignores a row outside the table.
  table_->setRowCount(static_cast<int>(slot_.elements.size()));
  const std::string name = Clip(slot_.field.FldName);
  for (std::size_t e = 0; e < slot_.elements.size(); ++e) {
    const Slot& element = slot_.elements[e];
    // The element's indexes, without the field's name the title gives.
    std::string label = Clip(element.field.FldName);
    // Only a match at position 0 is cut: with the name AMT, the label AMT[2] becomes [2]. A label
    // that does not begin with the name stays whole.
    if (label.rfind(name, 0) == 0) label.erase(0, name.size());
    auto* index = new QTableWidgetItem(QString::fromStdString(label));
    index->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table_->setItem(static_cast<int>(e), 0, index);
    // This is currentText, not shownText, so changes accepted in an earlier visit to the table
    // appear again when it is reopened.
    auto* value = new QTableWidgetItem(QString::fromStdString(element.currentText));
    const SlotEntry how = SlotEntryFor(element.field);
    value->setTextAlignment((how.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readOnly_) flags |= Qt::ItemIsEditable;
    value->setFlags(flags);
    table_->setItem(static_cast<int>(e), 1, value);
  }
  table_->resizeColumnToContents(0);
  ok_->setEnabled(!readOnly_);
}

void ElementTable::opened() {
  table_->setFocus();
  // The value cell of the first row becomes current, so typing can start there. A table without
  // rows has no cell to select.
  if (table_->rowCount() > 0) table_->setCurrentCell(0, 1);
}

void ElementTable::okPressed() {
  if (!ok_->isEnabled()) return;
  // A cell still being edited counts with its text.
  if (QWidget* editor = table_->focusWidget(); editor && editor != table_) table_->setFocus();
  // The new texts are collected apart from the slot, so that a return halfway through the checks
  // has stored nothing.
  std::vector<std::string> texts(slot_.elements.size());
  for (std::size_t e = 0; e < slot_.elements.size(); ++e) {
    const Slot& element = slot_.elements[e];
    const QTableWidgetItem* item = table_->item(static_cast<int>(e), 1);
    const QString text = item ? item->text() : QString();
    // An untouched cell keeps the original string instead of its conversion to QString and back,
    // which need not give the same bytes.
    texts[e] = text == QString::fromStdString(element.currentText) ? element.currentText : text.toStdString();
    // A text equal to the current or the first shown one is not checked, so a value the rules
    // would refuse cannot block OK when nobody changed it.
    if (texts[e] == element.currentText || texts[e] == element.shownText) continue;
    const SlotStore store = SlotBytesFromText(element.field, texts[e], codePage_);
    if (!store.ok) {
      ShowWarning("Invalid Field Value", store.message);
      table_->setCurrentCell(static_cast<int>(e), 1);
      return;  // the table stays open
    }
  }
  // All texts have passed by now. They are moved out, which is fine because the vector is not read
  // again.
  for (std::size_t e = 0; e < slot_.elements.size(); ++e) slot_.elements[e].currentText = std::move(texts[e]);
  setResponse(kCompleted);
  closeWindow();
}

}  // namespace vsk
