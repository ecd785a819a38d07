/*
 * Builds the filter line and turns what is entered in it into filter conditions. Each condition is
 * a Row of controls inside one box widget, and rows_ holds them in the order shown. SetFields
 * fills the field lists and makes the first row; AddCondition and removeRow then keep between one
 * and kMaxConditions rows. The bar runs no filter itself: it emits signals, and Conditions reads
 * the controls when asked. A change in the number of rows is announced by heightChanged, after
 * which neededHeight gives the new height.
 */
#include "scanner/ui/filterbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vsk {

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
  setObjectName("?FILTERBAR");
  // The conditions one to a line, full width; the buttons on a line below.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  // A layout of its own, so that added conditions go above the buttons.
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(2);
  outer->addLayout(rowsLayout_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  add_ = new QPushButton("&And...", this);
  add_->setObjectName("?FILTERADD");
  add_->setToolTip("Add a condition that must hold as well");
  auto* apply = new QPushButton("A&pply", this);
  apply->setObjectName("?FILTERAPPLY");
  apply->setToolTip("Show only the records that meet every condition");
  auto* clear = new QPushButton("Clea&r", this);
  clear->setObjectName("?FILTERCLEAR");
  clear->setToolTip("Show every record again");
  for (QPushButton* b : {add_, apply, clear}) {
    // In a dialog an auto-default button could also answer Enter, which in a value field already
    // means apply.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  outer->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, [this] { AddCondition(); });
  connect(apply, &QPushButton::clicked, this, [this] { emit applyRequested(); });
  connect(clear, &QPushButton::clicked, this, [this] { emit clearRequested(); });
}

// Each row keeps its field by number, not by position. A row on field 5 moves to index 1 when the
// new list is 7, 5, and falls back to the first entry when the list is 2, 7.
void FilterBar::SetFields(const std::vector<std::pair<int, std::string>>& fields) {
  fields_ = fields;
  for (const Row& r : rows_) {
    // Read before clear(), which drops the item data.
    const int was = r.field->currentData().toInt();
    r.field->clear();
    for (const auto& [number, header] : fields_) r.field->addItem(QString::fromStdString(header), number);
    const int at = r.field->findData(was);
    r.field->setCurrentIndex(at >= 0 ? at : 0);
  }
  if (rows_.empty()) AddCondition();
}

void FilterBar::AddCondition() {
  if (rows_.size() >= static_cast<std::size_t>(kMaxConditions)) return;
  Row r;
  r.box = new QWidget(this);
  const int n = static_cast<int>(rows_.size()) + 1;
  auto* line = new QHBoxLayout(r.box);
  line->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(n == 1 ? "&Where" : "and", r.box);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance("Where") + 4);
  r.field = new QComboBox(r.box);
  r.field->setObjectName(QString("?FILTERFIELD%1").arg(n));
  r.field->setToolTip("The field the condition looks at");
  r.field->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& [number, header] : fields_) r.field->addItem(QString::fromStdString(header), number);
  r.op = new QComboBox(r.box);
  r.op->setObjectName(QString("?FILTEROP%1").arg(n));
  // The list index is cast to FilterOp in opChanged and Conditions, so the names must come in the
  // order of that enum.
  for (const std::string& name : FilterOpNames()) r.op->addItem(QString::fromStdString(name));
  r.op->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  r.value = new QLineEdit(r.box);
  r.value->setObjectName(QString("?FILTERVALUE%1").arg(n));
  r.value->setPlaceholderText("value");
  // Room for about ten digits.
  r.value->setMinimumWidth(fontMetrics().horizontalAdvance(QString(10, QLatin1Char('0'))));
  r.upTo = new QLineEdit(r.box);
  r.upTo->setObjectName(QString("?FILTERUPTO%1").arg(n));
  r.upTo->setPlaceholderText("and");
  // Shown by opChanged once "between" is chosen.
  r.upTo->setVisible(false);
  r.exactCase = new QCheckBox("Match &case", r.box);
  r.exactCase->setObjectName(QString("?FILTERCASE%1").arg(n));
  r.remove = new QPushButton("Remove", r.box);
  r.remove->setObjectName(QString("?FILTERREMOVE%1").arg(n));
  r.remove->setToolTip("Leave this condition out");
  r.remove->setAutoDefault(false);
  label->setBuddy(r.field);
  line->addWidget(label);
  line->addWidget(r.field);
  line->addWidget(r.op);
  line->addWidget(r.value, 1);
  line->addWidget(r.upTo, 1);
  line->addWidget(r.exactCase);
  line->addWidget(r.remove);
  rowsLayout_->addWidget(r.box);
  rows_.push_back(r);
  // The handlers capture the box, not a Row or an index: rows_ may reallocate when it grows, and
  // indexes shift when a row is removed, while the box stays the same.
  QWidget* box = r.box;
  connect(r.remove, &QPushButton::clicked, this, [this, box] { removeRow(box); });
  connect(r.op, &QComboBox::currentIndexChanged, this, [this, box] {
    for (const Row& row : rows_)
      if (row.box == box) opChanged(row);
  });
  for (QLineEdit* e : {r.value, r.upTo}) connect(e, &QLineEdit::returnPressed, this, [this] { emit applyRequested(); });
  add_->setEnabled(rows_.size() < static_cast<std::size_t>(kMaxConditions));
  // The only row cannot be removed. When a second one is added, the first gets its button back in
  // the line below.
  r.remove->setEnabled(rows_.size() > 1);
  if (rows_.size() > 1) rows_.front().remove->setEnabled(true);
  r.value->setFocus();
  emit heightChanged();
}

