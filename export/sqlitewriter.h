#pragma once
// Export into an SQLite database: one table per data file, written inside one
// transaction. A new or replaced database is written into a temporary file
// beside it that takes its place only when everything has been written, so a
// failed or interrupted run leaves no half database. Tables added to an
// existing database are written in place, each committed on its own under
// SQLite's locking, beside whatever other connections do meanwhile. Names
// reach SQL as quoted identifiers and values as bound parameters.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/codepage.h"
#include "runtime/sqlite/sqlitedb.h"
#include "runtime/sqlquote.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vsk {

// How a DECIMAL of sig + dec digits is stored: exact as an integer when it has
// no fraction digits and at most 18 digits, as a REAL when it has at most 15
// digits in all (a double holds those exactly), else as its exact text.
enum class SqlType { Integer, Real, Text };
SqlType DecimalSqlType(int sig, int dec);
const char* SqlTypeName(SqlType t);

// A value as a table stores it (a text's bytes are kept beside it).
struct SqlValue {
  enum Kind : unsigned char { Null, Int, Real, Text } kind = Null;
  long long i = 0;
  double d = 0;
};
// A DECIMAL's value as its column stores it (DecimalSqlType): its exact text
// is written at text (room for kDecimalTextMax characters) and its length
// returned; x becomes the integer, the real or the text.
std::size_t DecimalValue(char* text, std::string_view bytes, int sig, int dec, SqlValue& x);
// Text in a code page as UTF-8 at out (room for 4 bytes a byte); its length.
std::size_t TextToUtf8(char* out, std::string_view bytes, const Utf8Table& table);


class SqliteOutput {
 public:
  enum class Existing { Refuse, Append, Replace };
  SqliteOutput() = default;
  ~SqliteOutput();  // abandons a database not finished
  SqliteOutput(const SqliteOutput&) = delete;
  SqliteOutput& operator=(const SqliteOutput&) = delete;

  // Starts the database at path (its temporary file, or the database itself
  // when appending). An existing file that is not an SQLite database is
  // neither added to nor replaced. Returns why it cannot, empty when it can.
  std::string Open(const std::string& path, Existing existing);
  // Closes the temporary file and puts it in the database's place (closes
  // the database appended to).
  std::string Finish();
  // Closes and removes the temporary file; the database stays as it was
  // (keeps the tables committed when appending).
  void Abandon();
  // BEGIN IMMEDIATE: the write lock for a table's transaction, waited for
  // as long as busyWait says. Empty or why not.
  std::string BeginTable();
  // Closes a new database, keeping its temporary file (locked, removed on a
  // signal) until Abandon: tables made on their own, to be copied into
  // another database.
  std::string Close();

  // Copies the tables of the closed database at part, with their indexes,
  // into this one, each in a transaction of its own, in the order they were
  // made, under the names they have there: SQLite copies their rows and
  // index entries as they lie, sorting nothing again. None is copied, and
  // clashed is set, when one of their names is taken here (the caller makes
  // that table itself). Empty or why the copy failed (the table being copied
  // is rolled back).
  std::string CopyTables(const std::string& part, bool& clashed);
  // Test hook: the copy of the nth table (from 1, over the whole run) fails
  // as a full disk would.
  void FailAtCopy(int n) { failAtCopy_ = n; }
  // Appending to the database in place.
  bool appending() const { return appending_; }
  // How long a table waits for another connection's lock when appending.
  void SetBusyWait(int ms) { busyMs_ = ms; }
  int busyWait() const { return busyMs_; }
  // Helper threads an index's sort may use (before Open; 8 unless told).
  void SetSortThreads(int n) { sortThreads_ = n; }

  sqlite3* db() { return db_; }
  const std::string& temporaryPath() const { return temp_; }
  // A name no table (or index) of the database has yet, ignoring case: want,
  // or want with "_2", "_3", … after it. The name is taken.
  std::string FreeName(const std::string& want);

  // Statements stop (SQLite's interrupt) once *cancel is true: a cancel also
  // ends an index that takes long to make. nullptr: they run to their end.
  void StopOn(const std::atomic<bool>* cancel);
  bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

  // Test hooks: the insert of row n (from 1, over the whole run) fails as a
  // full disk would; the process is killed at row n as by a power cut.
  void FailAtRow(std::int64_t n) { failAtRow_ = n; }
  void KillAtRow(std::int64_t n) { killAtRow_ = n; }
  bool CountRowAndFail();

