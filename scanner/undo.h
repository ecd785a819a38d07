#pragma once
// Undo and redo of saved changes: the journal's bytes written back with the
// same check before writing as every save (format/checkedwrite.h): an undo
// writes the bytes before a change only where the file still holds the bytes
// after it (a redo the other way round), the record not held and the header
// allowing writes. Toolkit-free; the scanner window asks and shows.
#include <cstdint>
#include <functional>
#include <string>

#include "editing/recordsave.h"
#include "format/checkedwrite.h"
#include "format/scanfile.h"
#include "runtime/storage/journal.h"

namespace vsk {

// The journal's form of a change written to a scan's data file (0) or memo file (1).
std::vector<ChangedBytes> JournalBytes(const SavedChange& change);

struct UndoReport {
  enum End { Done, Nothing, Changed, Locked, Refused, Failed };
  End end = Nothing;
  std::int64_t record = 0;
  std::string title, text;  // what to tell the user (empty when Done)
};

// Undoes (or redoes) entry e of the journal on the scan's files; run carries
// the locked attempts off the window (empty: here).
UndoReport ApplyJournalEntry(ScanFile& scan, Journal& journal, const JournalEntry& e, bool undo,
                             const std::function<CheckedWrite(const std::function<CheckedWrite()>&)>& run = {});

// Undo the last change of the file, redo the one undone last; Nothing when
// there is none.
UndoReport UndoLast(ScanFile& scan, Journal& journal,
                    const std::function<CheckedWrite(const std::function<CheckedWrite()>&)>& run = {});
UndoReport RedoLast(ScanFile& scan, Journal& journal,
                    const std::function<CheckedWrite(const std::function<CheckedWrite()>&)>& run = {});

}  // namespace vsk
