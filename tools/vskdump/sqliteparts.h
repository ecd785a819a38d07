#pragma once
// The tables of a folder's files made side by side for --sqlite: each file's
// table (with its indexes) is written by a thread of its own into a database
// of its own, a temporary file beside OUT.db, and the run then copies them
// into OUT.db one after another in the files' order, with the notes and the
// failures each file's own conversion gave, as if each had been made there.
// The threads keep at most one table each ahead of the copy, so the disk
// beside OUT.db holds that many tables more while the run lasts.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/fileexport.h"
#include "export/options.h"
#include "export/sqlitewriter.h"

namespace vsk {

class SqliteParts {
 public:
  // Starts making the tables of files (each o with its file), on up to
  // threads threads, beside the database at target.
  SqliteParts(const Options& o, const std::vector<std::string>& files, const std::string& target, int threads);
  // Stops the threads (a table being made is cancelled) and removes every
  // temporary database.
  ~SqliteParts();
  SqliteParts(const SqliteParts&) = delete;
  SqliteParts& operator=(const SqliteParts&) = delete;

  // File i's table copied into db, with the notes and failure its making
  // gave. False when the caller makes it itself (no thread could start, its
  // own database failed, or a name it has is taken in db).
  bool Take(std::size_t i, SqliteOutput& db, std::vector<std::string>& notes, std::optional<Failure>& fail);

 private:
  struct Part {
    SqliteOutput db;
    std::vector<std::string> notes;
    std::optional<Failure> fail;
    ExportProgress progress;  // its cancel stops the table being made
    bool opened = false;
    bool done = false;
  };
  void Work();
  const Options o_;  // a copy: the caller's may go before the threads do
  std::vector<std::string> files_;
  std::string target_;
  int jobsEach_ = 1;
  std::size_t window_ = 1;  // tables made ahead of the one copied, at most
  std::size_t taken_ = 0;   // tables copied (or left to the caller)
  bool stopping_ = false;
  std::vector<std::unique_ptr<Part>> parts_;
  std::atomic<std::size_t> next_{0};
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::thread> threads_;
};

}  // namespace vsk
