#pragma once
// The export of one data file through a row writer: what vskdump writes, and
// what the program's own export writes with the same options.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/options.h"
#include "export/output.h"

namespace vsk {

// A failure that ends the run: the reason and the exit code.
struct Failure {
  int code = 1;
  std::string reason;
};

// The note (in o.notes) of an export whose threads could not be started, which
// then read every record on the calling thread.
inline constexpr const char* kOneThreadNote = "no more threads could be started: the records were read on one";

// Writes the export that o asks for to out. What was read before a failure
// has been written; the failure then names the damage.
std::optional<Failure> ExportFile(const Options& o, Out& out);

class SqliteOutput;

// The rows a table kept up to date takes, value by value, as a row writer
// takes them.
class RowKeeper {
 public:
  virtual ~RowKeeper() = default;
  virtual void BeginRow(std::size_t bytesMax) = 0;
  virtual void Null() = 0;
  virtual void Integer(long long v) = 0;
  virtual void Real(double v) = 0;
  virtual void Decimal(std::string_view bytes, int sig, int dec) = 0;
  virtual void Text(std::string_view bytesInCodePage) = 0;
  virtual void EndRow() = 0;
  virtual bool ok() const = 0;
};

// Each record as it is read, before its row is built: its number, its bytes,
// its memo's text as the row holds it, and whether it makes a row at all (a
// deleted record without --all makes none). Returning false leaves its row
// out, and its values are never made.
using RecordOffer = std::function<bool(std::int64_t n, std::string_view record, std::string_view memo, bool row)>;

// What a table kept up to date (--sync) needs of a new table's making: each
// record offered as it is read, and a last step inside the table's
// transaction, given the table's name (empty or why the table must not be kept).
struct TableHooks {
  RecordOffer offer;
  std::function<std::string(const std::string& table)> beforeCommit;
};

// The table a data file makes: the name it asks for, its columns (name, type)
// and a fingerprint of everything that shapes its rows: the fields, their
// types, places and sizes, the keys, the memo, the code page and the options
// that choose or form the columns.
struct TableShape {
  std::string stem;
  std::vector<std::pair<std::string, std::string>> columns;
  int recordColumn = -1;  // the Record column's place, -1 when the columns chosen leave it out
  std::string fingerprint;
};
// Notes get what ExportFileToSqlite would note of the fields.
std::optional<Failure> DescribeTable(const Options& o, TableShape& shape, std::vector<std::string>& notes);

// o.file's records in record order: each offered, the rows wanted given to
// keeper value by value. The file must still have the fingerprint given.
std::optional<Failure> KeepRows(const Options& o, const std::string& fingerprint, const RecordOffer& offer,
                                RowKeeper& keeper);

// Writes o.file's records as a table of db, with an index per key; notes get
// what the user should know that is no failure (a table renamed, a unique
// index that the rows break). Code 3 is a failure of the database itself,
// which ends the whole run; other failures are the data file's.
std::optional<Failure> ExportFileToSqlite(const Options& o, SqliteOutput& db, std::vector<std::string>& notes,
                                          const TableHooks* hooks = nullptr);

class PgOutput;
// Writes o.file's records as a table of a PostgreSQL database (or into the
// script), in one transaction, with an index per key; notes as for SQLite.
// Code 3 is a failure of the server (the table is rolled back), which ends
// the whole run; other failures are the data file's.
// With hooks (a table kept up to date) the records are read on one thread.
std::optional<Failure> ExportFileToPostgres(const Options& o, PgOutput& db, std::vector<std::string>& notes,
                                            const TableHooks* hooks = nullptr);

class PgTable;
// KeepRows into the copy that table has begun (BeginCopy), in COPY's binary
// format; the caller ends it. Notes get the values' notes.
std::optional<Failure> KeepRowsInCopy(const Options& o, const std::string& fingerprint, const RecordOffer& offer,
                                      PgTable& table, std::vector<std::string>& notes);

}  // namespace vsk
