/*
 * Carries an insert or change through a modal window, and a delete through without one. Bound
 * entries write what is typed straight into the table's record buffer, so saving works on the
 * buffer and not on the controls. OK goes through saveAndDecide, which sets the response and says
 * whether the window may close. canClose puts a close request to FormRecord, unless giveUp_ has
 * already settled it. Derived forms register their tables, build their entries and name the first
 * field before run is called or as the window opens.
 */
#include "dictionary/ui/formwindow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dictionary/ui/screentext.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/globals.h"
#include "runtime/ui/icons.h"
#include "runtime/ui/waitcursor.h"

namespace vsk {

ui::TableUse DictionaryTableUse(KeyedTable& table, const char* name) {
  // The closures keep a pointer, so the table must outlive the TableUse. The dictionary is looked
  // up at each call: with none, acquiring fails and releasing does nothing.
  KeyedTable* t = &table;
  return {name,
          [t] {
            Dictionary* d = GetDictionary();
            return d && d->Use(*t);
          },
          [t] {
            if (Dictionary* d = GetDictionary()) d->Release(*t);
          }};
}

std::function<int()> WaitingOperation(int (Dictionary::*operation)()) {
  return [operation] {
    // The wait cursor lasts until the operation has returned. A dictionary must exist by the time
    // the closure is called, since it is looked up then and not when the closure is made.
    ui::WaitCursor wait;
    return (GetDictionary()->*operation)();
  };
}

UpdateFormWindow::UpdateFormWindow(std::string name, std::string helpTopic, KeyedTable& table,
                                   std::vector<UniqueKey> uniqueKeys, std::function<int()> put,
                                   std::function<int()> del, CloseQuestion question)
    : WindowProcedure(std::move(name), std::move(helpTopic)),
      record_(table, std::move(uniqueKeys), std::move(put), std::move(del)),
      question_(question) {}

void UpdateFormWindow::addTable(ui::TableUse use) {
  // Copied before the move below empties it: the base class serves the windowed requests, this
  // list the delete in run.
  uses_.push_back(use);
  useTable(std::move(use));
}

std::int32_t UpdateFormWindow::run(std::int32_t request) {
  if (request != kDeleteRequest) {
    // The copy must precede the window, because typing changes the buffer itself.
    record_.takeCopy();
    return runModal(request);
  }
  // A delete request: no window, only the confirmation and the delete.
  std::size_t held = 0;
  // held counts the tables acquired so far. If the third of three fails, held is 2 and just those
  // two are released below, last one first. A use without an acquire function counts as acquired.
  bool ok = true;
  for (; held < uses_.size(); ++held) {
    if (uses_[held].acquire && !uses_[held].acquire()) {
      ok = false;
      break;
    }
  }
  // This response stands when a table could not be acquired or a stop was requested; the record is
  // then not touched.
  std::int32_t response = kCancelled;
  if (ok && !StopRequested()) response = record_.deleteRecord();
  while (held > 0) {
    --held;
    if (uses_[held].release) uses_[held].release();
  }
  return response;
}

void UpdateFormWindow::setActionTitle(const std::string& action, const std::string& name) {
  std::string title = action;
  // The name's padding is clipped, so a change of "ABC     " ends in "  (ABC)". Requests other
  // than insert and change show the action alone.
  if (request() == kInsertRequest) title += "  (New)";
  else if (request() == kChangeRequest) title += "  (" + Clip(name) + ")";
  setWindowTitle(ScreenText(title));
}

QHBoxLayout* UpdateFormWindow::makeButtons(bool helpBeforeCancel) {
  ok_ = new QPushButton(ui::NamedIcon(ui::IconName::Save), QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("?OK"));
  ok_->setToolTip(QStringLiteral("Save all Changes"));
  ok_->setDefault(false);
  // Enter in an entry therefore does not press OK and save a half-filled form.
  ok_->setAutoDefault(false);
  cancel_ = new QPushButton(ui::NamedIcon(ui::IconName::Cancel), QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("?CANCEL"));
  cancel_->setToolTip(QStringLiteral("Cancel all Changes"));
  cancel_->setAutoDefault(false);
  help_ = new QPushButton(ui::NamedIcon(ui::IconName::Help), QStringLiteral("Help"), this);
  help_->setObjectName(QStringLiteral("?HELP"));
  help_->setToolTip(QStringLiteral("Display Help Contents"));
  help_->setAutoDefault(false);
  setHelpButton(help_);
  setOkCancel(ok_, cancel_);
  connect(ok_, &QPushButton::clicked, this, [this] { pressOk(); });
  // Cancel posts the close request; the response stays "cancelled".
  connect(cancel_, &QPushButton::clicked, this, [this] { closeWindow(); });
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok_);
  if (helpBeforeCancel) {
    row->addWidget(help_);
    row->addWidget(cancel_);
  } else {
    row->addWidget(cancel_);
    row->addWidget(help_);
  }
  return row;
}

