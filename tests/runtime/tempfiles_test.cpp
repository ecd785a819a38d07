// Temporaries in real processes: one ended by a signal removes its own; one
// killed outright (kill -9) leaves its file unlocked, and the next temporary
// made in that folder removes it once it is over a minute old; a write past
// the file size limit fails instead of ending the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "runtime/tempfiles.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;

// A child that makes a temporary beside target (with the signal clean-up or
// without), tells its path on a pipe and waits to be ended.
struct Holder {
  pid_t pid = -1;
  std::string path;
  Holder(const std::string& target, bool cleanUp) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      if (cleanUp) RemoveTemporariesOnSignals();
      std::string temp;
      if (CreateTemporary(target, temp) < 0) ::_exit(3);
      temp += '\n';
      if (::write(p[1], temp.data(), temp.size()) != static_cast<ssize_t>(temp.size())) ::_exit(4);
      for (;;) ::pause();
    }
    ::close(p[1]);
    char c;
    while (::read(p[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(p[0]);
  }
  int End(int sig) {
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
};

TEST(TemporariesTest, ASignalRemovesThemAndAKillLeavesOneTheNextRunSweeps) {
  fixture::TempDir dir;
  const std::string target = dir.File("report.csv");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Holder h(target, true);
    ASSERT_FALSE(h.path.empty());
    EXPECT_TRUE(IsTemporaryName(fs::path(h.path).filename().string())) << h.path;
    EXPECT_EQ(fs::path(h.path).filename().string().rfind(".report.csv.vsk-", 0), 0u) << h.path;
    EXPECT_TRUE(fs::exists(h.path));
    EXPECT_EQ(h.End(sig), sig);
    EXPECT_FALSE(fs::exists(h.path)) << sig;
  }

  Holder killed(target, true);
  EXPECT_EQ(killed.End(SIGKILL), SIGKILL);
  ASSERT_TRUE(fs::exists(killed.path));
  Holder alive(target, false);  // old too, but still held
  fs::last_write_time(killed.path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  fs::last_write_time(alive.path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  std::string next;
  const int fd = CreateTemporary(target, next);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fs::exists(killed.path)) << "a killed run's temporary is swept";
  EXPECT_TRUE(fs::exists(alive.path)) << "a held one stays";
  ::close(fd);
  ForgetTemporary(next);
  ::unlink(next.c_str());
  alive.End(SIGKILL);
}

TEST(TemporariesTest, AWritePastTheSizeLimitFailsInsteadOfEndingTheProcess) {
  fixture::TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    RemoveTemporariesOnSignals();
    struct rlimit r {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &r);
    std::string temp;
    const int fd = CreateTemporary(dir.File("big.csv"), temp);
    const std::string block(8192, 'x');
    const bool failed = ::write(fd, block.data(), block.size()) <= 4096 &&
                        ::write(fd, block.data(), block.size()) < 0 && errno == EFBIG;
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vsk
