/*
 * Starts a program with its standard output sent to /dev/null, waits for it and fills a Child with
 * its wall time, peak memory, bytes read and exit status. The steps depend on their order: the
 * core mask is narrowed before the spawn and put back right after it, and /proc is read between
 * waitid and wait4, because reaping the child removes its entry there.
 */
#include "bench/runchild.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

extern char** environ;

namespace vsk::bench {

Child RunToNull(const std::vector<std::string>& args, int cores) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  Child c;
  // The child takes this process's cores; it is started on fewer by
  // narrowing them around the start.
  cpu_set_t all, few;
  const bool narrow = cores > 0 && ::sched_getaffinity(0, sizeof all, &all) == 0;
  if (narrow) {
    // A child inherits the mask of the thread that spawns it. With cores 2 and CPUs 4 to 7
    // allowed, few ends up holding 4 and 5.
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
      if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &few), ++taken;
    ::sched_setaffinity(0, sizeof few, &few);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  if (narrow) ::sched_setaffinity(0, sizeof all, &all);
  // The Child goes back with its defaults, and its status of -1 is what Succeeded rejects.
  if (spawned != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return c;
  }
  // Its I/O count is read while it lies exited but not yet reaped.
  siginfo_t info{};
  // WNOWAIT leaves the exited child waitable, so wait4 below can still collect its status and
  // usage.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) {
    if (FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r")) {
      char key[64];
      long long value = 0;
      while (std::fscanf(io, "%63s %lld", key, &value) == 2)
        if (std::string(key) == "rchar:") c.bytesRead = value;
      std::fclose(io);
    }
  }
  rusage ru{};
  int status = 0;
  ::wait4(pid, &status, 0, &ru);
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.peakKb = ru.ru_maxrss;
  c.status = status;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

bool Succeeded(const Child& c) { return c.status != -1 && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0; }

}  // namespace vsk::bench
