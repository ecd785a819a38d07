#pragma once
// The record edit form FilScan: the fields shown in the grid as up to 20
// labelled entries over one record's data area, and the record's memo
// through the memo editor.
//
// The form edits a copy of the data area; only OK changes the caller's data,
// and only in the bytes of the slots whose text the user changed (the slot
// rules are in editing/slots.h). A value the field cannot hold is refused with
// a message naming the field, and the form stays open with that entry
// focused. The form writes nothing itself: OK hands the changed data area to
// the caller's save, and the form closes when that wrote it (or failed, the
// caller having said why), stays open when another program holds the record
// or the user declined writing onto a changed one, and shows the record as it
// is now when another program's change stopped the write. Without a save
// the caller writes the record when the form reports kCompleted and
// changed() is true. While the form is open it looks at the record in the
// file every second and says at once when another program changed it.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/keyfields.h"
#include "editing/slots.h"
#include "editing/ui/memoedit.h"
#include "runtime/codepage.h"
#include "runtime/ui/procedure.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vsk {

// What the caller's save did with the form's data area.
struct FormSave {
  enum End { Written, Failed, Stay };
  End end = Stay;
  std::optional<std::string> showNow;  // Stay: the record's data area as it is now, shown instead
};

// What the Change path hands the form besides the data area.
struct RecordFormInput {
  EditFieldList fields;          // the grid's shown fields, in column order
  bool deleted = false;          // row mark "*" (a deleted dBase record): the entries are disabled, OK changes nothing
  std::int32_t memoPointer = 0;  // the record's first memo block; 0: no memo (the Memo button stays hidden)
  MemoAccess memo;               // the memo file, when memoPointer is not 0
  std::string shortName;         // SHORTNAME of the scan
  bool readOnly = false;         // the scan is read only: OK is disabled (Cancel and Memo still work)
  CodePage codePage = CodePage::CP437;
  std::vector<EditKey> keys;     // the file's keys: OK asks before a change to one of their fields
  bool recordDeleted = false;    // the record is marked deleted: the title says so
  // The save of a changed data area (see above); empty: the caller saves after the form.
  std::function<FormSave(const std::string& data)> save;
  // Whether the file now holds another record than the one the entries were
  // filled from (read anew each time). Empty: the form does not look.
  std::function<bool()> changedInFile;
};

class FilScan : public ui::WindowProcedure {
  Q_OBJECT

 public:
  // data: the record's data area at its real length (the record length less
  // its head); on OK it receives the edited values.
  FilScan(RecordFormInput input, std::string& data, QWidget* parent = nullptr);

  // After kCompleted: whether OK changed any byte of the data area.
  bool changed() const { return changed_; }
  // After kCompleted: the caller's save failed (and said why).
  bool saveFailed() const { return saveFailed_; }
  // Looks at the record in the file now (the timer does this every second).
  void lookAtRecord();
  // The slots as the form filled them (field, text shown, text at OK).

 protected:
  void setUp() override;
  void opened() override;
  void closing() override;  // the placement kept is that of the form without the note

 private:
  void okPressed();
  void memoPressed();
  void elementsPressed(std::size_t n);  // the element table of slot n (from 0)
  std::string entryText(std::size_t n) const;
  void showValues();  // the entries from data_
  void grow(int pixels);


  RecordFormInput input_;
  std::string& data_;
  std::vector<Slot> slots_;
  std::int32_t memoPointer_ = 0;  // the form's copy, handed to the memo editor
  bool changed_ = false;
  bool saveFailed_ = false;
  bool noticed_ = false;        // the note says the record changed
  int grown_ = 0;               // pixels the window grew by for the note
  QTimer* watch_ = nullptr;
  QLabel* changedNote_ = nullptr;

  std::vector<QLabel*> prompts_;
  std::vector<QLineEdit*> entries_;
  std::vector<QString> filled_;  // each entry's text as the form set it
  QPushButton* memo_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vsk
