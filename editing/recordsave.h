#pragma once
// Saving an edited record beside another program that may change it: the
// record form's save, toolkit-free so that the same path runs under the
// window and under tests.
//
// The form was filled from `original` (the record's bytes as the file held
// them); the user's changes are the bytes where `edited` differs. The save
// writes only when the file still holds `original` (checkedwrite.h). When
// it does not:
// - another program changed only fields the user did not change: the user
//   is asked whether to write the changes onto the record as it is now (the
//   same check again, against the bytes seen);
// - a field both changed, a record deleted or held since: nothing is
//   written, and the user is told what the field holds now and what was typed;
// - the bytes are locked: nothing is written, the user may try again.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editing/slots.h"
#include "format/checkedwrite.h"
#include "format/scanfile.h"
#include "runtime/codepage.h"

namespace vsk {

struct RecordEdit {
  std::int64_t record = 0;    // its number, for messages
  std::int64_t position = 0;  // 1-based position of the record in the file
  std::string original;       // the whole record as the form was filled from it
  std::string edited;         // the same with the user's changes
  EditFieldList fields;       // the form's fields: the user's changes lie in these
  CodePage codePage = CodePage::CP437;
};

// What another program's change means for the user's.
struct RecordComparison {
  enum Kind {
    Unchanged,   // the file holds what the form was filled from
    OthersOnly,  // another program changed fields the user did not
    SameField,   // both changed a field
    Deleted,     // the record was deleted since
    Held,        // the record is held for change by another program
  };
  Kind kind = Unchanged;
  std::vector<std::string> otherFields;  // what the other program changed, as screen text
  std::string conflicts;                 // "FIELD is now X (you typed Y)", joined by "; "
  std::string typed;                     // every field the user changed with its text: "F: Y; G: Z"
  std::string merged;                    // the record now with the user's changes (OthersOnly)
};
// headSize: 5 for Clarion records, 1 for dBase ones; fileFields name the
// bytes of the data area another program may change (all of the file's fields).
struct FileField {
  std::string name;  // screen text
  std::size_t offset = 0;
  std::size_t size = 0;  // all elements
};
std::vector<FileField> FileFields(const ScanFile& scan, CodePage cp);
RecordComparison CompareRecord(const RecordEdit& edit, const std::string& now, std::size_t headSize,
                               const std::vector<FileField>& fileFields);

enum class SaveEnd {
  Saved,     // written (landedOn: the bytes it was written over)
  Declined,  // the user answered No to writing onto the changed record
  Refused,   // changed in a field the user changed, deleted or held: nothing written
  Locked,    // another program held the bytes for the two seconds tried
  Failed,    // the write failed (rc; error says why)
};

struct SaveReport {
  SaveEnd end = SaveEnd::Failed;
  int rc = 0;
  RunError error;  // with rc: the file's failure and its reason
  std::string now;       // the record as the file holds it (when read)
  std::string landedOn;  // Saved: the bytes the write went over
  std::string written;   // Saved: the bytes written
  std::vector<CheckedRegion> regions;  // Saved: where, over what and with what it wrote
  std::string title;     // the message the user was given at the end, if any
  std::string text;
};

// The window's ways of talking to the user and of running the locked
// attempts (on a worker); tests answer directly.
struct SaveDialogue {
  std::function<bool(const std::string& title, const std::string& text)> askYesNo;  // default No
  std::function<void(const std::string& title, const std::string& text)> tell;
  std::function<CheckedWrite(const std::function<CheckedWrite()>&)> run;  // empty: runs here
  RetryPlan retry;
};

SaveReport SaveRecordEdit(ScanFile& scan, const RecordEdit& edit, const SaveDialogue& dialogue);

// The same for a memo: written when the chain still holds oldText.
struct MemoSaveReport {
  SaveEnd end = SaveEnd::Failed;
  int rc = 0;
  std::vector<CheckedRegion> regions;  // Saved: the memo's blocks, before and after
  RunError error;
  std::string title, text;
};
MemoSaveReport SaveMemoEdit(ScanFile& scan, std::int64_t record, std::int64_t p, const std::string& oldText,
                            const std::string& newText, const SaveDialogue& dialogue);

// A change the program wrote, for the journal of changes: where, over what
// and with what (each region's expected and wanted bytes).
struct SavedChange {
  std::int64_t record = 0;
  bool memo = false;  // in the memo file (else the data file)
  std::vector<CheckedRegion> regions;
};
using ChangeSink = std::function<void(const SavedChange&)>;

// The messages.
std::string RecordLockedText(std::int64_t record);
std::string FileRefusesText(const std::string& shortName, WriteOutcome why);

}  // namespace vsk
