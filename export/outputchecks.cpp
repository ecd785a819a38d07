/*
 * Tests a path by what the file system finds under it, not by its spelling, so a link counts as
 * the file it leads to.
 */
#include "export/outputchecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vsk {

std::optional<std::string> InputAt(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (::stat(output.c_str(), &out) != 0) return std::nullopt;
  for (const std::string& in : inputs) {
    struct stat st {};
    if (::stat(in.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return in;
  }
  return std::nullopt;
}

bool IsSqliteDatabase(const std::string& path) {
  // Non-blocking, so that a FIFO under the name cannot hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char head[16] = {};
  // The 16 bytes compared are the 15 characters and the literal's closing NUL; a shorter file
  // already fails the pread test.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, sizeof head, 0) == 16 &&
                  std::memcmp(head, "SQLite format 3", 16) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vsk
