#pragma once
// Where the windows of the layers above plug into the shell's commands. The
// shell's Open command and pick command call these; the scanner and the
// dictionary layers set them at start-up (the shell calls
// vsk::InstallScannerHooks() from "scanner/hooks.h" and
// vsk::InstallDictionaryHooks() from "dictionary/hooks.h" when those exist).
#include <cstdint>
#include <functional>
#include <string>

namespace vsk::ui {

// Runs the scanner NewScn2 on a data file: the Open command's last step, run as
// the Open command's thread (CurrentThread() is the scanner's InstanceNumber).
// path: the data file's full path (also in DataFilePath); readOnly: GLO::READOPT
// as the Scanner Screen Options window left it. Returns once the scanner's
// window is open, or at once when its load fails; the scanner's window keeps
// the command's thread until it closes.
using ScannerRunner = std::function<void(const std::string& path, bool readOnly)>;
void SetScannerRunner(ScannerRunner runner);
const ScannerRunner& GetScannerRunner();

// Shows the pick list PckLst asked to select (GlobalRequest is kSelectRequest
// when it is called). When its window closes it calls done exactly once:
// response kCompleted with the chosen entry's DAT:DATNAME, or kCancelled with
// an empty name. It may call done at once (a second pick list refused).
using PickDone = std::function<void(std::int32_t response, const std::string& datName)>;
using PickListRunner = std::function<void(PickDone done)>;
void SetPickListRunner(PickListRunner runner);
const PickListRunner& GetPickListRunner();

}  // namespace vsk::ui