// The field pointer is kept by the edit handler and in bound_, so the field must outlive the
// entry.
QLineEdit* UpdateFormWindow::textEntry(const char* controlName, std::string* field, int width) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(controlName));
  edit->setMaxLength(width);
  edit->setText(ScreenText(Clip(*field)));
  edit->setValidator(new CodePageValidator(edit));
  // textEdited fires for the user's typing but not for setText, so loadEntries does not write back
  // to the buffer. Text that cannot be converted leaves the field at its last value; "ABC" in a
  // field of width 8 is stored with five blanks after it.
  connect(edit, &QLineEdit::textEdited, this, [field, width](const QString& text) {
    std::string bytes;
    if (TextBytes(text, bytes)) *field = Pad(bytes, static_cast<std::size_t>(width));
  });
  bound_.push_back({edit, field});
  return edit;
}

void UpdateFormWindow::loadEntries() {
  for (const Bound& b : bound_) b.edit->setText(ScreenText(Clip(*b.field)));
}

// Not added to bound_, so loadEntries leaves its text alone; a form whose value changes must set
// it again itself.
QLineEdit* UpdateFormWindow::shownEntry(const char* controlName, const QString& text, int width) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(controlName));
  edit->setMaxLength(width);
  edit->setText(text);
  edit->setReadOnly(true);
  edit->setEnabled(false);
  return edit;
}

void UpdateFormWindow::focusFirstField() {
  if (QWidget* w = firstField()) w->setFocus(Qt::OtherFocusReason);
}

void UpdateFormWindow::opened() { focusFirstField(); }

void UpdateFormWindow::forceClose() {
  // Set before closeWindow, so that canClose lets the window go without asking about changes.
  giveUp_ = true;
  setResponse(kCancelled);
  closeWindow();
}

void UpdateFormWindow::pressOk() {
  if (saveAndDecide()) closeWindow();
}

// Saves as OK does; true when the form is to close (its response set).
bool UpdateFormWindow::saveAndDecide() {
  // A refusal returns before the focus is moved to the first field, so the focus placed by the
  // check stays.
  if (!checkBeforeSave()) return false;
  switch (record_.save(request())) {
    case FormRecord::Saved::Done:
      setResponse(kCompleted);
      return true;
    case FormRecord::Saved::CloseUnsaved:
      setResponse(kCancelled);
      // The buffer still differs from what is stored, so without this flag the close would raise
      // the question about unsaved changes.
      giveUp_ = true;
      return true;
    case FormRecord::Saved::StayOpen:
      break;
  }
  focusFirstField();
  return false;
}

bool UpdateFormWindow::canClose() {
  if (giveUp_) return true;
  switch (record_.closeRequest(request(), response(), question_)) {
    case FormRecord::Close::Close: return true;
    case FormRecord::Close::StayOpen: focusFirstField(); return false;
    // The user chose to save while closing: the window closes only if that save goes through,
    // otherwise it stays open as after a refused OK.
    case FormRecord::Close::Save: return saveAndDecide();
  }
  return true;
}

}  // namespace vsk
