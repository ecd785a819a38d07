#pragma once
// Export into PostgreSQL: one table per data file, written through libpq's
// COPY inside one transaction per file (a failure or a lost connection rolls
// the table back), with an index per key made after the rows; or the same as
// a script for psql (CREATE TABLE, COPY … FROM stdin, CREATE INDEX in one
// transaction), written to a temporary name and renamed when complete.
// Names reach SQL as quoted identifiers, at most 63 bytes (the server's
// limit), and values as COPY's text format. A password in the connection
// string is never shown: messages name the database and the server only.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
#include "runtime/codepage.h"

struct pg_conn;
struct pg_result;

namespace vsk {

// The server's longest identifier, in bytes.
inline constexpr std::size_t kPgNameMax = 63;

// name cut to at most max bytes, never inside a UTF-8 character.
std::string CutName(std::string_view name, std::size_t max = kPgNameMax);

struct PgColumn {
  enum class Type { Integer, Smallint, Double, Numeric, Text, Date, Time, Boolean };
  std::string name;  // UTF-8
  Type type = Type::Text;
  int precision = 0, scale = 0;  // a numeric's digits, all and after the point
  bool primaryKey = false;
};
// A text as an SQL string literal (quotes doubled; standard strings).
std::string QuoteLiteral(std::string_view text);

// The column's type as the server spells it: "numeric(7,2)", "double precision" …
std::string PgTypeName(const PgColumn& c);

// What the user should know that is no failure, from rows made on several
// threads: kept with their records and given back in record order, the first
// few of each kind in full, then how many more.
class PgNotes {
 public:
  void Add(std::int64_t record, std::string kind, std::string text);
  std::vector<std::string> Take();

 private:
  struct Note {
    std::int64_t record;
    std::string kind, text;
  };
  std::mutex m_;
  std::vector<Note> notes_;
};

class PgOutput {
 public:
  enum class Existing { Refuse, Append, Replace };
  PgOutput() = default;
  ~PgOutput();  // abandons what is not finished
  PgOutput(const PgOutput&) = delete;
  PgOutput& operator=(const PgOutput&) = delete;

  // Connects (conninfo empty: the PG* environment and ~/.pgpass; password,
  // when given, as the connection's password). schema empty: the
  // connection's current schema. Empty or why not.
  std::string Connect(const std::string& conninfo, const std::string& schema, const std::string& password = {});
  // A script at path instead (its temporary file until Finish). Empty or why not.
  std::string OpenScript(const std::string& path, const std::string& schema);
  // The script's end, renamed into place; nothing to do for a connection.
  std::string Finish();
  // Removes a script's temporary file; closes the connection.
  void Abandon();

  void SetExisting(Existing e) { existing_ = e; }
  // What a refusal of a table there already adds: how the caller's user
  // would write it anyway (options, a choice in a form).
  void SetRefusalHint(std::string hint) { refusalHint_ = std::move(hint); }
  const std::string& refusalHint() const { return refusalHint_; }
  Existing existing() const { return existing_; }
  bool script() const { return script_ != nullptr; }
  std::FILE* scriptFile() { return script_; }
  pg_conn* conn() { return conn_; }
  // The schema, as an identifier ready for SQL ("" for a script without --schema).
  const std::string& schemaSql() const { return schemaSql_; }
  const std::string& schema() const { return schema_; }
  // "database D on S" (never the password).
  std::string Where() const;

  // Runs sql on the connection, or writes it to the script with ";\n".
  // Empty or the server's message (with its detail and hint).
  std::string Exec(const std::string& sql);
  // Whether a relation of that name is in the schema (false for a script).
  bool Exists(const std::string& name, std::string& why);
  // A name no relation of the schema has and this run did not take: want
  // (cut to 63 bytes) or want with "_2", "_3", … The name is taken.
  std::string FreeName(const std::string& want, std::string& why);

