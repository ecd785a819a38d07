#include "format/bytes.h"

#include <algorithm>

#include "runtime/errors.h"

namespace vsk {

int ReadAt(BinFile& f, std::int64_t offset, std::size_t n, std::string& out) {
  out.clear();
  if (offset < 0 || f.bufferSize() == 0) return 0;
  // Straight into out, in one positioned read, whatever the file's buffer
  // holds; no further than the end of the file as last seen (as Read).
  n = static_cast<std::size_t>(std::clamp<std::int64_t>(f.KnownSize() - offset, 0, static_cast<std::int64_t>(n)));
  if (n == 0) return 0;
  out.resize(n);
  const std::int64_t got = f.ReadInto(offset + 1, out.data(), n);
  if (got < 0) {
    out.clear();
    return LastError().code;
  }
  out.resize(static_cast<std::size_t>(got));
  return 0;
}

}  // namespace vsk
