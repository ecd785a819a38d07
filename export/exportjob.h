#pragma once
// An export to a file the user named, run on a thread of its own so that a
// window can watch its progress and stop it. It writes to a temporary file
// beside the target and renames it over the target only when every row is
// written, so a cancelled or failed export leaves no partial file behind (an
// SQLite database, added to or replaced, stays as it was).
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/options.h"
#include "export/pgwriter.h"
#include "export/sqlitewriter.h"
#include "format/header.h"

namespace vsk {

struct ExportOutcome {
  bool done = false;       // the target holds the whole export
  bool cancelled = false;  // stopped by Cancel; nothing left behind
  std::int64_t written = 0;  // rows written (records, not counting a header line)
  std::string reason;      // why it failed (empty when done or cancelled)
  std::vector<std::string> notes;  // what else the user should know (a table renamed, an index not unique)
  std::string where;               // a PostgreSQL export's database, as messages name it
};

// The fields whose display picture (the dictionary's, in the scanner's field
// table) is a date or time picture become the export's date and time fields,
// by their full names.
void MarkClockFields(const FieldTable& fields, Options& o);

class ExportJob {
 public:
  // o.file is the data file; target the file to write; records the records
  // the export reads (the percent counts them). o.progress and o.rowsDone are the job's own.
  ExportJob(Options o, std::string target, std::int64_t records = 0);
  ~ExportJob();  // a job still running is cancelled and waited for
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  // Creates the temporary file and starts the thread; false (the outcome then
  // says why) when the temporary file cannot be made.
  bool Start();
  // An SQLite export into a database that exists: add the table to it, or
  // replace the file (refused by default).
  void SetExisting(SqliteOutput::Existing e) { existing_ = e; }
  // A PostgreSQL export (target is the connection string): the password
  // (kept in memory for the connection only), the schema ("" for the
  // connection's own) and what to do with a table of the same name.
  void SetPostgres(std::string password, std::string schema, PgOutput::Existing e) {
    password_ = std::move(password);
    schema_ = std::move(schema);
    pgExisting_ = e;
  }
  bool Finished() const;
  // 0 to 100, of the records read.
  int Percent() const;
  std::int64_t Written() const { return progress_.written.load(); }
  void Cancel() { progress_.cancel = true; }
  // Pauses the export before its next record, and lets it go on.
  void Hold(bool on) { progress_.hold = on; }
  // Waits for the thread, then renames or removes the temporary file.
  const ExportOutcome& Finish();

  const std::string& target() const { return target_; }
  // A PostgreSQL export, whose target is a connection string (never shown).
  bool toServer() const { return o_.mode == Mode::Postgres; }
  const std::string& temporary() const { return temp_; }

 private:
  bool StartThread();
  void Work();
  void WorkSqlite();
  void WorkPostgres();

  Options o_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  ExportProgress progress_;
  std::atomic<std::int64_t> read_{0};
  std::int64_t records_ = 0;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::optional<std::string> failure_;  // set by the thread before finished_
  bool finishedOnce_ = false;
  ExportOutcome outcome_;
  SqliteOutput::Existing existing_ = SqliteOutput::Existing::Refuse;
  bool renamed_ = false;
  std::string password_, schema_;
  PgOutput::Existing pgExisting_ = PgOutput::Existing::Refuse;  // the database is in place (an SQLite export renames on its own thread)
};

}  // namespace vsk
