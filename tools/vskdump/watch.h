#pragma once
// vskdump --watch: waiting for the data files to change. Change notices of
// the file system (inotify) over the folders of the inputs wake the wait at
// once; a poll every interval catches what no notice reports (network mounts,
// subfolders). SIGINT, SIGTERM and SIGHUP ask the watch to stop, which it does
// between files.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vsk {

// What tells that a data file changed: its identity, size and time of
// change, the same of its memo file, and its header (whose counts change
// with every record added or deleted).
struct FileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0, changed = 0;  // changed: nanoseconds
  std::int64_t memoSize = -1, memoChanged = 0;
  std::string head;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& dataFile);

class Watch {
 public:
  // Watches the folders given (notices off: the poll alone, as on a network
  // mount). From now on the stop signals ask the watch to stop.
  Watch(const std::vector<std::string>& folders, bool notices);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Returns after a notice (once the folders have been quiet a moment), after
  // seconds, or when asked to stop.
  void Wait(int seconds);
  bool Stopped() const;

 private:
  int notify_ = -1;
};

}  // namespace vsk
