#pragma once
// The Change path: the highlighted record of a scan, reloaded from the file,
// edited in the record form, and written back in place.
//
// The record is reloaded from the row's record number (a page fill leaves the
// record buffer holding another row's record). The form edits a copy of the
// record's data area at its real length; its OK saves that copy over exactly
// the bytes it was read from (the file's size never changes), after
// comparing them with what the file holds now (editing/recordsave.h): a
// record another program changed, deleted, holds or locks is not
// overwritten, and the user is told. A write that fails is reported with its
// reason; the caller then refreshes the grid from the file, which shows what
// the file really holds. The locked attempts run on a worker thread.
#include <cstdint>
#include <string>

#include "editing/recordsave.h"
#include "editing/slots.h"
#include "editing/ui/memoedit.h"
#include "format/keyfile.h"
#include "format/scanfile.h"
#include "runtime/codepage.h"

namespace vsk {

enum class ChangeResult {
  NoRecord,     // the row's record could not be loaded: no form was shown
  Cancelled,    // the form was cancelled (a memo stored from it stays stored)
  Unchanged,    // OK without a change: nothing written
  Saved,        // the record was written
  WriteFailed,  // the write failed or was refused, and the user was told why
};

// Runs a save's attempts on a worker while the window keeps painting (the
// user's input waits, so nothing closes the files meanwhile).
CheckedWrite RunOffTheWindow(const std::function<CheckedWrite()>& attempt);

// The memo editor's access to the scan's memo file, for the memo of record.
// saved hears of every memo change written (may be empty).
MemoAccess ScanMemoAccess(ScanFile& scan, std::int64_t record, ChangeSink saved = {});

// Runs the Change path for the grid row at `row` (its PutKeyPos position).
// readOnly: the scan's read-only option (the form's OK is then disabled).
// saved hears of every change written, the record's and its memo's.
ChangeResult ChangeRecord(ScanFile& scan, const EditFieldList& fields, const RowPosition& row, bool readOnly,
                          CodePage cp, const ChangeSink& saved = {});

}  // namespace vsk
