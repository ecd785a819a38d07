/*
 * Keeps one RunError per thread and supplies the wording for error codes. The setters overwrite
 * the calling thread's record, and LastError gives a view of it. The two Reason functions prefer
 * the stored detail and fall back on ErrorText when it is empty.
 */
#include "runtime/errors.h"

#include <utility>

namespace vsk {

namespace {
// One per thread: a worker's file operations never reach the window thread's.
RunError& State() {
  thread_local RunError e;
  return e;
}
}  // namespace

// The reference is to the live record, so a later set or clear on this thread changes what it
// shows; copy it to keep it.
const RunError& LastError() { return State(); }

void SetLastError(int code, std::string detail) {
  RunError& e = State();
  e.code = code;
  e.detail = std::move(detail);
  // Otherwise the texts of an earlier SetDriverError would stay beside the new code.
  e.driverText.clear();
  e.driverCode.clear();
}

void SetDriverError(std::string driverText, std::string driverCode) {
  RunError& e = State();
  e.code = kDriverError;
  // Copied before the next line moves driverText away.
  e.detail = driverText;
  e.driverText = std::move(driverText);
  e.driverCode = std::move(driverCode);
}

void RestoreLastError(const RunError& e) { State() = e; }

void ClearLastError() { State() = RunError{}; }

std::string RunError::Reason() const { return detail.empty() ? ErrorText(code) : detail; }

std::string RunError::ReasonWithout(const std::string& path) const {
  std::string d = detail;
  // rfind from 0 matches only at the start; "/d/F.DAT: locked" loses 8 + 2 characters, leaving
  // "locked".
  if (!path.empty() && d.rfind(path + ": ", 0) == 0) d.erase(0, path.size() + 2);
  return d.empty() ? ErrorText(code) : d;
}

std::string ErrorText(int code) {
  switch (code) {
    case kNoError: return "No Error";
    case kFileNotFound: return "File Not Found";
    case kAccessDenied: return "Access Denied";
    case kRecordNotAvailable: return "Record Not Available";
    case kRecordNotFound: return "Record Not Found";
    case kNotOpen: return "File Not Open";
    case kDuplicateKey: return "Creates Duplicate Key";
    case kKeysNeedRebuild: return "Key Files Must Be Rebuilt";
    case kTableMismatch: return "Invalid Record Declaration";
    case kAlreadyOpen: return "File Already Open";
    case kChangedByOther: return "Record Changed By Another Station";
    case kDriverError: return "File System Error";
    default: return "Unknown Error " + std::to_string(code);
  }
}

}  // namespace vsk
