#include "runtime/tempfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace vsk {

namespace {

constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;

// Each slot holds a path while its flag is set; the signal handler reads only
// slots whose flag is set, and does nothing but unlink.
struct Slot {
  std::atomic<bool> used{false};
  char path[kPathMax];
};
Slot g_slots[kSlots];
std::mutex g_mutex;
// A temporary is made and remembered with the stop signals blocked on its
// thread, counted in g_creating. The clean-up (on another thread) first says
// the process is ending, then waits until no thread is between making a
// temporary and remembering it, so that none is left behind by a thread
// that went on while the clean-up ran; a thread that starts to make one
// after that sees the end and makes none.
std::atomic<int> g_creating{0};
std::atomic<bool> g_ending{false};

// The byte a writer locks: far past any file's end, so that no reader or
// writer of the file itself (SQLite's locks among them) meets it.
constexpr off_t kLockByte = off_t{1} << 62;
constexpr const char* kMark = ".vsk-";
constexpr std::size_t kRandom = 6;
constexpr time_t kStaleSeconds = 60;

bool LockByte(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Removes the temporaries of the folder that no writer holds and that are
// over a minute old.
void SweepStale(int dirFd) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* d = ::fdopendir(listFd);
  if (d == nullptr) {
    ::close(listFd);
    return;
  }
  const time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryName(name)) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime <= kStaleSeconds) continue;
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    // The lock taken on the file that is still under the name: no writer has it.
    if (LockByte(fd) && ::fstat(fd, &held) == 0 && held.st_ino == st.st_ino && held.st_dev == st.st_dev)
      ::unlinkat(dirFd, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(d);
}

void OnSignal(int sig) {
  g_ending.store(true);
  while (g_creating.load() != 0) {
  }
  for (Slot& s : g_slots)
    if (s.used.load()) ::unlink(s.path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

bool IsTemporaryName(const std::string& name) {
  const std::size_t mark = std::strlen(kMark);
  if (name.size() < 1 + mark + kRandom || name[0] != '.') return false;
  const std::size_t at = name.size() - kRandom - mark;
  if (name.compare(at, mark, kMark) != 0) return false;
  for (std::size_t i = name.size() - kRandom; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The stop signals blocked on this thread while a temporary is made and
// remembered, and the making counted (see g_creating).
class Creating {
 public:
  Creating() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
    g_creating.fetch_add(1);
  }
  ~Creating() {
    g_creating.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  Creating(const Creating&) = delete;
  Creating& operator=(const Creating&) = delete;
  bool ending() const { return g_ending.load(); }

 private:
  sigset_t before_;
};

int CreateTemporaryAt(int dirFd, const std::string& dirPath, const std::string& name, std::string& path) {
  SweepStale(dirFd);
  const Creating creating;
  if (creating.ending()) {  // the process ends: no new temporary
    errno = EINTR;
    return -1;
  }
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = "." + name + kMark;
    for (std::size_t i = 0; i < kRandom; ++i) temp += kChars[random() % (sizeof kChars - 1)];
    const int fd = ::openat(dirFd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (!LockByte(fd)) {
      const int err = errno;
      ::close(fd);
      ::unlinkat(dirFd, temp.c_str(), 0);
      errno = err;
      return -1;
    }
    path = dirPath.empty() ? temp : (dirPath.back() == '/' ? dirPath : dirPath + "/") + temp;
    RememberTemporary(path);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int CreateTemporary(const std::string& target, std::string& path) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return -1;
  const int fd = CreateTemporaryAt(dirFd, dir, name, path);
  const int err = errno;
  ::close(dirFd);
  errno = err;
  return fd;
}

void RememberTemporary(const std::string& path) {
  if (path.size() >= kPathMax) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Slot& s : g_slots) {
    if (s.used.load()) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.used.store(true);
    return;
  }
}

void ForgetTemporary(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Slot& s : g_slots) {
    if (s.used.load() && path == s.path) {
      s.used.store(false);
      return;
    }
  }
}

void RemoveTemporariesOnSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  // A write past the file size limit then fails with EFBIG, as a full disk
  // would, and takes the write failure's way out.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vsk
