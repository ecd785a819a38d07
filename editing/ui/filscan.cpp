/*
 * Edits one record's data area through pairs of prompt and entry. The constructor makes kMaxSlots
 * hidden pairs, setUp splits the data into slots and shows one pair for each, and okPressed turns
 * the texts into a new data area, asks about changed keys and passes the result to the save
 * callback. Index n means the same slot in slots_, entries_, prompts_ and filled_, so their order
 * must stay in step. A timer asks meanwhile whether the record changed in the file.
 */
#include "editing/ui/filscan.h"

#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "editing/ui/elementtable.h"
#include "editing/ui/entryrules.h"
#include "editing/ui/reports.h"
#include "runtime/ui/dialogunits.h"

namespace vsk {

namespace {

// The window's definition, in dialog units: one row per slot, the buttons on
// the right.
constexpr int kRowTop = 6, kRowPitch = 14;
constexpr int kPromptLeft = 6, kPromptWidth = 72, kPromptHeight = 10;
constexpr int kEntryLeft = 80, kEntryWidth = 200, kEntryHeight = 12;
constexpr int kButtonLeft = 288, kButtonWidth = 50, kButtonHeight = 14;
constexpr int kWidth = 344;
constexpr int kMinRows = 4;  // room for the three buttons

// Rows count from 0: row 2 starts at 6 + 2 * 14 = 34 units. The prompt is 2 units lower in height
// than the entry, so a drop of 1 centres it beside the entry.
QRect RowRect(int n, int left, int width, int height, int drop = 0) {
  return ui::DluToPixels(QRect(left, kRowTop + n * kRowPitch + drop, width, height));
}

QString TwoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

}  // namespace

// The data is held by reference and replaced in place, so the caller's string must outlive the
// form.
FilScan::FilScan(RecordFormInput input, std::string& data, QWidget* parent)
    : WindowProcedure("FilScan", "~Changing_the_Data_Contents", parent), input_(std::move(input)), data_(data) {
  setWindowTitle(QStringLiteral("Edit Data Record"));

  for (int n = 0; n < kMaxSlots; ++n) {
    auto* prompt = new QLabel(QStringLiteral("Edit Data %1:").arg(TwoDigits(n + 1)), this);
    prompt->setObjectName(QStringLiteral("?EDITDATA%1:PROMPT").arg(TwoDigits(n + 1)));
    prompt->setGeometry(RowRect(n, kPromptLeft, kPromptWidth, kPromptHeight, 1));
    prompt->hide();
    prompts_.push_back(prompt);
  }
  for (int n = 0; n < kMaxSlots; ++n) {
    auto* entry = new QLineEdit(this);
    entry->setObjectName(QStringLiteral("?EDITDATA%1").arg(TwoDigits(n + 1)));
    entry->setGeometry(RowRect(n, kEntryLeft, kEntryWidth, kEntryHeight));
    entry->setMaxLength(50);
    entry->hide();
    entries_.push_back(entry);
  }

  auto button = [this](QStyle::StandardPixmap icon, const char* text, const char* name, int row) {
    auto* b = new QPushButton(style()->standardIcon(icon), QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(ui::DluToPixels(QRect(kButtonLeft, kRowTop + row * 18, kButtonWidth, kButtonHeight)));
    b->setAutoDefault(false);  // Enter presses OK wherever the focus is
    keepRightDistance(b);
    return b;
  };
  memo_ = button(QStyle::SP_FileDialogDetailedView, "&Memo", "?MEMO", 0);
  memo_->setStatusTip(QStringLiteral("Edit the Memo for this Record"));
  memo_->setToolTip(QStringLiteral("Edit the Memo"));
  memo_->hide();
  memo_->setEnabled(false);
  ok_ = button(QStyle::SP_DialogSaveButton, "OK", "?OK", 1);
  ok_->setStatusTip(QStringLiteral("Save the changes"));
  ok_->setToolTip(QStringLiteral("Save the changes"));
  cancel_ = button(QStyle::SP_DialogCancelButton, "Cancel", "?CANCEL", 2);
  cancel_->setStatusTip(QStringLiteral("Cancel the Changes"));
  cancel_->setToolTip(QStringLiteral("Cancel the Changes"));
  setOkCancel(ok_, cancel_);

  // As tall as the rows the fields take.
  int rows = 0;
  for (const EditField& f : input_.fields) {
    // Counted from the field list because slots_ is still empty until setUp runs.
    if (TakesSlot(f.FldType) && rows < kMaxSlots) ++rows;
  }
  rows = std::max(rows, kMinRows);
  // With the minimum of 4 rows this is 6 + 4 * 14 + 4 = 66 units, enough for the third button,
  // which ends at 6 + 2 * 18 + 14 = 56.
  setDefinitionSize(kWidth, kRowTop + rows * kRowPitch + 4);
  setMinimumSize(size());

  connect(ok_, &QPushButton::clicked, this, [this] { okPressed(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    setResponse(kCancelled);
    closeWindow();
  });
  connect(memo_, &QPushButton::clicked, this, [this] { memoPressed(); });

  changedNote_ = new QLabel(this);
  changedNote_->setObjectName(QStringLiteral("?CHANGEDNOTE"));
  changedNote_->setWordWrap(true);
  changedNote_->hide();
  watch_ = new QTimer(this);
  watch_->setInterval(1000);
  connect(watch_, &QTimer::timeout, this, [this] { lookAtRecord(); });
}

void FilScan::setUp() {
  slots_ = FillSlots(input_.fields, data_, input_.codePage);
  filled_.clear();
  for (std::size_t n = 0; n < slots_.size(); ++n) {
    const Slot& s = slots_[n];
    // The entries were all made in the constructor, so this relies on FillSlots giving no more
    // than kMaxSlots slots.
    QLineEdit* entry = entries_[n];
    const SlotEntry how = SlotEntryFor(s.field);
    if (how.elements) {
      // A dimensioned field: its elements joined, changed one by one in the
      // element table (the button at the entry's end, or F4).
      entry->setReadOnly(true);
      // This must come before setText, which cuts the text to the limit; the constructor's limit
      // of 50 could cut off joined elements.
      entry->setMaxLength(32767);
      auto* open = entry->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
      open->setObjectName(QStringLiteral("?EDITDATA%1:ELEMENTS").arg(TwoDigits(static_cast<int>(n) + 1)));
      open->setToolTip(QStringLiteral("Edit the elements (F4)"));
      connect(open, &QAction::triggered, this, [this, n] { elementsPressed(n); });
      // The widget context makes F4 act only while this entry has the focus, so several
      // dimensioned fields can each have their own F4.
      auto* key = new QShortcut(QKeySequence(Qt::Key_F4), entry, nullptr, nullptr, Qt::WidgetShortcut);
      connect(key, &QShortcut::activated, this, [this, n] { elementsPressed(n); });
      entry->setToolTip(QStringLiteral("%1 elements: press F4 to edit them").arg(s.elements.size()));
    } else {
      ApplyEntryRules(entry, how);
    }
    const QString text = QString::fromStdString(s.shownText);
    entry->setText(text);
    entry->setCursorPosition(0);
    // The text is read back from the entry, since its length limit may have shortened it.
    // entryText compares against this.
    filled_.push_back(entry->text());
    prompts_[n]->setText(QString::fromStdString(s.field.FldName));
    prompts_[n]->show();
    entry->show();
  }
  if (input_.deleted) {
    for (QLineEdit* e : entries_) e->setEnabled(false);
  }

  QString title = QStringLiteral("Edit Data ") + QString::fromStdString(input_.shortName).leftJustified(12, QLatin1Char(' '));
  if (input_.readOnly) title += QStringLiteral(" Read Only!");
  if (input_.recordDeleted) title += QStringLiteral(" (deleted record)");
  setWindowTitle(title);

  memoPointer_ = input_.memoPointer;
  memo_->setVisible(memoPointer_ != 0);
  memo_->setEnabled(memoPointer_ != 0);
  ok_->setEnabled(!input_.readOnly);
  // Without the callback the timer never starts, and lookAtRecord returns at once.
  if (input_.changedInFile) watch_->start();
}

// The entries again, from data_ (the record as it is now): what was typed
// was listed in the message that led here.
void FilScan::showValues() {
  slots_ = FillSlots(input_.fields, data_, input_.codePage);
  for (std::size_t n = 0; n < slots_.size() && n < entries_.size(); ++n) {
    const QString text = QString::fromStdString(slots_[n].shownText);
    entries_[n]->setText(text);
    entries_[n]->setModified(false);
    entries_[n]->setCursorPosition(0);
    filled_[n] = entries_[n]->text();
  }
  // Clearing this lets the timer ask about the record again.
  noticed_ = false;
  changedNote_->hide();
}

void FilScan::lookAtRecord() {
  // noticed_ is tested before the callback, so once a change has been noticed the file is not
  // asked again until showValues resets the flag.
  if (!input_.changedInFile || noticed_ || !input_.changedInFile()) return;
  noticed_ = true;
  changedNote_->setText(QStringLiteral("Another program changed this record since it was shown."));
  // A line under the entries: the window grows by it (its frame too, which
  // otherwise keeps the window's size).
  const QRect rows = ui::DluToPixels(QRect(kPromptLeft, 0, kEntryLeft + kEntryWidth - kPromptLeft, kRowPitch));
  const int extra = rows.height() + ui::DluToPixelsY(2);
  changedNote_->setGeometry(rows.x(), height(), rows.width(), rows.height());
  if (grown_ == 0) {
    grow(extra);
    grown_ = extra;
  }
  changedNote_->show();
}

void FilScan::grow(int pixels) {
  QWidget* outer = container() ? container() : this;
  // Equal limits mean a fixed height, which resize cannot leave; setFixedHeight moves both limits.
  // Negative pixels shrink the window.
  if (outer->minimumHeight() == outer->maximumHeight())
    outer->setFixedHeight(outer->height() + pixels);
  else
    outer->resize(outer->width(), outer->height() + pixels);
  if (outer != this) resize(width(), height() + pixels);
}

void FilScan::closing() {
  // Takes back exactly the pixels that were added; with grown_ at zero a further call does
  // nothing.
  if (grown_ != 0) grow(-grown_);
  grown_ = 0;
}

void FilScan::opened() {
  for (QLineEdit* e : entries_) {
    // isVisible is true only once the window itself is shown, so this cannot be done in setUp.
    // Unused entries are hidden and those of a deleted record disabled, so then none gets the
    // focus.
    if (e->isVisible() && e->isEnabled()) {
      e->setFocus();
      return;
    }
  }
}

// The slot's text at OK: what the user typed, or exactly the text it was
// filled with when the user did not change it.
std::string FilScan::entryText(std::size_t n) const {
  if (!slots_[n].elements.empty()) return slots_[n].currentText;  // the element table keeps it
  const QLineEdit* e = entries_[n];
  // Typing 13 over 12 and then 12 again counts as unchanged. Returning shownText rather than the
  // entry's text also keeps whatever the entry's length limit cut off.
  if (!e->isModified() || e->text() == filled_[n]) return slots_[n].shownText;
  return e->text().toStdString();
}

void FilScan::okPressed() {
  if (!ok_->isEnabled()) return;
  // An earlier OK may have left the form open, so the result starts afresh.
  changed_ = false;
  // For a deleted record OK skips all of this and closes with changed() false.
  if (!input_.deleted) {
    for (std::size_t n = 0; n < slots_.size(); ++n) slots_[n].currentText = entryText(n);
    SlotsResult r = ApplySlots(data_, slots_, input_.codePage);
    if (!r.ok) {
      ShowWarning("Invalid Field Value", r.message);
      // The slot number is checked before use; one outside the entries shows the message without
      // moving the focus.
      if (r.failedSlot >= 0 && static_cast<std::size_t>(r.failedSlot) < entries_.size()) {
        QLineEdit* e = entries_[static_cast<std::size_t>(r.failedSlot)];
        e->setFocus();
        e->selectAll();
      }
      return;  // the form stays open
    }
    // The bytes decide, not the texts: a different text that yields the same bytes causes neither
    // the key question nor a save.
    changed_ = r.data != data_;
    // Key files are not rewritten: a change to a key's field is confirmed.
    if (changed_) {
      const std::vector<std::string> keys = KeysChangedBy(input_.keys, data_, r.data);
      if (!keys.empty() && !AskYesNo("Key Field Changed", KeyChangeQuestion(keys))) {
        // Reset because the form goes on, and a later Cancel must not leave changed() true.
        changed_ = false;
        return;  // the form stays open
      }
    }
    if (changed_ && input_.save) {
      const FormSave saved = input_.save(r.data);
      if (saved.end == FormSave::Stay) {
        changed_ = false;
        // With showNow the record's present data replaces data_ and the typed texts; without it
        // the entries keep what was typed.
        if (saved.showNow) {
          data_ = *saved.showNow;
          showValues();
        }
        return;  // the form stays open
      }
      // A failed save still closes the form as completed, so the caller has to look at
      // saveFailed() as well as changed().
      saveFailed_ = saved.end == FormSave::Failed;
    }
    // Up to here data_ was needed as the old state for the comparison and the key check.
    if (changed_) data_ = std::move(r.data);
  }
  setResponse(kCompleted);
  closeWindow();
}

void FilScan::elementsPressed(std::size_t n) {
  if (n >= slots_.size() || slots_[n].elements.empty()) return;
  Slot& slot = slots_[n];
  // The table works directly on this slot, but changes its element texts only when its own OK
  // succeeds.
  ElementTable table(slot, input_.deleted || input_.readOnly, input_.codePage);
  if (table.runModal() != kCompleted) return;
  // entryText returns this joined text for a dimensioned field, so it must be rebuilt along with
  // the entry. The record's bytes change only at the form's OK.
  slot.currentText = JoinedElementText(slot);
  entries_[n]->setText(QString::fromStdString(slot.currentText));
  entries_[n]->setCursorPosition(0);
}

void FilScan::memoPressed() {
  if (memoPointer_ == 0) return;
  // The memo editor saves through its own OK, independently of this form, so cancelling the form
  // does not undo a saved memo.
  Memoedit editor(input_.memo, memoPointer_, input_.shortName, input_.readOnly, input_.codePage);
  editor.runModal();
}

}  // namespace vsk
