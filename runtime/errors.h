#pragma once
// Error codes of the run time's file drivers, and the process-wide "last error"
// that callers test right after an operation (one GUI thread, so no lock).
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
};

// The last error of any file or table operation on this thread: readers on
// worker threads report to their own caller, and a thread that hands work to
// another takes the error back with the result (RestoreLastError).
const RunError& LastError();
void RestoreLastError(const RunError& e);
void SetLastError(int code, std::string detail = {});
void SetDriverError(std::string driverText, std::string driverCode);
void ClearLastError();

// The run time's text for an error code ("File Not Found", ...).
std::string ErrorText(int code);

}  // namespace vsk
