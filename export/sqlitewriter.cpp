#include "export/sqlitewriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "export/outputchecks.h"
#include "export/rowwriter.h"
#include "runtime/tempfiles.h"
#include "format/paths.h"
#include "format/values.h"
#include "runtime/fixedtext.h"

namespace vsk {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// SQLite's message, with the system's reason when a read or write failed
// ("disk I/O error: File too large").
std::string SqliteReason(sqlite3* db, const char* message) {
  std::string why = message;
  const int code = sqlite3_errcode(db) & 0xFF;
  const bool io = code == SQLITE_IOERR || code == SQLITE_FULL || why.find("I/O error") != std::string::npos;
  if (io && sqlite3_system_errno(db) != 0) why += std::string(": ") + std::strerror(sqlite3_system_errno(db));
  return why;
}

std::string SqlError(sqlite3* db, const std::string& what) { return what + ": " + SqliteReason(db, sqlite3_errmsg(db)); }

bool Exec(sqlite3* db, const std::string& sql, std::string& why) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  why = SqliteReason(db, msg ? msg : sqlite3_errmsg(db));
  sqlite3_free(msg);
  return false;
}

}  // namespace

SqlType DecimalSqlType(int sig, int dec) {
  if (dec == 0 && sig <= 18) return SqlType::Integer;
  if (sig + dec <= 15) return SqlType::Real;
  return SqlType::Text;
}

const char* SqlTypeName(SqlType t) {
  switch (t) {
    case SqlType::Integer: return "INTEGER";
    case SqlType::Real: return "REAL";
    default: return "TEXT";
  }
}

std::size_t DecimalValue(char* text, std::string_view bytes, int sig, int dec, SqlValue& x) {
  const std::size_t n = WriteDecimalText(text, bytes, sig, dec);
  switch (DecimalSqlType(sig, dec)) {
    case SqlType::Integer: {
      long long v = 0;
      std::from_chars(text, text + n, v);
      x.kind = SqlValue::Int;
      x.i = v;
      break;
    }
    case SqlType::Real: {
      // At most 15 digits: the digits as an integer, exact in a double, over a
      // power of ten, also exact: one correctly rounded division gives the
      // double nearest the decimal.
      long long digits = 0;
      bool negative = false;
      for (std::size_t k = 0; k < n; ++k) {
        const char c = text[k];
        if (c == '-') negative = true;
        if (c >= '0' && c <= '9') digits = digits * 10 + (c - '0');
      }
      static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      const double v = static_cast<double>(digits) / kTens[std::clamp(dec, 0, 15)];
      x.kind = SqlValue::Real;
      x.d = negative ? -v : v;
      break;
    }
    default: x.kind = SqlValue::Text;
  }
  return n;
}

std::size_t TextToUtf8(char* out, std::string_view bytes, const Utf8Table& table) {
  char* p = out;
  for (unsigned char b : bytes) {
    std::memcpy(p, table.bytes[b], table.length[b]);
    p += table.length[b];
  }
  return static_cast<std::size_t>(p - out);
}

SqliteOutput::~SqliteOutput() { Abandon(); }

