#include "export/sqlitewriter.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "export/rowwriter.h"
#include "format/paths.h"
#include "format/values.h"

namespace vsk {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Copies the file at from to the open descriptor fd.
std::string CopyInto(const std::string& from, int fd) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Errno("cannot read " + from);
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t got = ::read(in, buf.data(), buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string why = Errno("cannot read " + from);
      ::close(in);
      return why;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(fd, buf.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ::close(in);
        return Errno("cannot write");
      }
      done += put;
    }
  }
  ::close(in);
  return {};
}

std::string SqlError(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

bool Exec(sqlite3* db, const std::string& sql, std::string& why) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  why = msg ? msg : sqlite3_errmsg(db);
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

std::string QuoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

SqliteOutput::~SqliteOutput() { Abandon(); }

std::string SqliteOutput::Open(const std::string& path, Existing existing) {
  path_ = path;
  const bool exists = Exists(path);
  if (exists && existing == Existing::Refuse) return path + " exists (--append adds tables to it, --replace replaces it)";
  if (exists && (Exists(path + "-wal") || Exists(path + "-journal")))
    return path + " is in use or was left unfinished (" + (Exists(path + "-wal") ? path + "-wal" : path + "-journal") +
           " lies beside it)";
  std::string dir = DirectoryPart(path);
  temp_ = dir + "." + ShortName(path) + ".XXXXXX";
  std::vector<char> name(temp_.begin(), temp_.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    const std::string why = Errno("cannot create a file in " + (dir.empty() ? std::string(".") : dir));
    temp_.clear();
    return why;
  }
  temp_ = name.data();
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::string why;
  if (exists && existing == Existing::Append) why = CopyInto(path, fd);
  ::close(fd);
  if (!why.empty()) return why;
  if (sqlite3_open_v2(temp_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return SqlError(db_, "cannot open " + temp_);
  // No write-ahead log and no journal file beside the database: the file is
  // new and takes the database's place only when whole.
  if (!Exec(db_, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY;", why) ||
      !Exec(db_, "PRAGMA cache_size=-16384;", why))
    return path + ": " + why;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK)
    return SqlError(db_, path + " is not a database");
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    taken_.push_back(Lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return SqlError(db_, path + " is not a database");
  return {};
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
  if (sqlite3_close(db_) != SQLITE_OK) return SqlError(db_, "cannot close " + temp_);
  db_ = nullptr;
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const std::string why = Errno("cannot write " + temp_);
    if (fd >= 0) ::close(fd);
    return why;
  }
  ::close(fd);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return Errno("cannot rename " + temp_ + " to " + path_);
  temp_.clear();
  return {};
}

void SqliteOutput::Abandon() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

SqliteTable::SqliteTable(SqliteOutput& out, CodePage cp) : out_(out), cp_(cp) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::string u = BytesToUtf8(std::string_view(&c, 1), cp);
    utf8Len_[b] = static_cast<unsigned char>(std::min<std::size_t>(u.size(), 4));
    std::memcpy(utf8_[b], u.data(), utf8Len_[b]);
  }
}

SqliteTable::~SqliteTable() {
  if (insert_ != nullptr) sqlite3_finalize(insert_);
  if (open_ && out_.db() != nullptr) sqlite3_exec(out_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTable::Fail(const std::string& what) {
  if (reason_.empty()) reason_ = what;
}

std::string SqliteTable::Begin(const std::string& table, const std::vector<Column>& columns) {
  sqlite3* db = out_.db();
  table_ = table;
  std::string why;
  if (!Exec(db, "BEGIN", why)) return why;
  open_ = true;
  std::string create = "CREATE TABLE " + QuoteIdentifier(table) + " (";
  std::string insert = "INSERT INTO " + QuoteIdentifier(table) + " VALUES (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", " : "") + QuoteIdentifier(columns[i].name) + " " + SqlTypeName(columns[i].type);
    if (columns[i].primaryKey) create += " PRIMARY KEY";
    insert += i ? ", ?" : "?";
  }
  create += ")";
  insert += ")";
  if (!Exec(db, create, why)) return "cannot create table " + table + ": " + why;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
    return SqlError(db, "cannot insert into " + table);
  texts_.assign(columns.size(), std::string());
  return {};
}

void SqliteTable::Integer(long long v) { sqlite3_bind_int64(insert_, ++param_, v); }

void SqliteTable::Real(double v) {
  // SQLite has no infinity or NaN literal that reads back; NULL stands for them.
  if (std::isfinite(v))
    sqlite3_bind_double(insert_, ++param_, v);
  else
    sqlite3_bind_null(insert_, ++param_);
}

void SqliteTable::Decimal(std::string_view bytes, int sig, int dec) {
  std::string& t = texts_[static_cast<std::size_t>(param_)];
  t.resize(kDecimalTextMax);
  t.resize(WriteDecimalText(t.data(), bytes, sig, dec));
  switch (DecimalSqlType(sig, dec)) {
    case SqlType::Integer: {
      long long v = 0;
      std::from_chars(t.data(), t.data() + t.size(), v);
      sqlite3_bind_int64(insert_, ++param_, v);
      break;
    }
    case SqlType::Real: sqlite3_bind_double(insert_, ++param_, std::strtod(t.c_str(), nullptr)); break;
    default: sqlite3_bind_text(insert_, ++param_, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
  }
}

void SqliteTable::Text(std::string_view bytes) {
  std::string& t = texts_[static_cast<std::size_t>(param_)];
  t.resize(bytes.size() * 4);
  char* p = t.data();
  for (unsigned char b : bytes) {
    std::memcpy(p, utf8_[b], utf8Len_[b]);
    p += utf8Len_[b];
  }
  t.resize(static_cast<std::size_t>(p - t.data()));
  sqlite3_bind_text(insert_, ++param_, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}

void SqliteTable::EndRow() {
  if (!ok()) return;
  if (out_.CountRowAndFail()) {
    Fail("cannot write " + out_.temporaryPath() + ": " + std::strerror(ENOSPC));
  } else if (sqlite3_step(insert_) != SQLITE_DONE) {
    Fail(SqlError(out_.db(), "cannot insert into " + table_));
  }
  sqlite3_reset(insert_);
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
  const std::string on = " ON " + QuoteIdentifier(table_) + " (" + list + ")";
  std::string why;
  if (unique) {
    if (Exec(db, "CREATE UNIQUE INDEX " + QuoteIdentifier(name) + on, why)) return {};
    if (sqlite3_errcode(db) != SQLITE_CONSTRAINT) return "cannot make index " + name + ": " + why;
    // Name a few records that share a value.
    std::string group = list;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT group_concat(\"Record\", ', ') FROM (SELECT \"Record\", " + plain + " FROM " +
                            QuoteIdentifier(table_) + " ORDER BY \"Record\") GROUP BY " + group +
                            " HAVING count(*) > 1 LIMIT 5";
    note = "index " + name + " is not unique, as the rows hold duplicates (records ";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      bool first = true;
      while (sqlite3_step(st) == SQLITE_ROW) {
        note += (first ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        first = false;
      }
      sqlite3_finalize(st);
    }
    note += ")";
  }
  if (!Exec(db, "CREATE INDEX " + QuoteIdentifier(name) + on, why)) return "cannot make index " + name + ": " + why;
  return {};
}

std::string SqliteTable::Commit() {
  if (insert_ != nullptr) sqlite3_finalize(insert_);
  insert_ = nullptr;
  std::string why;
  if (!Exec(out_.db(), "COMMIT", why)) return "cannot write table " + table_ + ": " + why;
  open_ = false;
  return {};
}

}  // namespace vsk
