#pragma once
// The standard open of a keyed table: opens it for shared reading and writing,
// creates it when it is missing and offers to rebuild keys that fail their
// check. Every failure it cannot repair is reported with the standard messages
// and ends the program in order (through the message presenter).
#include "runtime/storage/keyedtable.h"

namespace vsk {

// True when the table is open afterwards; false only once the program's stop
// has been asked for (a test presenter returns from the stop, so callers unwind).
bool StandardOpen(KeyedTable& table);

}  // namespace vsk