std::string SqliteOutput::Open(const std::string& path, Existing existing) {
  path_ = path;
  const bool exists = Exists(path);
  if (exists && existing == Existing::Refuse) return path + " exists (--append adds tables to it, --replace replaces it)";
  if (exists && !IsSqliteDatabase(path))
    return path + " is not an SQLite database; only a database is " +
           (existing == Existing::Append ? "added to" : "replaced");
  if (exists && existing == Existing::Append) return OpenInPlace();
  if (exists && (Exists(path + "-wal") || Exists(path + "-journal")))
    return path + " is in use or was left unfinished (" + (Exists(path + "-wal") ? path + "-wal" : path + "-journal") +
           " lies beside it)";
  // Beside the database, in the folder the operating system sees in its path;
  // held open (and so locked) until it is renamed or removed.
  tempFd_ = CreateTemporary(path, temp_);
  if (tempFd_ < 0) {
    const std::size_t slash = path.rfind('/');
    const std::string why =
        Errno("cannot create a file in " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1)));
    temp_.clear();
    return why;
  }
  std::string why;
  // One connection on one thread: no mutexes needed.
  if (sqlite3_open_v2(temp_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return SqlError(db_, "cannot open " + temp_);
  // No write-ahead log and no journal file beside the database: the file is
  // new, no one else has it, and it takes the database's place only when whole.
  // A new database takes large pages (fewer to split while rows arrive in
  // order).
  Exec(db_, "PRAGMA page_size=16384", why);
  if (!Exec(db_, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;", why))
    return path + ": " + why;
  return ReadNames();
}

std::string SqliteOutput::OpenInPlace() {
  // Another program may read and write the database meanwhile: its own
  // journal mode, syncing and SQLite's normal locking, which the tables wait
  // for a bounded time (busy_timeout) and then give up on.
  appending_ = true;
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return SqlError(db_, "cannot open " + path_);
  sqlite3_busy_timeout(db_, busyMs_);
  SqliteStmt st = PrepareStatement(db_, "PRAGMA synchronous");
  int level = 0;
  if (st && sqlite3_step(st.get()) == SQLITE_ROW)
    level = sqlite3_column_int(st.get(), 0);
  st.reset();
  std::string why;
  if (level < 1 && !Exec(db_, "PRAGMA synchronous=NORMAL", why)) return path_ + ": " + why;
  return ReadNames();
}

// The names the database's tables and indexes have, and the connection's
// sorting: an index's sort spills to temporary files in small runs, which
// helper threads sort side by side (SQLite sorts on threads only when it
// spills): faster than one sort in memory, and in less memory.
std::string SqliteOutput::ReadNames() {
  std::string why;
  if (!Exec(db_, "PRAGMA temp_store=FILE; PRAGMA cache_size=-8192; PRAGMA threads=" + std::to_string(sortThreads_) + ";",
            why))
    return path_ + ": " + why;
  SqliteStmt st = PrepareStatement(db_, "SELECT name FROM sqlite_master");
  if (!st)
    return SqlError(db_, path_ + " cannot be read");
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
    taken_.push_back(Lower(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))));
  st.reset();
  if (rc != SQLITE_DONE) return SqlError(db_, path_ + " cannot be read");
  return {};
}

bool SqliteOutput::CountRowAndFail() {
  ++rowsInserted_;
  if (rowsInserted_ == killAtRow_) ::kill(::getpid(), SIGKILL);
  return rowsInserted_ == failAtRow_;
}

void SqliteOutput::StopOn(const std::atomic<bool>* cancel) {
  cancel_ = cancel;
  if (db_ == nullptr) return;
  // Asked every thousand steps of a statement: a nonzero answer interrupts it.
  auto asked = [](void* self) -> int { return static_cast<SqliteOutput*>(self)->Cancelled() ? 1 : 0; };
  sqlite3_progress_handler(db_, cancel ? 1000 : 0, cancel ? +asked : nullptr, this);
}

std::string SqliteOutput::FreeName(const std::string& want) {
  std::string name = want;
  for (int n = 2; std::find(taken_.begin(), taken_.end(), Lower(name)) != taken_.end(); ++n)
    name = want + "_" + std::to_string(n);
  taken_.push_back(Lower(name));
  return name;
}

std::string SqliteOutput::Finish() {
  if (db_ == nullptr) return "the database was not opened";
  if (sqlite3_close(db_) != SQLITE_OK) return SqlError(db_, "cannot close " + (appending_ ? path_ : temp_));
  db_ = nullptr;
  if (appending_) return {};  // each table was committed in place
  if (::fsync(tempFd_) != 0) return Errno("cannot write " + temp_);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return Errno("cannot rename " + temp_ + " to " + path_);
  ForgetTemporary(temp_);
  temp_.clear();
  ::close(tempFd_);
  tempFd_ = -1;
  return {};
}

void SqliteOutput::Abandon() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetTemporary(temp_);
  }
  temp_.clear();
  if (tempFd_ >= 0) ::close(tempFd_);
  tempFd_ = -1;
}

std::string SqliteOutput::BeginTable() {
  std::string why;
  // The write lock at once: a busy database is waited for here, and no
  // other writer can come between a table's reads and its writes.
  if (Exec(db_, "BEGIN IMMEDIATE", why)) return {};
  if (sqlite3_errcode(db_) != SQLITE_BUSY) return why;
  return "another connection holds the database's lock (waited " +
         (busyMs_ % 1000 == 0 ? std::to_string(busyMs_ / 1000) + " s)" : std::to_string(busyMs_) + " ms)");
}

std::string SqliteOutput::Close() {
  if (db_ == nullptr) return "the database was not opened";
  if (sqlite3_close(db_) != SQLITE_OK) return SqlError(db_, "cannot close " + temp_);
  db_ = nullptr;
  return {};
}

