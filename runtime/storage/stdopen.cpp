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
      // A copy of the program holding the storage past the busy timeout
      // is not a failed creation: the user may wait for it or go on without.
      while (table.Create() != kNoError) {
        if (!table.createBusy()) {
          StandardMessage(4, name);
          return false;
        }
        MessageSpec ask;
        ask.title = "Dictionary Busy";
        ask.text = "Another copy of the program is using the dictionary " + StoragePath(table.directory()) +
                   ". Try again?";
        ask.icon = Icon::Question;
        ask.buttons = Buttons::RetryCancel;
        ask.defaultButton = Button::Cancel;  // the answer that changes nothing (and ends a loop without windows)
        if (AskPresenter(ask) != Button::Retry) {
          SetLastError(kAccessDenied, kDictionaryBusy);
          return false;
        }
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
