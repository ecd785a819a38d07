#include "format/bytes.h"

#include <algorithm>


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
    return f.error().code;
  }
  out.resize(static_cast<std::size_t>(got));
  return 0;
}

int FileWindow::Read(std::int64_t offset, std::size_t n, std::string& out) {
  const std::int64_t end = at_ + static_cast<std::int64_t>(window_.size());
  const bool inside =
      offset >= at_ && offset <= end && (offset + static_cast<std::int64_t>(n) <= end || toEnd_);
  if (!inside) {
    const std::size_t want = std::max(n, kSize);
    if (int rc = ReadAt(f_, offset, want, window_)) {
      window_.clear();
      at_ = 0;
      toEnd_ = false;
      out.clear();
      return rc;
    }
    at_ = offset;
    toEnd_ = window_.size() < want;
  }
  out.assign(window_, static_cast<std::size_t>(offset - at_), n);
  return 0;
}

}  // namespace vsk
