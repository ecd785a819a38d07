#include "runtime/storage/stdopen.h"

#include "runtime/errors.h"
#include "runtime/messages.h"

namespace vsk {

bool StandardOpen(KeyedTable& table) {
  const TableAccess mode = TableAccess::ReadWriteShared;
  const std::string& name = table.name();
  table.Open(mode);
  switch (LastError().code) {
    case kNoError:
    case kAlreadyOpen:
      return true;
    case kFileNotFound:
      if (table.Create() != kNoError) {
        StandardMessage(4, name);
        return false;
      }
      if (table.Open(mode) != kNoError) {
        StandardMessage(5, name);
        return false;
      }
      break;
    case kKeysNeedRebuild:
      // No ends the program inside the message.
      if (StandardMessage(2, name) != Button::Yes) return false;
      if (table.BuildKeys() != kNoError) {
        StandardMessage(3, name);
        return false;
      }
      table.Open(mode);
      break;
    case kTableMismatch:
      StandardMessage(1, name);
      return false;
    default:
      break;
  }
  if (LastError().code != kNoError) {
    StandardMessage(30, name);
    StopProgram("Disk Error");
    return false;
  }
  return true;
}

}  // namespace vsk
