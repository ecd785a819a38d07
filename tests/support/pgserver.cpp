/*
 * Runs a throwaway PostgreSQL cluster and queries it through libpq. The constructor goes from
 * binaries to directory, account, initdb and start; a check that fails on the way stores its
 * reason in reason_ and leaves running_ false. Server programs go through Run, which uses dir_ and
 * the account fields, so these are set before the first call. Once the server is up, a forked
 * watchdog takes over stopping and removal, and the destructor triggers it and waits.
 */
#include "tests/support/pgserver.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace vsk::fixture {

namespace {

namespace fs = std::filesystem;

// The binaries: VSK_PG_BINDIR, else the highest version under /usr/lib/postgresql.
std::string FindBinaries() {
  if (const char* env = std::getenv("VSK_PG_BINDIR"); env != nullptr && *env != '\0') return env;
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  // With ec passed, a missing directory gives an empty loop instead of an exception, and best
  // stays empty.
  for (const fs::directory_entry& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string v = e.path().filename().string();
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!fs::exists(e.path() / "bin" / "initdb") || !fs::exists(e.path() / "bin" / "pg_ctl")) continue;
    // Compared as numbers, so 16 beats 9, which would sort higher as text.
    if (std::stoi(v) > bestVersion) {
      bestVersion = std::stoi(v);
      best = (e.path() / "bin").string();
    }
  }
  return best;
}

// A file that cannot be opened gives an empty string, so a failure message can still be built when
// there is no log.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

PgServer::PgServer() {
  bin_ = FindBinaries();
  if (bin_.empty()) {
    reason_ = "no PostgreSQL server binaries (package postgresql; or set VSK_PG_BINDIR)";
    return;
  }
  // A short base: the socket's path must stay under the system's 107 bytes.
  std::string base = fs::temp_directory_path().string();
  if (base.size() > 60) base = "/tmp";
  std::string templ = base + "/vsk-pg-XXXXXX";
  // mkdtemp replaces the Xs inside templ, which then holds the real path.
  if (::mkdtemp(templ.data()) == nullptr) {
    reason_ = "cannot create a temporary directory for the server";
    return;
  }
  dir_ = templ;
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr) pw = ::getpwnam("nobody");
    if (pw == nullptr) {
      reason_ = "running as root without a postgres or nobody account to run the server as";
      return;
    }
    ownerUid_ = pw->pw_uid;
    ownerGid_ = pw->pw_gid;
    dropPrivileges_ = true;
    // mkdtemp makes the directory with mode 0700 for the current user, so the server's account
    // could not enter it without this.
    if (::chown(dir_.c_str(), ownerUid_, ownerGid_) != 0) {
      reason_ = "cannot give the server's directory to its account: " + std::string(std::strerror(errno));
      return;
    }
  }
  const std::string data = dir_ + "/data";
  std::string output;
  if (!Run({Binary("initdb"), "-D", data, "-U", user_, "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}, true,
           output)) {
    reason_ = "initdb failed: " + output;
    return;
  }
  // Unix socket only; durability off, since the cluster lives for one test.
  const std::string serverOptions = "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(kPort) +
                                    " -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                                    " -c max_connections=30";
  // With -l the server logs to a file; otherwise it would inherit Run's pipe and keep it open, and
  // Run would go on waiting for its end. -w makes pg_ctl wait for the server to be ready, here for
  // up to 60 seconds.
  if (!Run({Binary("pg_ctl"), "-D", data, "-l", dir_ + "/server.log", "-w", "-t", "60", "-o", serverOptions,
            "start"},
           true, output)) {
    reason_ = "the server did not start: " + output + ReadAll(dir_ + "/server.log");
    // A start that timed out may have left a server coming up. reason_ is built before this call
    // because Run overwrites output.
    Run({Binary("pg_ctl"), "-D", data, "-m", "immediate", "-w", "stop"}, true, output);
    return;
  }
  running_ = true;
  StartWatchdog();
}

