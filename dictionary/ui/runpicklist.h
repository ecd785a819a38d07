#pragma once
// The pick command's window: the pick list PckLst asked to select. The shell's
// pick command runs it and hands the chosen file's path to the Open command.
#include <cstdint>
#include <functional>
#include <string>

namespace vsk {

// Called exactly once when the pick list closes: response kCompleted with the
// chosen entry's whole name (DAT:DATFULL), or kCancelled with an empty name.
using PickDone = std::function<void(std::int32_t response, const std::string& datName)>;

// A running pick list comes forward instead of a second one (done is then
// called at once, cancelled); otherwise PckLst opens, asked to select, and
// done gets its response and the chosen entry's whole name when it closes.
void RunPickList(PickDone done);

}  // namespace vsk