// Does nothing for the last row, so rows_.front() below is valid.
void FilterBar::removeRow(QWidget* box) {
  if (rows_.size() <= 1) return;
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (it->box != box) continue;
    // Erasing invalidates the iterator, hence the break at the end of this block.
    rows_.erase(it);
    rowsLayout_->removeWidget(box);
    box->hide();
    // The call comes from the click of a button inside this box, so the box must outlive the
    // handler; hide() takes it off the screen meanwhile.
    box->deleteLater();
    break;
  }
  add_->setEnabled(true);
  if (rows_.size() == 1) rows_.front().remove->setEnabled(false);
  rows_.front().value->setFocus();
  emit heightChanged();
}

// Hiding or disabling a box does not empty it, so its text is back when the operator is changed
// again.
void FilterBar::opChanged(const Row& row) {
  const auto op = static_cast<FilterOp>(row.op->currentIndex());
  row.upTo->setVisible(op == FilterOp::Between);
  row.value->setEnabled(op != FilterOp::IsEmpty);
}

// Gives one condition per row, blank ones included. The texts are copied whatever the operator,
// even from a hidden or disabled box, so op decides which of them count.
std::vector<FilterCondition> FilterBar::Conditions() const {
  std::vector<FilterCondition> out;
  for (const Row& r : rows_) {
    FilterCondition c;
    c.field = r.field->currentData().toInt();
    // A list with nothing selected has index -1, which becomes the first operator.
    c.op = static_cast<FilterOp>(std::max(r.op->currentIndex(), 0));
    c.value = r.value->text().toStdString();
    c.upTo = r.upTo->text().toStdString();
    // The check box asks for the opposite of what the condition stores.
    c.ignoreCase = !r.exactCase->isChecked();
    out.push_back(std::move(c));
  }
  return out;
}

QLineEdit* FilterBar::valueEdit(int i) const {
  return i >= 0 && static_cast<std::size_t>(i) < rows_.size() ? rows_[static_cast<std::size_t>(i)].value : nullptr;
}

// Every condition's line and the buttons' line, each as tall as its tallest control.
int FilterBar::neededHeight() const {
  int row = add_->sizeHint().height();
  for (const Row& r : rows_)
    row = std::max({row, r.field->sizeHint().height(), r.value->sizeHint().height(), r.remove->sizeHint().height()});
  // The extra line is for the buttons, and the 2 matches the spacing set in the constructor. With
  // three conditions and a tallest control of 24, the height is 4 * 24 + 3 * 2 = 102.
  const int lines = static_cast<int>(rows_.size()) + 1;
  return lines * row + (lines - 1) * 2;
}

void FilterBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Returning here keeps Esc from reaching the parent, where it could close a whole dialog.
    emit hideRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vsk
