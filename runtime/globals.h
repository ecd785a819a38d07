#pragma once
// Process-wide state shared by every window procedure of the program. One GUI
// thread, and procedures change these only inside an event handler, so no lock.
#include <cstdint>
#include <string>

#include "runtime/codepage.h"

namespace vsk {

// The request a list or form procedure is run with (open / runModal).
enum RequestCode : std::int32_t {
  kBrowseRequest = 0,
  kInsertRequest = 1,
  kChangeRequest = 2,
  kDeleteRequest = 3,
  kSelectRequest = 4,
};
// How a procedure ended (runModal's result; response() in onClosed).
enum ResponseCode : std::int32_t {
  kNoResponse = 0,
  kCompleted = 1,
  kCancelled = 2,
};

// The open modes: READONLY is the default open mode (stored under
// "Options"/"ReadOnly"); READOPT the mode of the scan being started.
// CODEPAGE is the default code page of scanned files (stored under
// "Options"/"CodePage"); the code page of one scan reaches the scanner as an
// argument of its start.
struct GLO {
  static inline std::uint8_t READONLY = 0;
  static inline std::uint8_t READOPT = 0;
  static inline CodePage CODEPAGE = CodePage::CP437;
};

// Set by a procedure that finds itself already running; the next window that
// gains the focus clears it, makes itself active and restores itself.
inline bool BringForward = false;

// The settings file, named without a directory (the profile service places it).
inline constexpr const char* kSettingsFileName = "VESKOR22.INI";

}  // namespace vsk