  // Statements and the copy stop once *cancel is true.
  void StopOn(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

  // The server's message of the last failure on the connection.
  std::string ConnectionError();
  // The message of a failed result (the connection's when it was lost).
  std::string Message(const pg_result* r);
  // The SQLSTATE of the last statement that failed.
  const std::string& lastState() const { return lastState_; }
  // Whether the schema is there (true for a script, which makes it itself).
  bool SchemaExists(std::string& why);
  // Records of the table (tableSql) that share the values of on: "3, 4; 7, 9".
  std::string Duplicates(const std::string& tableSql, const std::string& on);

 private:
  pg_conn* conn_ = nullptr;
  std::FILE* script_ = nullptr;
  std::string path_, temp_, schema_, schemaSql_;
  std::vector<std::string> taken_;
  std::string lastState_;
  std::string refusalHint_;
  std::string fatal_;  // the notice that ended the connection
  Existing existing_ = Existing::Refuse;
  const std::atomic<bool>* cancel_ = nullptr;
};

// The table of one data file: Begin, then the rows in COPY's text format
// through stream(), EndRows, the indexes, Commit. Destroyed without Commit,
// it rolls back.
class PgTable {
 public:
  explicit PgTable(PgOutput& out);
  ~PgTable();
  PgTable(const PgTable&) = delete;
  PgTable& operator=(const PgTable&) = delete;

  // The stream the COPY rows go to (a script's file, or the connection's copy).
  std::FILE* stream() { return stream_; }

  // BEGIN (a connection's), the name (a table there already refused,
  // replaced or beside it, as the output says), CREATE TABLE and COPY.
  // table is the stem wanted; name() the one used. Column names longer than
  // the server keeps are cut (in columns) and noted. Empty or why not.
  std::string Begin(const std::string& table, std::vector<PgColumn>& columns, std::vector<std::string>& notes);
  const std::string& name() const { return name_; }
  // Instead of Begin, for a table there already (one kept up to date): BEGIN,
  // then, once the caller has run its statements, COPY (copySql) into a table
  // of its own. name names the table in messages. Empty or why not.
  std::string BeginTransaction(const std::string& name);
  std::string BeginCopy(const std::string& copySql);
  // Begin failed because the table is there already (a failure of the file, not of the server).
  bool refused() const { return refused_; }
  // Ends the COPY. Empty or why it failed.
  std::string EndRows();
  // The primary key (the record number), made after the rows as the indexes are.
  std::string AddPrimaryKey();
  // An index over columns (each with true where it compares lower-cased). A
  // UNIQUE index that the rows break becomes a plain one (inside a
  // savepoint), and note names records that share a value. Empty or why not.
  std::string AddIndex(const std::string& keyName, const std::vector<std::pair<std::string, bool>>& columns,
                       bool unique, std::string& note);
  std::string Commit();
  // Why the copy stream failed (a write to the connection).
  std::string streamError() const;

 private:
  static ssize_t WriteCopy(void* self, const char* data, std::size_t n);
  std::string Rollback(const std::string& why);
  PgOutput& out_;
  std::FILE* stream_ = nullptr;
  std::string name_, nameSql_, primaryKey_;
  bool open_ = false, copying_ = false, refused_ = false;
  std::string streamError_;
};

// Rows for COPY, texts converted from the code page to UTF-8: in its binary
// format for a connection (the server then parses no numbers, dates or
// times), in its text format for a script (tab between values, \N for NULL,
// backslash escapes). A NUL byte inside a text, which the server's text
// cannot hold, is dropped and noted; a date or time column given a number
// (a value outside the valid range) gets NULL and a note.
class CopyRowWriter {
 public:
  CopyRowWriter(Out& out, CodePage cp, std::vector<PgColumn> columns, std::size_t valueBound, PgNotes& notes,
                bool binary);

  bool ok() const { return out_->ok(); }
  void SetOut(Out& out) { out_ = &out; }
  // The record whose row comes next (for notes).
  void AtRecord(std::int64_t n) { record_ = n; }
  // What comes before the first row and after the last (the binary format's header and trailer).
  void Start();
  void Finish();

  void BeginRow(std::size_t extraBytes);
  void EndRow();
  void Null();
  void Integer(long long v);
  void Real(double v);
  void Decimal(std::string_view bytes, int sig, int dec);
  void Text(std::string_view bytes);

 private:
  void Next();
  void Put16(int v);
  void Put32(std::uint32_t v);
  void Put64(std::uint64_t v);
  // The current column's type, or Text past the columns.
  PgColumn::Type TypeNow() const { return column_ < columns_.size() ? columns_[column_].type : PgColumn::Type::Text; }
  void OutOfRange(long long v);
  void DropNuls(std::size_t nuls);
  Out* out_;
  const Utf8Table* utf8_;
  std::vector<PgColumn> columns_;
  std::size_t rowBound_;
  PgNotes* notes_;
  bool binary_;
  std::int64_t record_ = 0;
  std::size_t column_ = 0;
  char* p_ = nullptr;
};

}  // namespace vsk
