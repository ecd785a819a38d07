#pragma once
// The Change path: the highlighted record of a scan, reloaded from the file,
// edited in the record form, and written back in place.
//
// The record is reloaded from the row's record number (a page fill leaves the
// record buffer holding another row's record). The form edits a copy of the
// record's data area at its real length; the record is written only when the
// form completes with a change, from that copy, over exactly the bytes it was
// read from (the file's size never changes). A write that fails or is refused
// is reported with its reason; the caller then refreshes the grid from the
// file, which shows what the file really holds.
#include <cstdint>
#include <string>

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

// The memo editor's access to the scan's memo file.
MemoAccess ScanMemoAccess(ScanFile& scan);

// Runs the Change path for the grid row at `row` (its PutKeyPos position).
// readOnly: the scan's read-only option (the form's OK is then disabled).
ChangeResult ChangeRecord(ScanFile& scan, const EditFieldList& fields, const RowPosition& row, bool readOnly,
                          CodePage cp);

}  // namespace vsk
