#pragma once
// Buffered output of an export with a check of every write.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vsk {

constexpr std::size_t kFlushAt = 1 << 20;

// Buffered output with a check of every write. Rows are written straight into
// the buffer: a row first reserves room for the most it can take. Without a
// file the output only collects in memory (a piece of an export made on
// another thread), to be handed on whole with data().
class Out {
 public:
  // The buffer starts small and grows to twice the flush size, so that a
  // small export allocates little.
  explicit Out(std::FILE* f) : f_(f), cap_(kStart), buf_(new char[cap_]) {}
  explicit Out(std::size_t capacity) : f_(nullptr), cap_(capacity), buf_(new char[cap_]) {}
  // Room for n more bytes (flushing first when needed); returns where to write.
  char* Reserve(std::size_t n) {
    if (cap_ - len_ < n) {
      if (f_ == nullptr || len_ + n <= 2 * kFlushAt) {
        Grow(std::max(2 * cap_, len_ + n));
        return buf_.get() + len_;
      }
      Flush();
      if (cap_ < n) Grow(n);
    }
    return buf_.get() + len_;
  }
  // What a memory output holds.
  std::string_view data() const { return {buf_.get(), len_}; }
  void Clear() { len_ = 0; }
  void Commit(const char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
  void Append(std::string_view s) {
    char* p = Reserve(s.size());
    std::memcpy(p, s.data(), s.size());
    Commit(p + s.size());
  }
  // A large piece of output made elsewhere (another thread's rows): written
  // from where it lies, after what is kept, not copied into the buffer first.
  void Put(std::string_view s) {
    if (f_ == nullptr || s.size() < (64 << 10)) {
      Append(s);
      MaybeFlush();
      return;
    }
    if (!Flush()) return;
    if (std::fwrite(s.data(), 1, s.size(), f_) != s.size()) {
      ok_ = false;
      errno_ = errno;
    }
  }
  void MaybeFlush() {
    if (len_ >= kFlushAt && f_ != nullptr) Flush();
  }
  bool Flush() {
    if (f_ == nullptr) return ok_;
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
  static constexpr std::size_t kStart = 64 << 10;
  void Grow(std::size_t cap) {
    std::unique_ptr<char[]> grown(new char[cap]);
    std::memcpy(grown.get(), buf_.get(), len_);
    buf_ = std::move(grown);
    cap_ = cap;
  }
  std::FILE* f_;
  std::size_t cap_;
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
  bool ok_ = true;
  int errno_ = 0;
};

}  // namespace vsk
