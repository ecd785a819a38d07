#pragma once
// The standard open of a keyed table: opens it for shared reading and writing,
// creates it when it is missing and offers to rebuild keys that fail their
// check. Every failure it cannot repair is reported with the standard messages
// and ends the program in order (through the message presenter).
#include "runtime/storage/keyedtable.h"

namespace vsk {

// True when the table is open afterwards. False once the program's stop has
// been asked for (a test presenter returns from the stop, so callers unwind),
// or when the table was still to be made while another copy held the storage
// and the user chose Cancel in "Dictionary Busy": then LastError() is
// kAccessDenied with detail kDictionaryBusy and the program goes on.
bool StandardOpen(KeyedTable& table);
inline constexpr const char* kDictionaryBusy = "the dictionary is in use by another copy of the program";

}  // namespace vsk
