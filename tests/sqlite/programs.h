#pragma once
// The programs the extension is loaded into, run as separate processes: the
// sqlite3 shell (one command line, or a session fed query by query) and the
// distribution's Python. Under the sanitizers their run-time libraries are
// preloaded, since the programs do not carry them.
#include <string>
#include <vector>

namespace vsk::testing {

inline const char* kExtension = VSK_SQLITE_EXTENSION;
inline const char* kSqliteShell = "/usr/bin/sqlite3";
inline const char* kPython = "/usr/bin/python3";

struct ProgramRun {
  int code = -1;
  std::string out, err;
};

// Runs argv[0] (a full path) with argv, input on its standard input; waits
// at most timeoutSeconds (then kills it and the code is -1).
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = {}, int timeoutSeconds = 120);

// sqlite3 over db (":memory:" by default) with the extension loaded, the
// script on its standard input; -bail stops at the first error.
ProgramRun Sql(const std::string& script, const std::string& db = ":memory:");

// An sqlite3 shell kept running, fed one command at a time.
class SqlSession {
 public:
  explicit SqlSession(const std::string& db = ":memory:");
  ~SqlSession();
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;
  // The output of the commands (their errors appended after "ERR:").
  std::string Query(const std::string& commands);

 private:
  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string ReadUntil(int fd, const std::string& marker);
};

}  // namespace vsk::testing
