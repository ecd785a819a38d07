#include "runtime/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/errors.h"
#include "runtime/tempfiles.h"

namespace vsk {

namespace {

struct Lines {
  std::vector<std::string> lines;  // without their '\n'; a '\r' before it stays
  bool crlf = false;               // the file's lines end in CR LF
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text of a line for parsing: without CR and, on the first line, without a UTF-8 mark.
std::string_view Content(const std::string& line, std::size_t index) {
  std::string_view s(line);
  if (index == 0 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  return Trim(s);
}

// The section name when the line is a section head.
std::optional<std::string_view> SectionOf(std::string_view s) {
  if (s.empty() || s.front() != '[') return std::nullopt;
  const std::size_t close = s.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(s.substr(1, close - 1));
}

bool IsComment(std::string_view s) { return !s.empty() && (s.front() == ';' || s.front() == '#'); }

// Key and value of an entry line.
bool EntryOf(std::string_view s, std::string_view& key, std::string_view& value) {
  if (s.empty() || IsComment(s) || s.front() == '[') return false;
  const std::size_t eq = s.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(s.substr(0, eq));
  value = Trim(s.substr(eq + 1));
  return !key.empty();
}

// 0 when read (a missing file reads as empty), else the errno.
int ReadLines(const std::string& path, Lines& out) {
  out = Lines{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  out.crlf = !out.lines.empty() && !out.lines.front().empty() && out.lines.front().back() == '\r';
  return 0;
}

// Creates dir and its parents.
int MakeDirs(const std::string& dir) {
  if (dir.empty()) return 0;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int err = MakeDirs(dir.substr(0, slash))) return err;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Fail(const std::string& what, int err) {
  SetLastError(err == EACCES || err == EPERM || err == EROFS ? kAccessDenied : kDriverError,
               what + ": " + std::strerror(err));
  return false;
}

// Writes text to path through a temporary file in the same directory, so that
// a reader sees the old file or the new one, never a part.
bool ReplaceFile(const std::string& path, const std::string& text) {
  std::string target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace the file a link points to, not the link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  const std::size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
  if (int err = MakeDirs(dir)) return Fail(dir, err);
  std::string tmp;
  int fd = CreateTemporary(target, tmp);
  if (fd < 0) return Fail(target, errno);
  struct Forget {
    const std::string& path;
    ~Forget() { ForgetTemporary(path); }
  } forget{tmp};
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(target, err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Fail(target, err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Fail(target, err);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// The exclusive lock of a settings file, held from reading it to replacing it,
// so that copies writing at once each add to what the other wrote. It is a
// lock file beside the file (the file itself is replaced, so a lock on it
// would be on the old one). Waits a bounded time for another copy.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    if (int err = MakeDirs(dir)) {
      err_ = err;
      return;
    }
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      err_ = errno;
      return;
    }
    // About ten seconds in steps of 2 ms: another copy holds it only while it
    // reads and replaces one small file.
    for (int i = 0; i < 5000; ++i) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      ::usleep(2000);
    }
    err_ = errno == EWOULDBLOCK ? EAGAIN : errno;
    ::close(fd_);
    fd_ = -1;
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  int error() const { return fd_ >= 0 ? 0 : err_; }

 private:
  int fd_ = -1;
  int err_ = 0;
};

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

Profile::Profile(std::string path) : path_(std::move(path)) {}

std::string Profile::Get(std::string_view section, std::string_view key, std::string_view def) const {
  Lines file;
  if (ReadLines(path_, file) != 0) return std::string(def);
  bool inSection = false;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    std::string_view s = Content(file.lines[i], i);
    if (auto name = SectionOf(s)) {
      if (inSection) break;  // the first section of that name is the one read
      inSection = EqualNoCase(*name, Trim(section));
      continue;
    }
    std::string_view k, v;
    if (inSection && EntryOf(s, k, v) && EqualNoCase(k, Trim(key))) return std::string(v);
  }
  return std::string(def);
}

bool Profile::Put(std::string_view section, std::string_view key, std::string_view value) {
  // A line break, a '=' in the key or a ']' in the section would write lines
  // or entries that the caller did not ask for.
  const std::string_view sec = Trim(section), k = Trim(key);
  if (sec.empty() || k.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k.front() == '[' ||
      IsComment(k)) {
    SetLastError(kDriverError, path_ + ": the section, key or value cannot be written as one entry");
    return false;
  }
  // Read under the lock: the file as the last copy that wrote it left it.
  WriteLock lock(path_);
  if (int err = lock.error()) return Fail(path_ + ".lock", err);
  Lines file;
  if (int err = ReadLines(path_, file)) return Fail(path_, err);  // never replace a file we could not read
  const std::string cr = file.crlf ? "\r" : "";
  std::string entry = std::string(k) + "=" + std::string(value) + cr;

  std::optional<std::size_t> sectionAt, lastEntryAt;
  bool done = false;
  for (std::size_t i = 0; i < file.lines.size() && !done; ++i) {
    std::string_view s = Content(file.lines[i], i);
    if (auto name = SectionOf(s)) {
      if (sectionAt) break;
      if (EqualNoCase(*name, sec)) { sectionAt = i; lastEntryAt = i; }
      continue;
    }
    if (!sectionAt) continue;
    std::string_view ek, ev;
    if (EntryOf(s, ek, ev)) {
      if (EqualNoCase(ek, k)) {
        // Keep the key as the file spells it; only the value changes.
        file.lines[i] = std::string(ek) + "=" + std::string(value) + cr;
        done = true;
      }
      lastEntryAt = i;
    } else if (!s.empty()) {
      lastEntryAt = i;  // a comment inside the section stays above the new entry
    }
  }
  if (!done) {
    if (sectionAt) {
      file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(*lastEntryAt + 1), entry);
    } else {
      while (!file.lines.empty() && Trim(file.lines.back()).empty()) file.lines.pop_back();
      if (!file.lines.empty()) file.lines.push_back(cr);
      file.lines.push_back("[" + std::string(sec) + "]" + cr);
      file.lines.push_back(entry);
    }
  }
  std::string text;
  for (const std::string& line : file.lines) text += line + "\n";
  if (!ReplaceFile(path_, text)) return false;
  ClearLastError();
  return true;
}

std::string DefaultProfilePath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return "VESKOR22.INI";
  }
  return base + "/VESKOR22/VESKOR22.INI";
}

namespace {
std::optional<std::string>& AppProfilePathOverride() {
  static std::optional<std::string> p;
  return p;
}
}  // namespace

Profile& AppProfile() {
  static Profile profile{std::string()};
  // Follows the environment until a path is set, so a test that points
  // XDG_CONFIG_HOME elsewhere gets its own file.
  const std::string want = AppProfilePathOverride() ? *AppProfilePathOverride() : DefaultProfilePath();
  if (profile.path() != want) profile = Profile(want);
  return profile;
}

void SetAppProfilePath(const std::string& path) { AppProfilePathOverride() = path; }

}  // namespace vsk