std::string SqliteOutput::CopyTables(const std::string& part, bool& clashed) {
  clashed = false;
  std::string why;
  // Attached under a name of its own; its path goes in as a bound value.
  SqliteStmt attach = PrepareStatement(db_, "ATTACH DATABASE ? AS vsk_part");
  if (!attach) return SqlError(db_, "cannot read " + part);
  sqlite3_bind_text(attach.get(), 1, part.c_str(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(attach.get()) != SQLITE_DONE) return SqlError(db_, "cannot read " + part);
  attach.reset();
  struct Made {
    std::string type, name, table, sql;
  };
  std::vector<Made> made;
  if (SqliteStmt st = PrepareStatement(
          db_, "SELECT type, name, tbl_name, sql FROM vsk_part.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid")) {
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), c))); };
      made.push_back({text(0), text(1), text(2), text(3)});
    }
  } else {
    why = SqlError(db_, "cannot read " + part);
  }
  for (const Made& m : made)
    if (std::find(taken_.begin(), taken_.end(), Lower(m.name)) != taken_.end()) clashed = true;
  // Into a new database that holds nothing yet, the pages come over as they
  // are (SQLite's backup), whole tables and indexes at once.
  if (why.empty() && !clashed && !appending_ && taken_.empty() && !made.empty() &&
      !(failAtCopy_ > 0 && copies_ + 1 == failAtCopy_)) {
    std::string detached;
    Exec(db_, "DETACH DATABASE vsk_part", detached);
    sqlite3* from = nullptr;
    bool copied = false;
    if (sqlite3_open_v2(part.c_str(), &from, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
      if (sqlite3_backup* b = sqlite3_backup_init(db_, "main", from, "main")) {
        copied = sqlite3_backup_step(b, -1) == SQLITE_DONE;
        copied = sqlite3_backup_finish(b) == SQLITE_OK && copied;
      }
    }
    if (!copied) why = SqlError(db_, "cannot copy " + part);
    sqlite3_close(from);
    if (!copied) return why;
    ++copies_;
    for (const Made& m : made) taken_.push_back(Lower(m.name));
    return {};
  }
  for (std::size_t t = 0; why.empty() && !clashed && t < made.size(); ++t) {
    if (made[t].type != "table") continue;
    const std::string& table = made[t].name;
    if (!(why = BeginTable()).empty()) break;
    // The table and its indexes, empty, then their rows and entries at once.
    bool done = true;
    for (const Made& m : made)
      if (m.table == table && !Exec(db_, m.sql, why)) done = false;
    if (done && failAtCopy_ > 0 && ++copies_ == failAtCopy_) {
      why = std::strerror(ENOSPC);
      done = false;
    }
    if (done)
      done = Exec(db_, "INSERT INTO main." + QuoteIdentifier(table) + " SELECT * FROM vsk_part." + QuoteIdentifier(table),
                  why);
    if (!done || !Exec(db_, "COMMIT", why)) {
      why = "cannot write table " + table + ": " + why;
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      break;
    }
    for (const Made& m : made)
      if (m.table == table) taken_.push_back(Lower(m.name));
    // The pages written go to the disk from now on, not all at the end.
    if (tempFd_ >= 0) ::sync_file_range(tempFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  std::string detached;
  if (!Exec(db_, "DETACH DATABASE vsk_part", detached) && why.empty()) why = "cannot close " + part + ": " + detached;
  return why;
}

SqliteTable::SqliteTable(SqliteOutput& out, CodePage cp) : out_(out), utf8Table_(Utf8TableOf(cp)) {}

SqliteTable::~SqliteTable() {
  insert_.reset();
  single_.reset();
  if (open_ && out_.db() != nullptr) sqlite3_exec(out_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTable::Fail(const std::string& what) {
  if (reason_.empty()) reason_ = what;
}

std::string SqliteTable::Begin(const std::string& table, const std::vector<Column>& columns) {
  sqlite3* db = out_.db();
  table_ = table;
  std::string why = out_.BeginTable();
  if (!why.empty()) return why;
  open_ = true;
  std::string create = "CREATE TABLE " + QuoteIdentifier(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", " : "") + QuoteIdentifier(columns[i].name) + " " + SqlTypeName(columns[i].type);
    if (columns[i].primaryKey) create += " PRIMARY KEY";
  }
  create += ")";
  if (!Exec(db, create, why)) return "cannot create table " + table + ": " + why;
  columns_ = columns.size();
  // Rows go in several to a statement: fewer steps for the same rows.
  perInsert_ = static_cast<int>(std::clamp<std::size_t>(kParametersMax / std::max<std::size_t>(columns_, 1), 1, 64));
  if (!(insert_ = Prepare(perInsert_))) return SqlError(db, "cannot insert into " + table);
  if (!(single_ = Prepare(1))) return SqlError(db, "cannot insert into " + table);
  texts_.assign(columns_ * static_cast<std::size_t>(perInsert_), std::string());
  views_.assign(texts_.size(), std::string_view());
  values_.assign(texts_.size(), Value{});
  return {};
}

void SqliteTable::HoldRows(std::size_t columns) {
  columns_ = columns;
  perInsert_ = 1;
  held_ = true;
  texts_.assign(columns_, std::string());
  views_.assign(columns_, std::string_view());
  values_.assign(columns_, Value{});
}

void SqliteTable::BindRow(sqlite3_stmt* st, int firstParameter) const {
  for (std::size_t c = 0; c < columns_; ++c) Bind(st, firstParameter + static_cast<int>(c), c);
}

bool SqliteTable::SameRow(sqlite3_stmt* st, int firstColumn) const {
  for (std::size_t c = 0; c < columns_; ++c) {
    const int col = firstColumn + static_cast<int>(c);
    const Value& v = values_[c];
    const int type = sqlite3_column_type(st, col);
    switch (v.kind) {
      case Value::Int:
        if (type != SQLITE_INTEGER || sqlite3_column_int64(st, col) != v.i) return false;
        break;
      case Value::Real:
        if (type != SQLITE_FLOAT || sqlite3_column_double(st, col) != v.d) return false;
        break;
      case Value::Text: {
        if (type != SQLITE_TEXT) return false;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const std::string_view mine = views_[c];
        if (static_cast<std::size_t>(sqlite3_column_bytes(st, col)) != mine.size() ||
            std::memcmp(text, mine.data(), mine.size()) != 0)
          return false;
        break;
      }
      default:
        if (type != SQLITE_NULL) return false;
    }
  }
  return true;
}

SqliteStmt SqliteTable::Prepare(int rows) {
  std::string row = "(";
  for (std::size_t i = 0; i < columns_; ++i) row += i ? ", ?" : "?";
  row += ")";
  std::string insert = "INSERT INTO " + QuoteIdentifier(table_) + " VALUES ";
  for (int r = 0; r < rows; ++r) insert += (r ? ", " : "") + row;
  return PrepareStatement(out_.db(), insert);
}

SqliteTable::Value& SqliteTable::Next() {
  return values_[static_cast<std::size_t>(rows_) * columns_ + static_cast<std::size_t>(param_++)];
}

void SqliteTable::Integer(long long v) {
  Value& x = Next();
  x.kind = Value::Int;
  x.i = v;
}

void SqliteTable::Null() { Next().kind = Value::Null; }

void SqliteTable::Real(double v) {
  // SQLite stores an infinity as a REAL; it has no NaN, for which NULL stands.
  Value& x = Next();
  x.kind = std::isnan(v) ? Value::Null : Value::Real;
  x.d = v;
}

void SqliteTable::Decimal(std::string_view bytes, int sig, int dec) {
  const std::size_t at = static_cast<std::size_t>(rows_) * columns_ + static_cast<std::size_t>(param_);
  std::string& t = texts_[at];
  t.resize(kDecimalTextMax);
  t.resize(DecimalValue(t.data(), bytes, sig, dec, Next()));
  views_[at] = t;
}

void SqliteTable::Text(std::string_view bytes) {
  const std::size_t at = static_cast<std::size_t>(rows_) * columns_ + static_cast<std::size_t>(param_);
  std::string& t = texts_[at];
  t.resize(bytes.size() * 4);
  t.resize(TextToUtf8(t.data(), bytes, utf8Table_));
  views_[at] = t;
  Next().kind = Value::Text;
}

void SqliteTable::Utf8Text(std::string_view utf8) {
  const std::size_t at = static_cast<std::size_t>(rows_) * columns_ + static_cast<std::size_t>(param_);
  views_[at] = utf8;
  Next().kind = Value::Text;
}

void SqliteTable::KeepTexts() {
  for (std::size_t at = 0; at < static_cast<std::size_t>(rows_) * columns_; ++at) {
    if (values_[at].kind != Value::Text || views_[at].data() == texts_[at].data()) continue;
    texts_[at].assign(views_[at].data(), views_[at].size());
    views_[at] = texts_[at];
  }
}

bool SqliteTable::CountRow() {
  if (!out_.CountRowAndFail()) return true;
  Fail("cannot write " + out_.temporaryPath() + ": " + std::strerror(ENOSPC));
  return false;
}

void SqliteTable::EndRow() {
  param_ = 0;
  if (!ok() || !CountRow()) return;
  if (held_) return;  // the caller binds the row
  if (++rows_ == perInsert_) FlushRows();
}

bool SqliteTable::StepWhole() {
  for (int r = 0; r < perInsert_; ++r)
    if (!ok() || !CountRow()) return false;
  if (sqlite3_step(insert_.get()) != SQLITE_DONE) Fail(SqlError(out_.db(), "cannot insert into " + table_));
  sqlite3_reset(insert_.get());
  return ok();
}

// Binds the value kept at place at to parameter p of st.
void SqliteTable::Bind(sqlite3_stmt* st, int p, std::size_t at) const {
  const Value& v = values_[at];
  switch (v.kind) {
    case Value::Int: sqlite3_bind_int64(st, p, v.i); break;
    case Value::Real: sqlite3_bind_double(st, p, v.d); break;
    case Value::Text:
      sqlite3_bind_text(st, p, views_[at].data(), static_cast<int>(views_[at].size()), SQLITE_STATIC);
      break;
    default: sqlite3_bind_null(st, p);
  }
}

// Binds the values kept for rows first to first + count - 1 to st and steps it.
void SqliteTable::StepRows(sqlite3_stmt* st, int first, int count) {
  int p = 0;
  for (int r = first; r < first + count; ++r)
    for (std::size_t c = 0; c < columns_; ++c) Bind(st, ++p, static_cast<std::size_t>(r) * columns_ + c);
  if (sqlite3_step(st) != SQLITE_DONE) Fail(SqlError(out_.db(), "cannot insert into " + table_));
  sqlite3_reset(st);
}

// Inserts the rows kept: a whole statement of them, or the rest one by one.
void SqliteTable::FlushRows() {
  if (ok()) {
    if (rows_ == perInsert_) {
      StepRows(insert_.get(), 0, rows_);
    } else {
      for (int r = 0; r < rows_ && ok(); ++r) StepRows(single_.get(), r, 1);
    }
  }
  rows_ = 0;
}

std::string SqliteTable::AddIndex(const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& columns, bool unique,
                                  std::string& note) {
  note.clear();
  sqlite3* db = out_.db();
  std::string list, plain;
  for (const auto& [column, collation] : columns) {
    list += (list.empty() ? "" : ", ") + QuoteIdentifier(column);
    plain += (plain.empty() ? "" : ", ") + QuoteIdentifier(column);
    if (!collation.empty()) list += " COLLATE " + collation;
  }
  FlushRows();
  if (!ok()) return reason_;
  const std::string on = " ON " + QuoteIdentifier(table_) + " (" + list + ")";
  std::string why;
  if (unique) {
    if (Exec(db, "CREATE UNIQUE INDEX " + QuoteIdentifier(name) + on, why)) return {};
    if (sqlite3_errcode(db) != SQLITE_CONSTRAINT) return "cannot make index " + name + ": " + why;
    // Name a few records that share a value: the first three of each of the
    // first five values, and how many more share it (a million equal values
    // make a short note).
    const std::string sql = "SELECT group_concat(r, ', '), max(n) FROM (SELECT \"Record\" AS r, row_number() OVER w AS k, "
                            "count(*) OVER w AS n, " + plain + " FROM " + QuoteIdentifier(table_) +
                            " WINDOW w AS (PARTITION BY " + list + " ORDER BY \"Record\" ROWS BETWEEN UNBOUNDED "
                            "PRECEDING AND UNBOUNDED FOLLOWING)) WHERE n > 1 AND k <= 3 GROUP BY " + list +
                            " ORDER BY min(r) LIMIT 5";
    note = "index " + name + " is not unique, as the rows hold duplicates (records ";
    if (SqliteStmt st = PrepareStatement(db, sql)) {
      bool first = true;
      while (sqlite3_step(st.get()) == SQLITE_ROW) {
        note += (first ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        if (const long long n = sqlite3_column_int64(st.get(), 1); n > 3) note += " and " + std::to_string(n - 3) + " more";
        first = false;
      }
    }
    note += ")";
  }
  if (!Exec(db, "CREATE INDEX " + QuoteIdentifier(name) + on, why)) return "cannot make index " + name + ": " + why;
  return {};
}

void SqliteTable::EndRows() { FlushRows(); }

std::string SqliteTable::Commit() {
  FlushRows();
  if (!ok()) return reason_;
  insert_.reset();
  single_.reset();
  std::string why;
  if (!Exec(out_.db(), "COMMIT", why)) return "cannot write table " + table_ + ": " + why;
  open_ = false;
  return {};
}

}  // namespace vsk
