/*
 * Runs child programs over three pipes and collects what they print. Both ways of running start in
 * Spawn, which ties pipe ends to the child's standard streams and gives it an adjusted
 * environment. RunProgram serves one process from start to exit, while SqlSession keeps a shell
 * alive and finds the end of each answer by having the shell print a marker. In both, the parent
 * must close its copies of the child's ends after spawning, or end of file would not arrive.
 */
#include "tests/sqlite/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vsk::testing {

namespace {

// The environment of a child: this one, with the sanitizers' libraries
// preloaded when the extension was built with them.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    // Inherited values are dropped so that the child's list cannot hold two entries for either
    // name.
    if (s.rfind("LD_PRELOAD=", 0) == 0 || s.rfind("ASAN_OPTIONS=", 0) == 0) continue;
    env.push_back(s);
  }
  const std::string preload = VSK_SANITIZER_PRELOAD;
  if (!preload.empty()) {
    env.push_back("LD_PRELOAD=" + preload);
    // The programs themselves are not built for leak checks (Python keeps
    // what it allocates until its end).
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  return env;
}

// The adddup2 copies on 0, 1 and 2 stay open across the exec, while the close-on-exec originals
// from Pipe vanish. argv[0] is used as a path, with no PATH search.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in, 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  posix_spawn_file_actions_adddup2(&fa, err, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> envStrings = ChildEnvironment();
  std::vector<char*> env;
  // These pointers reach into envStrings, which must therefore outlive the posix_spawn call.
  for (const std::string& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Close-on-exec keeps the child from inheriting the parent's write end of its own input, which
// would hold that input open for ever.
void Pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input, int timeoutSeconds) {
  int in[2], out[2], err[2];
  Pipe(in);
  Pipe(out);
  Pipe(err);
  ProgramRun r;
  const pid_t pid = Spawn(argv, in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::size_t written = 0;
  if (input.empty()) ::close(in[1]), in[1] = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  // The loop ends when both outputs reach end of file, not when the child exits.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    // A timeout or an interrupted poll only starts another round, so the deadline is looked at
    // about once a second even when the child is silent.
    if (::poll(fds, static_cast<nfds_t>(n), 1000) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // Closing gives the child its end of input; -1 leaves the pipe out of the next poll.
        if (w <= 0 || written == input.size()) ::close(in[1]), in[1] = -1;
        continue;
      }
      char buf[65536];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
        continue;
      }
      (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, as does one reaped after the deadline, even if it exited
  // normally.
  r.code = WIFEXITED(status) && std::chrono::steady_clock::now() <= deadline ? WEXITSTATUS(status) : -1;
  return r;
}

ProgramRun Sql(const std::string& script, const std::string& db) {
  return RunProgram({kSqliteShell, "-batch", "-bail", db}, ".load " + std::string(kExtension) + "\n" + script + "\n");
}

// Without -bail the shell outlives a failing command, so later queries still get answers.
SqlSession::SqlSession(const std::string& db) {
  int in[2], out[2], err[2];
  Pipe(in);
  Pipe(out);
  Pipe(err);
  pid_ = Spawn({kSqliteShell, "-batch", db}, in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  Query(".load " + std::string(kExtension));
}

SqlSession::~SqlSession() {
  ::close(in_);
  // The input is closed before this wait because its end is what makes the shell quit.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(out_);
  ::close(err_);
}

// Searches all text gathered so far, since a marker may be split between two reads. At end of file
// or after 60 seconds it returns what it has, without the marker.
std::string SqlSession::ReadUntil(int fd, const std::string& marker) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t at = got.find(marker);
  return at == std::string::npos ? got : got.substr(0, at);
}

std::string SqlSession::Query(const std::string& commands) {
  // For "SELECT 1;" the shell prints "1\n<<out>>\n" and the caller gets "1\n".
  const std::string text = commands + "\n.print <<out>>\n";
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t w = ::write(in_, text.data() + done, text.size() - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  std::string out = ReadUntil(out_, "<<out>>\n");
  // An error is written before the shell goes on to the marker, so it is in
  // the pipe by now.
  std::string err;
  // The zero timeout takes what is already waiting and never blocks when there was no error.
  for (pollfd p{err_, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
    char buf[65536];
    const ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) break;
    err.append(buf, static_cast<std::size_t>(n));
  }
  if (!err.empty()) out += "ERR:" + err;
  return out;
}

}  // namespace vsk::testing
