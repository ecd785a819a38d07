#pragma once
// Writing beside the application that owns a file: every write of a record
// or a memo block compares first. Under open-file-description write locks on
// exactly the bytes it will write (taken without waiting, in file order, all
// released on a refusal), the bytes are read again through the descriptor
// that writes; they are written only when they are still the bytes the
// caller was shown, then flushed (fdatasync) and the locks released. No lock
// outlasts one call, so the application gets its own locks the moment the
// write is done.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/header.h"
#include "runtime/binfile.h"

namespace vsk {

// One place to write: its 1-based position, the plain bytes it must still
// hold and the plain bytes to put there (as many).
struct CheckedRegion {
  std::int64_t pos = 0;
  std::string expected;
  std::string wanted;
};

enum class WriteOutcome {
  Written,       // every region held what was expected and now holds what was wanted
  Changed,       // a region no longer holds what was expected: nothing written
  Held,          // the record's status says another program holds it for change: nothing written
  FileLocked,    // the data file's header now says locked: nothing written
  FileReadOnly,  // the data file's header now says read only: nothing written
  Locked,        // another program holds a lock on the bytes: nothing written
  Failed,        // a read or a write failed (rc and error say why)
};

struct CheckedWrite {
  WriteOutcome outcome = WriteOutcome::Failed;
  std::vector<std::string> found;  // what each region held under the locks (when it was read)
  int rc = 0;                      // the driver's error, for Failed and Locked
  std::vector<CheckedRegion> written;  // Written: the regions, before (expected) and after (wanted)
  RunError error;                  // with it, the file's failure and its reason
};

// A further check under the locks once the regions compared equal: Written
// lets the write go on, any other outcome stops it.
using WriteVeto = std::function<WriteOutcome(const std::vector<std::string>& found)>;

// One attempt, never waiting for a lock.
CheckedWrite WriteChecked(BinFile& file, const std::vector<CheckedRegion>& regions, const WriteVeto& veto = {});

// Attempts again after each delay while the outcome is Locked: the delays
// add up to about two seconds. The caller runs it on a worker so that no
// window waits for it.
struct RetryPlan {
  std::vector<int> delaysMs{100, 150, 250, 350, 500, 650};
};
CheckedWrite RetryWhileLocked(const std::function<CheckedWrite()>& attempt, const RetryPlan& plan = {});

// What the data file's header says now about writing: Written when neither
// locked nor read only, else FileLocked or FileReadOnly (Failed when the
// attribute word cannot be read).
WriteOutcome HeaderAllowsWrite(BinFile& data);

// Writes `wanted` over the record at position (1-based, from LoadRecord) when
// the file still holds `expected` there, the record is not held (Clarion
// status bit 0x40) and the header allows writing.
CheckedWrite SaveRecordChecked(BinFile& data, const CFH& cfh, std::int64_t position, const std::string& expected,
                               const std::string& wanted);

// Writes newText over the chain of the memo that starts at block p when the
// chain still holds oldText (the text bytes as ReadMemoChain gave them) and
// its links are those walked now; the texts of a chain's blocks, padded with
// blanks, no link and no header byte changed. A chain that no longer walks
// to as many bytes gives Changed; a newText longer than oldText is refused
// (Failed, 33). veto: the data file's own checks (its header).
CheckedWrite SaveMemoChecked(BinFile& memo, std::int64_t p, std::string_view oldText, std::string_view newText,
                             const WriteVeto& veto = {});

}  // namespace vsk
