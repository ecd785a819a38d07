#pragma once
// The export of one data file through a row writer: what vskdump writes, and
// what the program's own export writes with the same options.
#include <optional>
#include <string>
#include <vector>

#include "export/options.h"
#include "export/output.h"

namespace vsk {

// A failure that ends the run: the reason and the exit code.
struct Failure {
  int code = 1;
  std::string reason;
};

// Writes the export that o asks for to out. What was read before a failure
// has been written; the failure then names the damage.
std::optional<Failure> ExportFile(const Options& o, Out& out);

class SqliteOutput;
// Writes o.file's records as a table of db, with an index per key; notes get
// what the user should know that is no failure (a table renamed, a unique
// index that the rows break). Code 3 is a failure of the database itself,
// which ends the whole run; other failures are the data file's.
std::optional<Failure> ExportFileToSqlite(const Options& o, SqliteOutput& db, std::vector<std::string>& notes);

}  // namespace vsk