 private:
  std::string OpenInPlace();
  std::string ReadNames();
  sqlite3* db_ = nullptr;
  bool appending_ = false;
  int tempFd_ = -1;  // the temporary file, open while it is written
  int busyMs_ = 10000;
  int sortThreads_ = 8;
  std::string path_, temp_;
  std::vector<std::string> taken_;
  std::int64_t failAtRow_ = 0, killAtRow_ = 0, rowsInserted_ = 0;
  int failAtCopy_ = 0, copies_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
};

// The table of one data file. Rows are given value by value, as to a row writer.
class SqliteTable {
 public:
  struct Column {
    std::string name;  // UTF-8
    SqlType type;
    bool primaryKey = false;
  };
  SqliteTable(SqliteOutput& out, CodePage cp);
  ~SqliteTable();  // rolls back a table not committed
  SqliteTable(const SqliteTable&) = delete;
  SqliteTable& operator=(const SqliteTable&) = delete;

  // BEGIN, CREATE TABLE and the insert statement. Empty or why not.
  std::string Begin(const std::string& table, const std::vector<Column>& columns);
  // Instead of Begin: rows of this many columns for statements of the
  // caller's own (a table kept up to date), one row held at a time, bound to
  // a statement by BindRow after its EndRow.
  void HoldRows(std::size_t columns);
  void BindRow(sqlite3_stmt* st, int firstParameter) const;
  // Whether the row held has the values, of the same types, that st's
  // result row holds from its column firstColumn on.
  bool SameRow(sqlite3_stmt* st, int firstColumn) const;

  void BeginRow(std::size_t) { param_ = 0; }
  void EndRows();  // inserts the rows still kept
  void Null();
  void Integer(long long v);
  void Real(double v);
  void Decimal(std::string_view bytes, int sig, int dec);
  void Text(std::string_view bytesInCodePage);
  // A text converted already, whose bytes stay where they are until its row
  // is inserted or KeepTexts is called.
  void Utf8Text(std::string_view utf8);
  // Copies the texts of the rows kept that lie elsewhere (Utf8Text).
  void KeepTexts();
  // While no row is kept (Idle), a caller may bind rowsPerInsert() rows
  // straight to WholeStatement()'s parameters and insert them with
  // StepWhole, which counts them as EndRow does: false once the table failed.
  bool Idle() const { return rows_ == 0 && param_ == 0 && !held_ && insert_ && ok(); }
  int rowsPerInsert() const { return perInsert_; }
  sqlite3_stmt* WholeStatement() { return insert_.get(); }
  bool StepWhole();
  void EndRow();
  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

  // An index over columns (each with its collation, "" or "NOCASE"). A UNIQUE
  // index that the rows break becomes a plain one; note then names the
  // records that share a value. Empty or why the index could not be made.
  std::string AddIndex(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns,
                       bool unique, std::string& note);
  std::string Commit();

 private:
  // A value kept until its row is inserted; a text's bytes are at views_,
  // in texts_ or where Utf8Text found them.
  using Value = SqlValue;
  static constexpr std::size_t kParametersMax = 32766;
  void Fail(const std::string& what);
  bool CountRow();  // a row given; false when a test hook fails it
  Value& Next();
  SqliteStmt Prepare(int rows);
  void Bind(sqlite3_stmt* st, int parameter, std::size_t at) const;
  void StepRows(sqlite3_stmt* st, int first, int count);
  void FlushRows();
  SqliteOutput& out_;
  std::string table_;
  std::size_t columns_ = 0;
  int perInsert_ = 1;  // rows one insert statement takes
  SqliteStmt insert_;
  SqliteStmt single_;
  bool open_ = false;  // inside the transaction
  bool held_ = false;  // one row held for the caller's statements
  int param_ = 0;      // the next column of the row being given
  int rows_ = 0;       // rows kept
  std::vector<Value> values_;       // perInsert_ rows of columns_ values
  std::vector<std::string> texts_;  // their texts, alive until the rows are inserted
  std::vector<std::string_view> views_;
  const Utf8Table& utf8Table_;  // each byte's character as UTF-8
  std::string reason_;
};

}  // namespace vsk