// Immediate mode skips the shutdown checkpoint, which loses nothing of use as the cluster is
// deleted next.
void PgServer::Stop() const {
  std::string output;
  Run({Binary("pg_ctl"), "-D", dir_ + "/data", "-m", "immediate", "-w", "-t", "30", "stop"}, true, output);
}

// A process of its own session (so that a signal to the test's process group
// passes it by) waits for the end of a pipe that only this process writes;
// when that end closes, with the server object or with the process, it stops
// the server and removes the cluster.
void PgServer::StartWatchdog() {
  // The child has to close its own copy of the write end, or its read would not see the pipe end.
  // O_CLOEXEC keeps both ends out of programs started later.
  int fds[2];
  // If this or the fork fails, watchdog_ stays -1 and the destructor stops the server itself.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::close(fds[1]);
    char c = 0;
    // Nothing is written to the pipe, so read blocks until the write end closes and then returns
    // 0; an interrupting signal just repeats it.
    while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ::_exit(0);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return;
  }
  watchdog_ = pid;
  watchdogPipe_ = fds[1];
}

PgServer::~PgServer() {
  // Closing the write end wakes the watchdog, and waiting for it lets it finish with the server
  // before the directory is removed below.
  if (watchdog_ > 0) {
    ::close(watchdogPipe_);
    int status = 0;
    while (::waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (running_) {
    Stop();
  }
  // Also clears up after a constructor that gave up once the directory existed.
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string PgServer::ConnInfo(const std::string& db) const {
  return "host=" + dir_ + " port=" + std::to_string(kPort) + " user=" + user_ + " dbname=" + db;
}

std::string PgServer::NewDatabase(const std::string& name) {
  // Connects to the default postgres database, which initdb creates. The quotes keep the name's
  // upper and lower case.
  PgQuery(ConnInfo(), "CREATE DATABASE \"" + name + "\"");
  return ConnInfo(name);
}

// The file's first line is the postmaster's process id; without the file the result is 0.
pid_t PgServer::ServerPid() const {
  std::ifstream in(dir_ + "/data/postmaster.pid");
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

// Runs a program with its output (both streams) collected; as the cluster's
// account when asOwner and this process is root. True when it exited with 0.
bool PgServer::Run(const std::vector<std::string>& args, bool asOwner, std::string& output) const {
  output.clear();
  std::vector<char*> argv;
  // execv wants char* but leaves the strings unchanged; the pointers refer into args, which
  // outlives the call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const bool drop = asOwner && dropPrivileges_;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // The user id goes last, since after setuid the process may no longer change its groups.
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(ownerGid_) != 0 || ::setuid(ownerUid_) != 0)) ::_exit(126);
    // Programs of the server refuse a current directory they cannot read.
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  // Reads to the end before waitpid: a child with more output than the pipe holds would block and
  // not exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal counts as failure, as do the child's own exit codes 126 and 127.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<PgRow> PgQuery(const std::string& conninfo, const std::string& sql) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(conninfo.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
  std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn.get(), sql.c_str()), &PQclear);
  const ExecStatusType st = PQresultStatus(res.get());
  // An empty sql text gives PGRES_EMPTY_QUERY and so throws too.
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
    throw std::runtime_error(PQresultErrorMessage(res.get()));
  std::vector<PgRow> rows;
  for (int r = 0; r < PQntuples(res.get()); ++r) {
    PgRow row;
    for (int c = 0; c < PQnfields(res.get()); ++c) {
      // PQgetvalue returns an empty string for NULL as well, so this test is what tells the two
      // apart.
      if (PQgetisnull(res.get(), r, c))
        row.push_back(std::nullopt);
      else
        row.push_back(std::string(PQgetvalue(res.get(), r, c), static_cast<std::size_t>(PQgetlength(res.get(), r, c))));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string PgValue(const std::string& conninfo, const std::string& sql) {
  const std::vector<PgRow> rows = PgQuery(conninfo, sql);
  if (rows.empty() || rows[0].empty() || !rows[0][0]) return {};
  return *rows[0][0];
}

}  // namespace vsk::fixture
