#pragma once
// A PostgreSQL server of a test's own: a new cluster (initdb) in a temporary
// directory, started with pg_ctl, listening on a Unix socket in that directory
// only (no TCP port, so parallel tests never meet), and stopped and removed
// when the object goes. Run as root, the cluster belongs to the unprivileged
// "postgres" account (or nobody), since the server refuses to run as root.
//
// The binaries come from VSK_PG_BINDIR, else the newest
// /usr/lib/postgresql/N/bin; without them the server is not started and
// skipReason() says why (a test then skips with that line).
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vsk::fixture {

// One row of a query's result: NULL as nullopt.
using PgRow = std::vector<std::optional<std::string>>;

class PgServer {
 public:
  PgServer();
  // Stops the server and removes the cluster. A watchdog process does the
  // same should the test's process end without it (a crash, a kill).
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool running() const { return running_; }
  // Why the server is not running: binaries missing, or initdb or the start failed (with its log).
  const std::string& skipReason() const { return reason_; }

  const std::string& socketDir() const { return dir_; }
  int port() const { return kPort; }
  const std::string& user() const { return user_; }
  // A libpq connection string to database db: the socket directory, the port, the user.
  std::string ConnInfo(const std::string& db = "postgres") const;
  // A new empty database (CREATE DATABASE); returns its connection string.
  std::string NewDatabase(const std::string& name);

  // A program of the server's binaries (psql, pg_ctl …).
  std::string Binary(const std::string& name) const { return bin_ + "/" + name; }

  // The server's process id (the postmaster).
  pid_t ServerPid() const;

 private:
  static constexpr int kPort = 5432;  // alone in its own socket directory
  bool Run(const std::vector<std::string>& args, bool asOwner, std::string& output) const;
  void Stop() const;
  void StartWatchdog();
  std::string bin_, dir_, user_ = "vsk";
  uid_t ownerUid_ = 0;
  gid_t ownerGid_ = 0;
  bool dropPrivileges_ = false;
  bool running_ = false;
  pid_t watchdog_ = -1;
  int watchdogPipe_ = -1;  // its end closes when this process ends, however it ends
  std::string reason_;
};

// Runs sql on conninfo through libpq; the rows of the last statement's result.
// A failed statement throws std::runtime_error with the server's message.
std::vector<PgRow> PgQuery(const std::string& conninfo, const std::string& sql);
// The single value of a query that gives one row of one column ("" for none or NULL).
std::string PgValue(const std::string& conninfo, const std::string& sql);

}  // namespace vsk::fixture
