#include "scanner/watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/record.h"

namespace vsk {

namespace {

std::string ReadAt(int fd, std::int64_t offset, std::size_t n) {
  std::string s(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, s.data() + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  s.resize(got);
  return s;
}

}  // namespace

FileLook LookAt(const ScanFile& scan, const std::vector<std::int64_t>& records) {
  FileLook look;
  const int fd = ::open(scan.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return look;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    look.readable = true;
    look.size = static_cast<std::int64_t>(st.st_size);
    look.header = ReadAt(fd, 0, CFH::kSize);
    const std::size_t length = static_cast<std::size_t>(std::max(RecordBytes(scan.head.cfh), 0));
    for (std::int64_t n : records) {
      const std::int64_t pos = RecordPosition(scan.head.cfh, n);
      if (pos > 0) look.rows += ReadAt(fd, pos - 1, length);
    }
  }
  ::close(fd);
  return look;
}

}  // namespace vsk
