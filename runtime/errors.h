#pragma once
// Error codes of the run time's file drivers, the one failure type of the
// toolkit-free layers (RunError: a code, the system's reason, a driver's own
// text), and the "code of the last error" that the standard messages show.
//
// An operation returns its code and keeps its failure where the caller can
// take it: a binary file keeps the failure of its last operation on the
// object (BinFile::error()), a result carries its own. The last error below
// belongs to the thread that sets it: the window thread sets it from the
// results its windows get (and the dictionary's tables and the settings
// profile, which run on that thread, set it from theirs); nothing a worker
// thread calls reads or writes another thread's.
#include <string>

namespace vsk {

enum ErrorCode : int {
  kNoError = 0,
  kFileNotFound = 2,        // missing file or table
  kAccessDenied = 5,        // read-only, locked, or a write refused
  kRecordNotAvailable = 33, // no more records, or a position past the end
  kRecordNotFound = 35,
  kNotOpen = 37,            // an operation on a file that is not open
  kDuplicateKey = 40,
  kKeysNeedRebuild = 46,
  kTableMismatch = 47,      // a table whose columns do not match its declaration
  kAlreadyOpen = 52,
  kChangedByOther = 89,     // the row was changed by another station since it was read
  kDriverError = 90,        // the driver's own error; see RunError::driverText/driverCode
};

struct RunError {
  int code = kNoError;
  std::string driverText;  // with kDriverError: the driver's own text
  std::string driverCode;  // with kDriverError: the driver's own code
  std::string detail;      // the system's reason (strerror, SQLite message), for reports

  bool failed() const { return code != kNoError; }
  // The detail, else the run time's text for the code.
  std::string Reason() const;
  // The detail without the path the driver puts in front of it
  // ("/dir/F.DAT: in use by another program" gives "in use by another program").
  std::string ReasonWithout(const std::string& path) const;
};

// The last error of this thread's file and table operations: readers on
// worker threads report to their own caller, and a thread that hands work to
// another takes the error back with the result (RestoreLastError). The
// window thread keeps it for the standard messages.
const RunError& LastError();
void RestoreLastError(const RunError& e);
void SetLastError(int code, std::string detail = {});
void SetDriverError(std::string driverText, std::string driverCode);
void ClearLastError();

// The run time's text for an error code ("File Not Found", ...).
std::string ErrorText(int code);

}  // namespace vsk
