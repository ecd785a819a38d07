#pragma once
// The record edit form FilScan: the fields shown in the grid as up to 20
// labelled entries over one record's data area, and the record's memo
// through the memo editor.
//
// The form edits a copy of the data area; only OK changes the caller's data,
// and only in the bytes of the slots whose text the user changed (the slot
// rules are in editing/slots.h). A value the field cannot hold is refused with
// a message naming the field, and the form stays open with that entry
// focused. The form never touches the data file: the caller writes the
// record when the form reports kCompleted and changed() is true.
#include <QString>
#include <cstdint>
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

namespace vsk {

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
};

class FilScan : public ui::WindowProcedure {
  Q_OBJECT

 public:
  // data: the record's data area at its real length (the record length less
  // its head); on OK it receives the edited values.
  FilScan(RecordFormInput input, std::string& data, QWidget* parent = nullptr);

  // After kCompleted: whether OK changed any byte of the data area.
  bool changed() const { return changed_; }
  // The slots as the form filled them (field, text shown, text at OK).

 protected:
  void setUp() override;
  void opened() override;

 private:
  void okPressed();
  void memoPressed();
  void elementsPressed(std::size_t n);  // the element table of slot n (from 0)
  std::string entryText(std::size_t n) const;

  RecordFormInput input_;
  std::string& data_;
  std::vector<Slot> slots_;
  std::int32_t memoPointer_ = 0;  // the form's copy, handed to the memo editor
  bool changed_ = false;

  std::vector<QLabel*> prompts_;
  std::vector<QLineEdit*> entries_;
  std::vector<QString> filled_;  // each entry's text as the form set it
  QPushButton* memo_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vsk
