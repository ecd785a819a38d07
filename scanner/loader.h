#pragma once
// The scanner's load: opens the data file (and its memo file) in the scan's
// access mode, reads its head, registers the file, its fields and its keys in
// the dictionary and builds the field table, key table, column map, sort choices
// and structure listing. It shows nothing; the status it leaves decides whether
// the scanner window opens, and a failed status has a one-line reason for the
// frame's status bar.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/scanfile.h"

namespace vsk {

class Definitions;

// ScanStatus values. 0 lets the scanner open; every other value ends it silently.
enum ScanStatus : int {
  kScanOk = 0,
  kScanNotDat = 1,        // neither the data file signature nor a name ending in "DAT" (without regard to case)
  kScanUnreadable = 2,    // the data file opened but its head could not be read
  kScanCannotOpen = 3,    // the data file could not be opened (missing, denied, or held read-write elsewhere)
  kScanNoMemo = 4,        // the header names a memo file that exists but cannot be opened
  kScanNoRecords = 8,     // the header counts no records
  kScanNotClarion = 9,    // a .DAT file whose signature is not "C3"
  kScanDamagedHead = 10,  // a Clarion head that cannot be trusted (owned, encrypted, inconsistent, cut short)
  kScanOpenHere = 11,     // another scanner of this program holds the file read-write
};

// The reason of a status as the status bar says it ("" for kScanOk).
std::string ScanStatusText(int status);

// Read and write with others denied writing, or read only with nothing denied.
Access ScanAccess(bool readOnly);

// One animation step of the progress window.
using ProgressStep = std::function<void()>;

struct LoadResult {
  int status = kScanOk;      // ScanStatus
  std::int32_t datnumb = 0;  // DAT:DATNUMB of the file's dictionary entry (0 when it has none)
  std::string detail;        // the system's reason behind a failure, when there is one
  std::string memoMissing;   // the short name of a memo file the header names but the folder lacks
  std::string pastEnd;       // a file cut short in its records: what the scanner says of it (empty when whole)
  bool unregistered = false; // the dictionary was busy and the user went on: no entry, the file's own definitions
};

// What the scanner says of a file that does not hold every record its header
// counts: the readers' words for the first record missing, then how many of
// the header's records are missing ("" when the file holds them all).
std::string PastEndNote(const CFH& cfh, std::int64_t fileSize);

// What the scanner says when the memo file is missing.
std::string MemoMissingText(std::string_view memoName);

// A file opens read only unless the user asks otherwise when it is owned, or
// when its header says locked or read only; the reason, as the line under
// Scanner Screen Options' Read Only box says it, or "" for any other file.
std::string ReadOnlyReason(const std::string& path);
inline bool OpensReadOnly(const std::string& path) { return !ReadOnlyReason(path).empty(); }

// "NAME.DAT: <reason>" with the detail in parentheses when there is one.
std::string LoadFailureLine(std::string_view shortName, const LoadResult& result);

// The box that tells the user a file was not scanned: its title and text,
// which name the file (short name and path) and the reason.
struct LoadFailureMessage {
  std::string title;
  std::string text;
};
LoadFailureMessage FailureMessage(const std::string& path, const LoadResult& result);

// Whether the file at path can be scanned as far as its head tells: opened
// read only with nothing denied, its head read and checked as the load checks
// it, then closed again. Touches neither the dictionary nor the memo file.
LoadResult CheckScannable(const std::string& path);

// Load header. The dictionary's Qrxfil40 and Qrxfld40 must be in use. On
// success the data file (and memo file) stay open in `file` with its head and
// tables filled; on failure every file the load opened is closed again. A
// memo file that is missing does not stop the load: the scan has no memos and
// memoMissing names the file.
// Progress steps: after opening, before and after registering the file, before
// each field, and before opening the memo file.
LoadResult LoadHeader(ScanFile& file, const std::string& path, Access access, Definitions& definitions,
                      const ProgressStep& step = {});

// The scanner window's title: SHORTNAME as a 12-character field, followed by
// " Read Only!" for a read-only scan.
std::string ScannerTitle(std::string_view shortName, bool readOnly);

// The header facts of the "File Structure" tab in their display pictures.
struct HeaderFact {
  std::string control;  // "?SHORTNAME", "?FILSIZE", ...
  std::string label;    // "File Name", "File Size", ...
  std::string value;    // screen text: numbers, and the file's name as the file system spells it
};
std::vector<HeaderFact> HeaderFacts(const ScanFile& file);

}  // namespace vsk
