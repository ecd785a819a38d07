#pragma once
// Noticing another program's change of a scanned data file. A look opens the
// file anew (a network file system shows another machine's change only to a
// new open), takes no lock, and keeps what a change would show: the file's
// size, its header (record and deleted counts, change date and time) and the
// bytes of the records on the page shown. The scanner looks when the file
// system says the file changed and every couple of seconds, and compares
// with its last look, which it takes again after each page it shows and each
// save of its own, so that its own writes never count as another program's.
#include <cstdint>
#include <string>
#include <vector>

#include "format/scanfile.h"

namespace vsk {

struct FileLook {
  bool readable = false;
  std::int64_t size = -1;
  std::string header;  // the header's bytes as stored
  std::string rows;    // the page's records' bytes as stored, one after the other
  bool operator==(const FileLook&) const = default;
};

// The look at the scan's data file with the records numbered in `records`.
FileLook LookAt(const ScanFile& scan, const std::vector<std::int64_t>& records);

// The text of the bar that says so.
inline constexpr const char* kChangedByOtherText = "The file was changed by another program.";

}  // namespace vsk
