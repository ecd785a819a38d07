#include "runtime/binfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/errors.h"

namespace vsk {

namespace {

std::string Reason(int err) { return std::strerror(err); }

// Refusals by permission map to "access denied"; every other failure of the
// system is the driver's own error.
int CodeForWriteErrno(int err) {
  switch (err) {
    case EACCES: case EPERM: case EROFS: case EBADF: return kAccessDenied;
    default: return kDriverError;
  }
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

BinFile::BinFile(std::size_t bufferSize) : buf_(bufferSize, 0) {}

BinFile::~BinFile() { Close(); }

int BinFile::SetError(int code, std::string detail) {
  error_.code = code;
  error_.detail = std::move(detail);
  error_.driverText.clear();
  error_.driverCode.clear();
  return code;
}

int BinFile::Ok() {
  error_ = RunError{};
  return kNoError;
}

namespace {

// One write lock (or unlock) of an open file description, without waiting.
bool OfdLock(int fd, short type, std::int64_t offset, std::int64_t length) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = static_cast<off_t>(offset);
  l.l_len = static_cast<off_t>(length);
  l.l_pid = 0;  // required for F_OFD_SETLK
  while (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A read or lock refused because another program holds a lock on the bytes
// (mandatory locks of network file systems refuse reads that way).
bool IsLockRefusal(int err) { return err == EAGAIN || err == EACCES || err == EDEADLK || err == ENOLCK; }

}  // namespace

int BinFile::Open(const std::string& path, Access access) {
  if (fd_ >= 0) return SetError(kAlreadyOpen, path_);
  const int mode = access == Access::ReadOnlyDenyNone ? O_RDONLY : O_RDWR;
  // O_NONBLOCK so that a FIFO or device named by mistake cannot hang the open;
  // it is refused below and has no effect on a regular file.
  int fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG) return SetError(kFileNotFound, path + ": " + Reason(err));
    return SetError(kAccessDenied, path + ": " + Reason(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return SetError(kFileNotFound, path + ": not a regular file");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (access == Access::ReadWriteDenyWrite && !OfdLock(fd, F_WRLCK, kGuardOffset, 1)) {
    const int err = errno;
    ::close(fd);
    return SetError(kAccessDenied, path + ": " + (IsLockRefusal(err) ? std::string("in use by another program") : Reason(err)));
  }
  fd_ = fd;
  access_ = access;
  path_ = path;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  bytesRead_ = 0;
  size_ = static_cast<std::int64_t>(st.st_size);
  return Ok();
}

int BinFile::Close() {
  int code = kNoError;
  std::string detail;
  locked_.clear();
  if (fd_ >= 0) {
    int failure = ::close(fd_) != 0 ? errno : 0;  // also releases the locks
    if (failure == 0 && failCloses_ > 0) {
      --failCloses_;
      failure = EIO;
    }
    if (failure != 0) {
      code = kDriverError;
      detail = path_ + ": closing failed: " + Reason(failure);
    }
  }
  fd_ = -1;
  path_.clear();
  bytesRead_ = 0;
  mask_ = nullptr;
  size_ = -1;
  if (code) return SetError(code, detail);
  return kNoError;
}

void BinFile::SetMask(Mask mask) { mask_ = std::move(mask); }

bool BinFile::IsOpen() const { return fd_ >= 0; }
Access BinFile::access() const { return access_; }
const std::string& BinFile::path() const { return path_; }

std::int64_t BinFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  size_ = static_cast<std::int64_t>(st.st_size);
  return size_;
}

int BinFile::Read(std::int64_t pos, std::size_t n) {
  if (fd_ < 0) return SetError(kNotOpen, {});
  n = std::min(n, buf_.size());
  if (pos >= 1 && pos > size_) return SetError(kRecordNotAvailable, {});  // buffer left as it was
  bytesRead_ = 0;
  if (pos < 1) {  // position 0 reads nothing
    std::memset(buf_.data(), 0, n);
    return Ok();
  }
  const off_t start = static_cast<off_t>(pos - 1);
  while (bytesRead_ < n) {
    ssize_t got = ::pread(fd_, buf_.data() + bytesRead_, n - bytesRead_, start + static_cast<off_t>(bytesRead_));
    if (refuseReads_ > 0) {
      --refuseReads_;
      got = -1;
      errno = EAGAIN;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      std::memset(buf_.data() + bytesRead_, 0, n - bytesRead_);
      if (IsLockRefusal(err)) return SetError(kAccessDenied, path_ + ": " + kLockedByOther);
      return SetError(kDriverError, path_ + ": " + Reason(err));
    }
    if (got == 0) {  // the end of the file: what exists has been read
      size_ = start + static_cast<std::int64_t>(bytesRead_);
      break;
    }
    bytesRead_ += static_cast<std::size_t>(got);
  }
  std::memset(buf_.data() + bytesRead_, 0, n - bytesRead_);
  // The file was cut short since its size was last seen: nothing lies here any more.
  if (bytesRead_ == 0 && n > 0) return SetError(kRecordNotAvailable, {});
  if (mask_ && bytesRead_ > 0) mask_(pos - 1, buf_.data(), bytesRead_);
  return Ok();
}

std::size_t BinFile::BytesRead() const { return bytesRead_; }

std::int64_t BinFile::ReadInto(std::int64_t pos, char* dst, std::size_t n) {
  if (fd_ < 0) {
    SetError(kNotOpen, {});
    return -1;
  }
  if (pos < 1) return 0;
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, dst + done, n - done, static_cast<off_t>(pos - 1) + static_cast<off_t>(done));
    if (refuseReads_ > 0) {
      --refuseReads_;
      got = -1;
      errno = EAGAIN;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (IsLockRefusal(errno))
        SetError(kAccessDenied, path_ + ": " + kLockedByOther);
      else
        SetError(kDriverError, path_ + ": " + Reason(errno));
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Read as Read reads: through the file's mask, when it has one.
  if (mask_ && done > 0) mask_(pos - 1, reinterpret_cast<unsigned char*>(dst), done);
  Ok();
  return static_cast<std::int64_t>(done);
}

int BinFile::Write(std::int64_t pos, std::size_t n) {
  if (fd_ < 0) return SetError(kNotOpen, {});
  if (access_ == Access::ReadOnlyDenyNone) return SetError(kAccessDenied, path_ + ": opened read only");
  if (pos < 1) return SetError(kDriverError, path_ + ": write before the first byte");
  n = std::min(n, buf_.size());
  if (failWrites_ > 0) {
    --failWrites_;
    return SetError(kDriverError, path_ + ": " + Reason(ENOSPC));
  }
  // The open file must still be the one at its path: a file renamed over it
  // or deleted would take the edit where nobody will see it again.
  struct stat now {};
  if (::stat(path_.c_str(), &now) != 0 || now.st_dev != device_ || now.st_ino != inode_)
    return SetError(kAccessDenied, path_ + ": the file was replaced or deleted since it was opened");
  if (int rc = mask_ ? WriteMasked(pos - 1, n) : PutBytes(buf_.data(), n, pos - 1)) return rc;
  return Flush();
}

int BinFile::Flush() {
  // On the disk before the write is reported done.
  if (failFlushes_ > 0) {
    --failFlushes_;
    return SetError(kDriverError, path_ + ": flushing failed: " + Reason(EIO));
  }
  if (::fdatasync(fd_) != 0) return SetError(CodeForWriteErrno(errno), path_ + ": flushing failed: " + Reason(errno));
  return Ok();
}

int BinFile::PutBytes(const unsigned char* bytes, std::size_t n, std::int64_t offset) {
  const off_t start = static_cast<off_t>(offset);
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(fd_, bytes + done, n - done, start + static_cast<off_t>(done));
    if (put < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      std::string detail = path_ + ": " + Reason(err);
      if (done > 0) detail += " (" + std::to_string(done) + " of " + std::to_string(n) + " bytes written)";
      return SetError(CodeForWriteErrno(err), detail);
    }
    if (put == 0) {
      return SetError(kDriverError, path_ + ": short write (" + std::to_string(done) + " of " + std::to_string(n) + " bytes)");
    }
    done += static_cast<std::size_t>(put);
  }
  size_ = std::max<std::int64_t>(size_, offset + static_cast<std::int64_t>(n));
  return kNoError;
}

namespace {

// Reads n stored bytes at a 0-based offset; false when fewer exist.
bool GetBytes(int fd, std::vector<unsigned char>& out, std::size_t n, std::int64_t offset) {
  out.assign(n, 0);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

int BinFile::WriteMasked(std::int64_t offset, std::size_t n) {
  std::vector<unsigned char> original;
  const bool haveOriginal = GetBytes(fd_, original, n, offset);
  std::vector<unsigned char> stored(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
  mask_(offset, stored.data(), n);
  if (spoilWrites_ > 0 && n > 0) {
    --spoilWrites_;
    stored[n / 2] ^= 0xFF;
  }
  if (int rc = PutBytes(stored.data(), n, offset)) return rc;
  std::vector<unsigned char> back;
  bool same = GetBytes(fd_, back, n, offset);
  if (same) {
    mask_(offset, back.data(), n);
    same = std::equal(back.begin(), back.end(), buf_.begin());
  }
  if (same) return Ok();
  std::string detail = path_ + ": the written bytes did not read back as written";
  if (haveOriginal && PutBytes(original.data(), n, offset) == kNoError)
    detail += "; the original bytes were put back";
  else
    detail += "; the original bytes could not be put back";
  return SetError(kDriverError, detail);
}

int BinFile::LockRanges(std::vector<ByteRange> ranges) {
  if (fd_ < 0) return SetError(kNotOpen, {});
  if (access_ == Access::ReadOnlyDenyNone) return SetError(kAccessDenied, path_ + ": opened read only");
  UnlockRanges();
  // In file order, so that two careful writers never wait for each other in a circle.
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  for (const ByteRange& r : ranges) {
    if (r.length <= 0) continue;
    if (!OfdLock(fd_, F_WRLCK, r.offset, r.length)) {
      const int err = errno;
      UnlockRanges();
      return SetError(kAccessDenied, path_ + ": " + (IsLockRefusal(err) ? std::string(kLockedByOther) : Reason(err)));
    }
    locked_.push_back(r);
  }
  return Ok();
}

void BinFile::UnlockRanges() {
  if (fd_ >= 0) {
    for (const ByteRange& r : locked_) OfdLock(fd_, F_UNLCK, r.offset, r.length);
  }
  locked_.clear();
}

unsigned char* BinFile::buffer() { return buf_.data(); }
const unsigned char* BinFile::buffer() const { return buf_.data(); }
std::size_t BinFile::bufferSize() const { return buf_.size(); }

void BinFile::FailNextWrites(int count) { failWrites_ = std::max(count, 0); }
void BinFile::FailNextCloses(int count) { failCloses_ = std::max(count, 0); }
void BinFile::RefuseNextReads(int count) { refuseReads_ = std::max(count, 0); }
void BinFile::FailNextFlushes(int count) { failFlushes_ = std::max(count, 0); }
void BinFile::SpoilNextMaskedWrites(int count) { spoilWrites_ = std::max(count, 0); }

std::optional<std::string> ReadAnew(const std::string& path, std::int64_t pos, std::size_t n,
                                    const BinFile::Mask& mask) {
  if (pos < 1) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<unsigned char> bytes;
    bytes.assign(n, 0);
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(pos - 1) + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (mask && got > 0) mask(pos - 1, bytes.data(), got);
    out = std::string(reinterpret_cast<const char*>(bytes.data()), got);
  }
  ::close(fd);
  return out;
}

std::string FindFileIgnoringCase(const std::string& path) {
  if (path.empty()) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {};
  // Several names can differ only by case; take the smallest so the choice is
  // the same every time.
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (EqualIgnoringAsciiCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  if (best.empty()) return {};
  return prefix + best;
}

}  // namespace vsk
