/*
 * Writes tables for PostgreSQL, either over a live connection or into a psql script, through one
 * sequence of calls. Statements are run or written down by the same function, and rows go as COPY
 * data through a stdio stream that ends in the script or in the connection. For a new table the
 * order is begin, rows, end of rows, primary key, indexes, commit; the connection takes no other
 * statement while a copy is open. Calls that return a status string leave it empty on success.
 * What is left unfinished is rolled back or deleted by the destructors.
 */
#include "export/pgwriter.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "export/rowwriter.h"
#include "export/sqlitewriter.h"
#include "format/packeddecimal.h"
#include "runtime/tempfiles.h"

namespace vsk {

namespace {

// Session settings for the index builds of one file's transaction: a sort in
// memory up to 256 MB, and up to four workers beside the connection's own.
constexpr const char* kIndexSettings =
    "SET LOCAL maintenance_work_mem = '256MB'; SET LOCAL max_parallel_maintenance_workers = 4";

// A result freed on every path.
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// libpq's message on one line: its line breaks and tabs as single blanks.
std::string Trimmed(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The server's message with its detail and hint, on one line each.
std::string ResultMessage(const PGresult* r, pg_conn* conn) {
  if (r == nullptr) return Trimmed(PQerrorMessage(conn));
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  if (primary == nullptr) {
    const std::string whole = Trimmed(PQresultErrorMessage(r));
    return whole.empty() ? Trimmed(PQerrorMessage(conn)) : whole;
  }
  std::string m = primary;
  if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) m += " (" + Trimmed(detail) + ")";
  if (const char* hint = PQresultErrorField(r, PG_DIAG_MESSAGE_HINT)) m += " (" + Trimmed(hint) + ")";
  if (const char* context = PQresultErrorField(r, PG_DIAG_CONTEXT)) m += " [" + Trimmed(context) + "]";
  return m;
}

std::string SqlState(const PGresult* r) {
  const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

// A dollar quote tag that body does not hold.
std::string DollarTag(const std::string& body) {
  // Tags are tried until the body lacks one: $vsk$, then $vsk1$, $vsk2$ and so on. A name inside
  // the body could hold the tag and would end the quoted text early.
  std::string tag = "$vsk$";
  for (int n = 1; body.find(tag) != std::string::npos; ++n) tag = "$vsk" + std::to_string(n) + "$";
  return tag;
}

}  // namespace

// max counts bytes, not characters. With max 3, the four bytes 61 62 C3 A9 would be cut inside the
// last character: A9 is a continuation byte, so end moves back to 2 and "ab" is returned.
std::string CutName(std::string_view name, std::size_t max) {
  if (name.size() <= max) return std::string(name);
  std::size_t end = max;
  // Back over continuation bytes to the start of the character cut through.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

// The text it's becomes 'it''s'. Backslashes pass unchanged, which is right only under
// standard_conforming_strings, set to on at the head of the script.
std::string QuoteLiteral(std::string_view text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

std::string PgTypeName(const PgColumn& c) {
  switch (c.type) {
    case PgColumn::Type::Integer: return "integer";
    case PgColumn::Type::Smallint: return "smallint";
    case PgColumn::Type::Double: return "double precision";
    case PgColumn::Type::Numeric:
      // A descriptor without digits (damaged) keeps any numeric.
      if (c.precision < 1 || c.precision > 1000 || c.scale < 0 || c.scale > c.precision) return "numeric";
      return "numeric(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    case PgColumn::Type::Date: return "date";
    case PgColumn::Type::Time: return "time";
    case PgColumn::Type::Boolean: return "boolean";
    case PgColumn::Type::Text: break;
  }
  return "text";
}

void PgNotes::Add(std::int64_t record, std::string kind, std::string text) {
  std::lock_guard<std::mutex> lock(m_);
  notes_.push_back({record, std::move(kind), std::move(text)});
}

// Sorting by record makes the output independent of the order in which threads added their notes.
// Eight notes of one kind give the first five and then one line for the 3 more. The list is
// emptied, so a second call returns only what came since.
std::vector<std::string> PgNotes::Take() {
  constexpr std::size_t kShown = 5;  // of each kind
  std::lock_guard<std::mutex> lock(m_);
  std::stable_sort(notes_.begin(), notes_.end(), [](const Note& a, const Note& b) { return a.record < b.record; });
  std::vector<std::string> out;
  std::map<std::string, std::size_t> seen;
  for (const Note& n : notes_)
    if (++seen[n.kind] <= kShown) out.push_back(n.text);
  for (const auto& [kind, count] : seen)
    if (count > kShown) out.push_back("and " + std::to_string(count - kShown) + " more records: " + kind);
  notes_.clear();
  return out;
}

PgOutput::~PgOutput() { Abandon(); }

std::string PgOutput::Connect(const std::string& conninfo, const std::string& schema, const std::string& password) {
  // The connection string goes in as the database name, which libpq expands;
  // a password typed apart from it is a parameter of its own, never text
  // pasted into the string.
  const char* keys[] = {"dbname", "password", nullptr};
  const char* values[] = {conninfo.c_str(), password.empty() ? nullptr : password.c_str(), nullptr};
  // libpq stops at the first null keyword, so an empty password is not passed at all and one from
  // the connection string or the password file can still apply.
  if (password.empty()) keys[1] = nullptr;
  conn_ = PQconnectdbParams(keys, values, 1);
  if (conn_ == nullptr) return "cannot connect to the PostgreSQL server: out of memory";
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string why = "cannot connect to the PostgreSQL server: " + Trimmed(PQerrorMessage(conn_));
    Abandon();
    return why;
  }
  // The server's notices are kept, not printed: one that ends the connection
  // (an administrator's command, a shutdown) explains the failure after it.
  PQsetNoticeReceiver(
      conn_,
      [](void* self, const PGresult* r) {
        const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (severity && primary && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
          static_cast<PgOutput*>(self)->fatal_ = primary;
      },
      this);
  // Texts are sent as UTF-8, whatever the database's own encoding.
  if (PQsetClientEncoding(conn_, "UTF8") != 0) {
    const std::string why = "cannot send UTF-8 to " + Where() + ": " + Trimmed(PQerrorMessage(conn_));
    Abandon();
    return why;
  }
  schema_ = schema;
  if (schema_.empty()) {
    Result r(PQexec(conn_, "SELECT current_schema()"), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return Message(r.get());
    if (PQntuples(r.get()) != 1 || PQgetisnull(r.get(), 0, 0))
      return Where() + " has no current schema (its search path names none): --schema names one";
    schema_ = PQgetvalue(r.get(), 0, 0);
  }
  schemaSql_ = QuoteIdentifier(schema_);
  return {};
}

// The script grows under a temporary name and takes the name path only in Finish, so a run that
// breaks off leaves an earlier file there untouched. The BEGIN in the head is closed by the COMMIT
// that Finish adds; without that line a load keeps nothing.
std::string PgOutput::OpenScript(const std::string& path, const std::string& schema) {
  path_ = path;
  schema_ = schema;
  schemaSql_ = schema.empty() ? "" : QuoteIdentifier(schema);
  const int fd = CreateTemporary(path, temp_);
  if (fd < 0) {
    const std::string why = std::strerror(errno);
    temp_.clear();
    return "cannot write " + path + ": " + why;
  }
  script_ = ::fdopen(fd, "wb");
  if (script_ == nullptr) {
    ::close(fd);
    Abandon();
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  std::string head =
      "-- Tables written by vskdump, in one transaction: load with psql -X -f FILE (all or nothing).\n"
      "\\set ON_ERROR_STOP on\n"
      "SET client_encoding = 'UTF8';\n"
      "SET standard_conforming_strings = on;\n"
      "BEGIN;\n";
  if (!schema.empty()) head += "CREATE SCHEMA IF NOT EXISTS " + schemaSql_ + ";\n";
  head += std::string(kIndexSettings) + ";\n";
  if (std::fwrite(head.data(), 1, head.size(), script_) != head.size()) return "cannot write " + path + ": " + std::strerror(errno);
  return {};
}

// The data is flushed and synced to disk and the stream closed before the rename, so the final
// name does not come to stand for a half-written script. Flush, sync and close each run even if
// the step before failed. With a connection there is nothing to do, as each table commits on its
// own.
std::string PgOutput::Finish() {
  if (script_ == nullptr) return {};
  const std::string tail = "COMMIT;\n";
  bool written = std::fwrite(tail.data(), 1, tail.size(), script_) == tail.size();
  written = std::fflush(script_) == 0 && written;
  written = ::fsync(fileno(script_)) == 0 && written;
  const int err = errno;
  const bool closed = std::fclose(script_) == 0;
  script_ = nullptr;
  if (!written || !closed) {
    Abandon();
    return "cannot write " + path_ + ": " + std::strerror(written ? errno : err);
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    Abandon();
    return "cannot rename " + temp_ + " to " + path_ + ": " + why;
  }
  ForgetTemporary(temp_);
  temp_.clear();
  return {};
}

// Can be called repeatedly, as each handle is cleared once released. Closing the connection makes
// the server roll back a transaction that is still open.
void PgOutput::Abandon() {
  if (script_ != nullptr) {
    std::fclose(script_);
    script_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetTemporary(temp_);
    temp_.clear();
  }
  if (conn_ != nullptr) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
}

std::string PgOutput::Where() const {
  if (conn_ == nullptr) return path_;
  const std::string host = PQhost(conn_) ? PQhost(conn_) : "";
  const std::string port = PQport(conn_) ? PQport(conn_) : "";
  const std::string server = host.empty() || host[0] == '/' ? "the local server" : host + ":" + port;
  return "database " + std::string(PQdb(conn_) ? PQdb(conn_) : "") + " on " + server;
}

std::string PgOutput::Message(const PGresult* r) {
  if (PQstatus(conn_) == CONNECTION_BAD || !fatal_.empty()) return ConnectionError();
  return ResultMessage(r, conn_);
}

std::string PgOutput::ConnectionError() {
  if (conn_ == nullptr) return {};
  const std::string m = Trimmed(PQerrorMessage(conn_));
  return fatal_.empty() ? m : fatal_ + " (" + m + ")";
}

// In script mode success means only that the statement was written; its outcome is known when the
// script is loaded. On a connection lastState_ is set only by a failure, so it has a meaning only
// right after a non-empty return.
std::string PgOutput::Exec(const std::string& sql) {
  if (script_ != nullptr) {
    const std::string line = sql + ";\n";
    if (std::fwrite(line.data(), 1, line.size(), script_) != line.size())
      return "cannot write " + path_ + ": " + std::strerror(errno);
    return {};
  }
  if (conn_ == nullptr) return "no connection";
  Result r(PQexec(conn_, sql.c_str()), &PQclear);
  const ExecStatusType st = PQresultStatus(r.get());
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return {};
  lastState_ = SqlState(r.get());
  return Message(r.get());
}

// pg_class lists tables, views, indexes and sequences alike, and these share one set of names in a
// schema, so each of them counts as a clash. false can also mean a failed query, told apart by
// why. A script has no server to ask and gets false.
bool PgOutput::Exists(const std::string& name, std::string& why) {
  if (conn_ == nullptr) return false;
  const char* values[2] = {schema_.c_str(), name.c_str()};
  Result r(PQexecParams(conn_,
                        "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE n.nspname = $1 AND c.relname = $2",
                        2, nullptr, values, nullptr, nullptr, 0),
           &PQclear);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    why = Message(r.get());
    return false;
  }
  return PQntuples(r.get()) > 0;
}

// With orders and orders_2 in use, orders gives orders_3. A long name is cut further to fit the
// suffix, to 61 bytes for _2, so that the whole stays within 63. taken_ holds the names handed out
// before, the only check a script has. When a query fails, why is set and the name returned must
// not be used.
std::string PgOutput::FreeName(const std::string& want, std::string& why) {
  auto free = [&](const std::string& n) {
    return std::find(taken_.begin(), taken_.end(), n) == taken_.end() && !Exists(n, why) && why.empty();
  };
  std::string name = CutName(want);
  for (int k = 2; !free(name) && why.empty(); ++k) {
    const std::string suffix = "_" + std::to_string(k);
    name = CutName(want, kPgNameMax - suffix.size()) + suffix;
  }
  taken_.push_back(name);
  return name;
}

bool PgOutput::SchemaExists(std::string& why) {
  if (conn_ == nullptr) return true;
  const char* values[1] = {schema_.c_str()};
  Result r(PQexecParams(conn_, "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", 1, nullptr, values,
                        nullptr, nullptr, 0),
           &PQclear);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    why = Message(r.get());
    return false;
  }
  return PQntuples(r.get()) > 0;
}

// on is the index's column list, lower() included. Records of one group are parted by commas and
// groups by semicolons, as in "3, 7; 10, 12", with five groups at most. A failed query gives an
// empty list, as the result only fills out a note.
std::string PgOutput::Duplicates(const std::string& tableSql, const std::string& on) {
  if (conn_ == nullptr) return {};
  Result r(PQexec(conn_, ("SELECT string_agg(\"Record\"::text, ', ' ORDER BY \"Record\") FROM " + tableSql +
                          " GROUP BY " + on + " HAVING count(*) > 1 ORDER BY min(\"Record\") LIMIT 5")
                             .c_str()),
           &PQclear);
  std::string list;
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return list;
  for (int i = 0; i < PQntuples(r.get()); ++i) list += (i ? "; " : "") + std::string(PQgetvalue(r.get(), i, 0));
  return list;
}

// ---- one table

PgTable::PgTable(PgOutput& out) : out_(out) {
  if (out_.script()) {
    // The script's stream belongs to PgOutput, so the destructor closes only a stream made in the
    // other branch.
    stream_ = out_.scriptFile();
  } else {
    // The rows reach the connection's COPY through a stream, as they reach a file.
    cookie_io_functions_t io{};
    io.write = &PgTable::WriteCopy;
    stream_ = ::fopencookie(this, "w", io);
    if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);  // the row output buffers already
  }
}

PgTable::~PgTable() {
  if (open_ && out_.conn() != nullptr) {
    // The server takes no ROLLBACK while it waits for copy data. Ending the copy with an error
    // text makes it discard the rows, and the results must be read until null before the next
    // command.
    if (copying_) {
      PQputCopyEnd(out_.conn(), "abandoned");
      while (PGresult* r = PQgetResult(out_.conn())) PQclear(r);
    }
    out_.Exec("ROLLBACK");
  }
  if (stream_ != nullptr && !out_.script()) std::fclose(stream_);
}

std::string PgTable::streamError() const {
  // The notice that ended the connection may have come after the failed write.
  if (!streamError_.empty() && streamError_ != "cancelled" && out_.conn() != nullptr) return out_.ConnectionError();
  return streamError_;
}

// stdio calls this for the writes to stream_. Outside a copy it refuses the data, which the server
// would not expect. Only the first error is kept, as it names the cause of those after it.
ssize_t PgTable::WriteCopy(void* self, const char* data, std::size_t n) {
  PgTable* t = static_cast<PgTable*>(self);
  if (!t->copying_ || t->out_.conn() == nullptr) {
    errno = EIO;
    return -1;
  }
  if (t->out_.Cancelled() || PQputCopyData(t->out_.conn(), data, static_cast<int>(n)) != 1) {
    if (t->streamError_.empty()) t->streamError_ = t->out_.Cancelled() ? "cancelled" : t->out_.ConnectionError();
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

// Makes the table and leaves the copy open, so the rows must follow and EndRows must close it.
// columns is changed in place: the names after cutting are the ones the table has, and the ones an
// index must use.
std::string PgTable::Begin(const std::string& table, std::vector<PgColumn>& columns, std::vector<std::string>& notes) {
  if (stream_ == nullptr) return "cannot make the copy stream: " + std::string(std::strerror(errno));
  const bool live = !out_.script();
  std::string why;
  if (live) {
    if (!(why = out_.Exec("BEGIN")).empty()) return why;
    // Set as soon as the server has begun, so that a failure further down is rolled back by the
    // destructor, which also brings back a table dropped for a replace.
    open_ = true;
    // The indexes are sorted in memory where they fit, by several workers.
    if (!(why = out_.Exec(kIndexSettings)).empty()) return why;
    if (!out_.SchemaExists(why)) {
      if (!why.empty()) return why;
      if (!(why = out_.Exec("CREATE SCHEMA " + out_.schemaSql())).empty())
        return "cannot make schema " + out_.schema() + ": " + why;
    }
  }
  const std::string want = CutName(table);
  if (want != table) notes.push_back("the name " + table + " is longer than 63 bytes: the table is named " + want);
  const std::string prefix = out_.schemaSql().empty() ? "" : out_.schemaSql() + ".";
  if (live && out_.Exists(want, why)) {
    switch (out_.existing()) {
      case PgOutput::Existing::Refuse:
        refused_ = true;
        return "a table " + want + " is in schema " + out_.schema() + " already" + out_.refusalHint();
      case PgOutput::Existing::Replace:
        if (!(why = out_.Exec("DROP TABLE " + prefix + QuoteIdentifier(want))).empty())
          return "cannot replace table " + want + ": " + why;
        break;
      // No rows are added to the old table here: FreeName below finds want in use and picks a name
      // such as want_2.
      case PgOutput::Existing::Append: break;
    }
  }
  if (!why.empty()) return why;
  if (!live && out_.existing() == PgOutput::Existing::Replace)
    if (!(why = out_.Exec("DROP TABLE IF EXISTS " + prefix + QuoteIdentifier(want))).empty()) return why;
  name_ = out_.FreeName(want, why);
  if (!why.empty()) return why;
  if (name_ != want) notes.push_back("a table " + want + " is there already: the table is named " + name_);
  nameSql_ = prefix + QuoteIdentifier(name_);

  // Column names the server keeps whole: cut to 63 bytes, then made unique again.
  std::vector<std::string> used;
  for (PgColumn& c : columns) {
    std::string n = CutName(c.name);
    // Two names alike in their first 63 bytes would clash after the cut. The first keeps its 63
    // bytes; the second is cut to 61 and given _2.
    for (int k = 2; std::find(used.begin(), used.end(), n) != used.end(); ++k) {
      const std::string suffix = "_" + std::to_string(k);
      n = CutName(c.name, kPgNameMax - suffix.size()) + suffix;
    }
    if (n != c.name) notes.push_back("the column name " + c.name + " is longer than 63 bytes: it is named " + n);
    used.push_back(n);
    c.name = n;
  }
  std::string create = "CREATE TABLE " + nameSql_ + " (";
  std::string list;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", " : "") + QuoteIdentifier(columns[i].name) + " " + PgTypeName(columns[i]);
    // Only remembered here: AddPrimaryKey builds the key once the rows are in, with one sort
    // instead of an index insert for each row.
    if (columns[i].primaryKey) primaryKey_ = QuoteIdentifier(columns[i].name);
    list += (i ? ", " : "") + QuoteIdentifier(columns[i].name);
  }
  create += ")";
  if (!(why = out_.Exec(create)).empty()) return "cannot make table " + name_ + ": " + why;
  // FREEZE: the rows of a table made in this transaction are written final
  // at once, not visited again by the server's later upkeep.
  // A connection's rows come in COPY's binary format, a script's in its text.
  const std::string copy =
      "COPY " + nameSql_ + " (" + list + ") FROM STDIN WITH (" + (live ? "FORMAT binary, " : "") + "FREEZE)";
  if (!live) {
    const std::string line = copy + ";\n";
    if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size()) return std::strerror(errno);
    return {};
  }
  Result r(PQexec(out_.conn(), copy.c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COPY_IN) return "cannot copy into table " + name_ + ": " + out_.Message(r.get());
  copying_ = true;
  return {};
}

// For a table that is there already; name serves only the messages. nameSql_ and primaryKey_ are
// not set, so AddPrimaryKey does nothing after this start, and the caller gives BeginCopy its
// whole COPY statement.
std::string PgTable::BeginTransaction(const std::string& name) {
  if (stream_ == nullptr) return "cannot make the copy stream: " + std::string(std::strerror(errno));
  name_ = name;
  if (std::string why = out_.Exec("BEGIN"); !why.empty()) return why;
  open_ = true;
  return {};
}

std::string PgTable::BeginCopy(const std::string& copySql) {
  Result r(PQexec(out_.conn(), copySql.c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COPY_IN) return "cannot copy into table " + name_ + ": " + out_.Message(r.get());
  copying_ = true;
  return {};
}

std::string PgTable::EndRows() {
  // On a connection the flush's result is not used: the stream is unbuffered, and a failed write
  // has left its reason in streamError_.
  if (std::fflush(stream_) != 0 && out_.script()) return std::strerror(errno);
  if (out_.script()) {
    if (std::fputs("\\.\n", stream_) < 0) return std::strerror(errno);
    return {};
  }
  if (!copying_) return "no copy under way";
  copying_ = false;
  if (!streamError_.empty() && streamError_ != "cancelled") {
    // The connection failed under the copy: its last result says why.
    std::string why = streamError_;
    PQputCopyEnd(out_.conn(), "the copy failed");
    while (PGresult* r = PQgetResult(out_.conn())) {
      if (PQresultStatus(r) == PGRES_FATAL_ERROR) why = out_.Message(r);
      PQclear(r);
      if (PQstatus(out_.conn()) == CONNECTION_BAD) break;
    }
    // The notice that ended the connection may have come after the failed write.
    return PQstatus(out_.conn()) == CONNECTION_BAD ? out_.ConnectionError() : why;
  }
  // With an error text the server fails the copy on purpose, so a cancelled run gets a non-empty
  // reason from the loop below. Without one, the results tell whether the rows were accepted,
  // which the server may refuse as late as this.
  if (PQputCopyEnd(out_.conn(), out_.Cancelled() ? "cancelled" : nullptr) != 1) return out_.ConnectionError();
  std::string why;
  while (PGresult* r = PQgetResult(out_.conn())) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK && why.empty()) why = out_.Message(r);
    PQclear(r);
  }
  return why;
}

std::string PgTable::AddPrimaryKey() {
  if (primaryKey_.empty()) return {};
  if (std::string why = out_.Exec("ALTER TABLE " + nameSql_ + " ADD PRIMARY KEY (" + primaryKey_ + ")"); !why.empty())
    return "cannot make the primary key of table " + name_ + ": " + why;
  return {};
}

// A unique index that the rows break is not a failure: a plain index takes its place and note says
// so. A script makes the same choice when it is loaded, so note stays empty there. A column paired
// with true is indexed as lower(column), which makes the index ignore case.
std::string PgTable::AddIndex(const std::string& keyName, const std::vector<std::pair<std::string, bool>>& columns,
                              bool unique, std::string& note) {
  note.clear();
  std::string why;
  const std::string index = out_.FreeName(name_ + "_" + keyName, why);
  if (!why.empty()) return why;
  std::string list;
  for (const auto& [column, lower] : columns) {
    const std::string c = QuoteIdentifier(column);
    list += (list.empty() ? "" : ", ") + (lower ? "lower(" + c + ")" : c);
  }
  const std::string on = " ON " + nameSql_ + " (" + list + ")";
  const std::string plain = "CREATE INDEX " + QuoteIdentifier(index) + on;
  const std::string uniqueSql = "CREATE UNIQUE INDEX " + QuoteIdentifier(index) + on;
  if (!unique) {
    if (!(why = out_.Exec(plain)).empty()) return "cannot make index " + index + ": " + why;
    return {};
  }
  if (out_.script()) {
    // The script finds out when it is loaded: a unique index the rows break
    // becomes a plain one there too.
    const std::string message = "index " + index + " is not unique, as the rows hold duplicates";
    // A PL/pgSQL block with an EXCEPTION clause undoes only its own failed statement, so the
    // surrounding transaction can go on, as the savepoint allows on a connection.
    std::string body = "BEGIN " + uniqueSql + "; EXCEPTION WHEN unique_violation THEN RAISE NOTICE '%', " +
                       QuoteLiteral(message) + "; " + plain + "; END";
    const std::string tag = DollarTag(body);
    return out_.Exec("DO " + tag + " " + body + " " + tag);
  }
  // Inside a savepoint: a failed statement would abort the whole transaction.
  if (!(why = out_.Exec("SAVEPOINT vsk_unique")).empty()) return why;
  why = out_.Exec(uniqueSql);
  if (why.empty()) return out_.Exec("RELEASE SAVEPOINT vsk_unique");
  if (out_.lastState() != "23505") return "cannot make index " + index + ": " + why;
  // This must come before the query for duplicates, as an aborted transaction refuses ordinary
  // statements. The savepoint itself survives the rollback and is released at the end.
  if (!(why = out_.Exec("ROLLBACK TO SAVEPOINT vsk_unique")).empty()) return why;
  note = "index " + index + " is not unique, as the rows hold duplicates (records " + out_.Duplicates(nameSql_, list) +
         ")";
  if (!(why = out_.Exec(plain)).empty()) return "cannot make index " + index + ": " + why;
  return out_.Exec("RELEASE SAVEPOINT vsk_unique");
}

std::string PgTable::Commit() {
  if (out_.script()) return {};
  if (!open_) return "no transaction";
  Result r(PQexec(out_.conn(), "COMMIT"), &PQclear);
  // Cleared before the outcome is read: the transaction is over either way, and the destructor
  // must not send a ROLLBACK for it.
  open_ = false;
  // A transaction that failed on the way answers COMMIT with ROLLBACK.
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return "cannot commit table " + name_ + ": " + out_.Message(r.get());
  if (std::string(PQcmdStatus(r.get())) != "COMMIT") return "table " + name_ + " was rolled back by the server";
  return {};
}

// ---- rows

CopyRowWriter::CopyRowWriter(Out& out, CodePage cp, std::vector<PgColumn> columns, std::size_t valueBound,
                             PgNotes& notes, bool binary)
    : out_(&out), utf8_(&Utf8TableOf(cp)), columns_(std::move(columns)), notes_(&notes), binary_(binary) {
  // Each value's separator or length word, the row's field count and line end.
  rowBound_ = valueBound + 6 * columns_.size() + 8;
}

void CopyRowWriter::Start() {
  // The signature takes 11 bytes, then come a flags word and the length of a header extension,
  // both 0 and four bytes long: 11 + 4 + 4 = 19. The size is given because the literal holds NULs.
  if (binary_) out_->Append(std::string_view("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19));
}

void CopyRowWriter::Finish() {
  // A field count of -1 ends the binary data; it stands where the next row's count would.
  if (binary_) out_->Append(std::string_view("\377\377", 2));
}

void CopyRowWriter::Put16(int v) {
  *p_++ = static_cast<char>((v >> 8) & 0xFF);
  *p_++ = static_cast<char>(v & 0xFF);
}
// Highest byte first, whatever the machine's own order: 0x01020304 goes out as 01 02 03 04. The
// room was reserved by BeginRow.
void CopyRowWriter::Put32(std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) *p_++ = static_cast<char>((v >> shift) & 0xFF);
}
void CopyRowWriter::Put64(std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) *p_++ = static_cast<char>((v >> shift) & 0xFF);
}

void CopyRowWriter::BeginRow(std::size_t extraBytes) {
  // p_ points into the buffer of out_, which another Reserve may move, so nothing else may write
  // to out_ before EndRow. Until the Commit there the row does not count, and one broken off
  // leaves nothing behind. A valueBound of 300 with 10 columns reserves 300 + 60 + 8 = 368 bytes,
  // plus extraBytes.
  p_ = out_->Reserve(rowBound_ + extraBytes);
  column_ = 0;
  if (binary_) Put16(static_cast<int>(columns_.size()));
}

void CopyRowWriter::EndRow() {
  if (!binary_) *p_++ = '\n';
  out_->Commit(p_);
  out_->MaybeFlush();
}

// Comes before each value. Until this call column_ is the index of the value to be written,
// afterwards it is one past it; that is why the type is read before Next, and why DropNuls looks
// at column_ - 1.
void CopyRowWriter::Next() {
  if (column_ && !binary_) *p_++ = '\t';
  ++column_;
}

void CopyRowWriter::Null() {
  Next();
  if (binary_) {
    Put32(0xFFFFFFFFu);
    return;
  }
  *p_++ = '\\';
  *p_++ = 'N';
}

void CopyRowWriter::OutOfRange(long long v) {
  const PgColumn& c = columns_[column_];
  const bool date = c.type == PgColumn::Type::Date;
  Null();
  notes_->Add(record_, date ? "dates out of range written as NULL" : "times out of range written as NULL",
              "record " + std::to_string(record_) + " field " + c.name + ": " + std::to_string(v) + " is no valid " +
                  (date ? "date" : "time") + "; it was written as NULL");
}

void CopyRowWriter::Integer(long long v) {
  using T = PgColumn::Type;
  const T type = TypeNow();
  // A date or time outside the range the run time knows.
  if (type == T::Date || type == T::Time) return OutOfRange(v);
  if (!binary_) {
    Next();
    p_ = std::to_chars(p_, p_ + 24, v).ptr;
    return;
  }
  Next();
  // The length word must be the width the server expects for the column's type, or it refuses the
  // row.
  switch (type) {
    case T::Smallint: Put32(2); Put16(static_cast<int>(v)); break;
    case T::Boolean: Put32(1); *p_++ = v != 0 ? 1 : 0; break;
    default: Put32(4); Put32(static_cast<std::uint32_t>(v)); break;
  }
}

void CopyRowWriter::Real(double v) {
  Next();
  if (binary_) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(8);
    Put64(bits);
    return;
  }
  auto literal = [this](std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  };
  if (std::isnan(v)) return literal("NaN");
  if (std::isinf(v)) return literal(v < 0 ? "-Infinity" : "Infinity");
  p_ += WritePlainReal(p_, v);
}

// In binary, -12345.678 with dec 3 splits into 12345 and 678. The one leading digit makes the
// group 1, then comes 2345, and the fraction is filled on the right to 6780. The weight is (5 + 3)
// / 4 - 1 = 1, so the value reads 1 * 10000 + 2345 + 6780 / 10000. The length is 8 + 2 * 3 = 14
// bytes, the sign 0x4000 and the scale 3.
void CopyRowWriter::Decimal(std::string_view bytes, int sig, int dec) {
  Next();
  if (!binary_) {
    p_ += WriteDecimalText(p_, bytes, sig, dec);
    return;
  }
  // The server's numeric: base-10000 digits from the first non-zero group,
  // the weight of the first, the sign and the scale.
  char text[kDecimalTextMax];
  const std::size_t n = WriteDecimalText(text, bytes, sig, dec);
  std::string_view t(text, n);
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  const std::size_t point = t.find('.');
  std::string_view whole = t.substr(0, point), fraction = point == std::string_view::npos ? "" : t.substr(point + 1);
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  std::uint16_t groups[2 * 255 / 4 + 4];
  std::size_t count = 0;
  const std::size_t lead = whole.size() % 4;
  int weight = static_cast<int>((whole.size() + 3) / 4) - 1;
  auto group = [](std::string_view d) {
    int g = 0;
    for (std::size_t i = 0; i < 4; ++i) g = g * 10 + (i < d.size() ? d[i] - '0' : 0);
    return static_cast<std::uint16_t>(g);
  };
  std::size_t at = 0;
  if (lead != 0) {
    int g = 0;
    for (std::size_t i = 0; i < lead; ++i) g = g * 10 + (whole[i] - '0');
    groups[count++] = static_cast<std::uint16_t>(g);
    at = lead;
  }
  for (; at < whole.size(); at += 4) groups[count++] = group(whole.substr(at, 4));
  for (std::size_t f = 0; f < fraction.size(); f += 4) groups[count++] = group(fraction.substr(f, 4));
  // Leading zero groups move the weight; trailing ones are left out.
  std::size_t first = 0;
  while (first < count && groups[first] == 0) ++first, --weight;
  while (count > first && groups[count - 1] == 0) --count;
  // For 0.00001234 the whole part is empty and the weight starts at -1; the groups are 0 and 1234,
  // and leaving out the first makes the weight -2.
  const std::size_t digits = count - first;
  // Zero is sent without digits, with weight 0 and, below, without a sign, so that a negative zero
  // becomes a plain 0.
  if (digits == 0) weight = 0;
  Put32(static_cast<std::uint32_t>(8 + 2 * digits));
  Put16(static_cast<int>(digits));
  Put16(weight);
  Put16(negative && digits != 0 ? 0x4000 : 0);
  Put16(std::max(dec, 0));
  for (std::size_t i = first; i < count; ++i) Put16(groups[i]);
}

void CopyRowWriter::DropNuls(std::size_t nuls) {
  const std::string field = column_ - 1 < columns_.size() ? columns_[column_ - 1].name : std::string("?");
  notes_->Add(record_, "NUL bytes dropped from texts",
              "record " + std::to_string(record_) + " field " + field + ": " +
                  (nuls == 1 ? std::string("a NUL byte") : std::to_string(nuls) + " NUL bytes") +
                  " dropped, as a text cannot hold one");
}

namespace {

// Days from 2000-01-01 of a proleptic Gregorian date (the server's date).
std::int64_t DaysFrom2000(int y, int m, int d) {
  // Years are counted from March, so that a leap day falls at the end: January and February belong
  // to the year before. For 2000-01-01, y is 1999, era 4, yoe 399, doy 306 and doe 146037, and 4 *
  // 146097 + 146037 - 730425 = 0. 2000-03-01 gives 60.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 days from 0000-03-01 to 1970-01-01, and 10957 more to 2000-01-01.
  return static_cast<std::int64_t>(era) * 146097 + doe - 730425;
}

// Stops at the end of the text, so a part that is not there counts as 0, as the hundredths of
// "12:34:56" do. The characters read must be digits.
int Digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n && i < s.size(); ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

void CopyRowWriter::Text(std::string_view bytes) {
  using T = PgColumn::Type;
  const T type = TypeNow();
  if (bytes.empty() && (type == T::Date || type == T::Time)) return Null();
  if (binary_ && type == T::Date) {
    // YYYY-MM-DD, as the export writes a date.
    Next();
    Put32(4);
    Put32(static_cast<std::uint32_t>(DaysFrom2000(Digits(bytes, 0, 4), Digits(bytes, 5, 2), Digits(bytes, 8, 2))));
    return;
  }
  if (binary_ && type == T::Time) {
    // HH:MM:SS.cc: microseconds since midnight.
    Next();
    // 12:34:56.78 gives 45296 seconds, 4529678 hundredths and then 45296780000 microseconds, more
    // than 32 bits hold.
    const std::int64_t cs = ((Digits(bytes, 0, 2) * 60 + Digits(bytes, 3, 2)) * 60 + Digits(bytes, 6, 2)) * 100LL +
                            Digits(bytes, 9, 2);
    Put32(8);
    Put64(static_cast<std::uint64_t>(cs * 10000));
    return;
  }
  Next();
  std::size_t nuls = 0;
  const Utf8Table& t = *utf8_;
  // The length in bytes is known only after the conversion, as one byte of the code page can
  // become several in UTF-8. In binary, four bytes are left free here and filled in at the end.
  char* lengthAt = p_;
  if (binary_) p_ += 4;
  char* start = p_;
  for (unsigned char b : bytes) {
    if (b == 0) {
      ++nuls;
      continue;
    }
    if (!binary_) {
      // These four have a meaning of their own in COPY's text format. Doubling the backslash also
      // keeps a text of \N from being read as NULL.
      switch (b) {
        case '\\': *p_++ = '\\'; *p_++ = '\\'; continue;
        case '\t': *p_++ = '\\'; *p_++ = 't'; continue;
        case '\n': *p_++ = '\\'; *p_++ = 'n'; continue;
        case '\r': *p_++ = '\\'; *p_++ = 'r'; continue;
        default: break;
      }
    }
    if (t.same[b]) {
      *p_++ = static_cast<char>(b);
    } else {
      std::memcpy(p_, t.bytes[b], t.length[b]);
      p_ += t.length[b];
    }
  }
  if (binary_) {
    char* end = p_;
    p_ = lengthAt;
    Put32(static_cast<std::uint32_t>(end - start));
    p_ = end;
  }
  if (nuls != 0) DropNuls(nuls);
}

}  // namespace vsk
