#pragma once
// Buffered output of an export with a check of every write.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vsk {

constexpr std::size_t kFlushAt = 1 << 20;

// Buffered output with a check of every write. Rows are written straight into
// the buffer: a row first reserves room for the most it can take.
class Out {
 public:
  explicit Out(std::FILE* f) : f_(f), cap_(2 * kFlushAt), buf_(new char[cap_]) {}
  // Room for n more bytes (flushing first when needed); returns where to write.
  char* Reserve(std::size_t n) {
    if (cap_ - len_ < n) {
      Flush();
      if (cap_ < n) {
        cap_ = n;
        buf_.reset(new char[cap_]);
      }
    }
    return buf_.get() + len_;
  }
  void Commit(const char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
  void Append(std::string_view s) {
    char* p = Reserve(s.size());
    std::memcpy(p, s.data(), s.size());
    Commit(p + s.size());
  }
  void MaybeFlush() {
    if (len_ >= kFlushAt) Flush();
  }
  bool Flush() {
    if (len_ > 0 && ok_) {
      ok_ = std::fwrite(buf_.get(), 1, len_, f_) == len_;
      if (!ok_) errno_ = errno;
    }
    len_ = 0;
    if (ok_ && std::fflush(f_) != 0) {
      ok_ = false;
      errno_ = errno;
    }
    return ok_;
  }
  bool ok() const { return ok_; }
  std::string reason() const { return std::strerror(errno_ ? errno_ : EIO); }

 private:
  std::FILE* f_;
  std::size_t cap_;
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
  bool ok_ = true;
  int errno_ = 0;
};

}  // namespace vsk
