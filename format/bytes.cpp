#include "format/bytes.h"

#include <algorithm>

#include "runtime/errors.h"

namespace vsk {

int ReadAt(BinFile& f, std::int64_t offset, std::size_t n, std::string& out) {
  out.clear();
  if (offset < 0 || f.bufferSize() == 0) return 0;
  while (out.size() < n) {
    const std::size_t want = std::min(n - out.size(), f.bufferSize());
    const int rc = f.Read(offset + static_cast<std::int64_t>(out.size()) + 1, want);
    if (rc == kRecordNotAvailable) return 0;  // past the end: nothing more to read
    if (rc != 0) return rc;
    const std::size_t got = std::min(f.BytesRead(), want);
    out.append(reinterpret_cast<const char*>(f.buffer()), got);
    if (got < want) break;
  }
  return 0;
}

}  // namespace vsk
