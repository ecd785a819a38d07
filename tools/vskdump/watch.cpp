#include "tools/vskdump/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "format/paths.h"

namespace vsk {

namespace {

// The stop request and the pipe that wakes a wait for it: a signal handler
// may only set a flag and write.
std::atomic<bool> g_stop{false};
int g_wake[2] = {-1, -1};

void OnStop(int) {
  g_stop.store(true);
  if (g_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t put = ::write(g_wake[1], &byte, 1);
  }
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads what is waiting on fd, to no purpose but to empty it.
void Drain(int fd) {
  char buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

FileState StateOf(const std::string& dataFile) {
  FileState s;
  struct stat st {};
  if (::stat(dataFile.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<std::int64_t>(st.st_size);
  s.changed = Nanoseconds(st.st_mtim);
  const int fd = ::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    char head[85];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got > 0) s.head.assign(head, static_cast<std::size_t>(got));
    ::close(fd);
  }
  const std::string memo = LocateFile(MemoFilePath(dataFile));
  if (!memo.empty() && ::stat(memo.c_str(), &st) == 0) {
    s.memoSize = static_cast<std::int64_t>(st.st_size);
    s.memoChanged = Nanoseconds(st.st_mtim);
  }
  return s;
}

Watch::Watch(const std::vector<std::string>& folders, bool notices) {
  g_stop.store(false);
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  if (!notices) return;
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_ < 0) return;  // the poll alone then
  for (const std::string& folder : folders)
    ::inotify_add_watch(notify_, folder.c_str(),
                        IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB);
}

Watch::~Watch() {
  if (notify_ >= 0) ::close(notify_);
}

bool Watch::Stopped() const { return g_stop.load(); }

void Watch::Wait(int seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  bool noticed = false;
  // After a notice the folders must be quiet for a moment (an application
  // writes a record, then its header), for at most a second.
  Clock::time_point cap = end, quiet = end;
  while (!Stopped()) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point until = noticed ? std::min(quiet, cap) : end;
    if (now >= until) return;
    pollfd fds[2] = {{g_wake[0], POLLIN, 0}, {notify_, POLLIN, 0}};
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
    const int n = ::poll(fds, notify_ >= 0 ? 2 : 1, ms);
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[0].revents & POLLIN)) Drain(g_wake[0]);
    if (n > 0 && notify_ >= 0 && (fds[1].revents & POLLIN)) {
      Drain(notify_);
      const Clock::time_point at = Clock::now();
      if (!noticed) cap = std::min(end, at + std::chrono::seconds(1));
      noticed = true;
      quiet = at + std::chrono::milliseconds(100);
    }
  }
}

}  // namespace vsk
