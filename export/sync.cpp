/*
 * Brings one SQLite table up to date with one data file, writing just the records that differ.
 * SyncFileToSqlite finds the file's table through a bookkeeping table, or by name, and either has
 * a new one made or passes it to SyncTable. There each record is hashed and set against the hash
 * kept last time, and Keeper turns the difference into inserts, updates and deletes. The new
 * hashes are stored in the same transaction as the rows, so the two cannot drift apart. In a list
 * of hashes record n stands at n - 1, and 0 means that the record has no row.
 */
#include "export/sync.h"

#include <sqlite3.h>
#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "export/sqlitewriter.h"
#include "runtime/sqlite/sqlitedb.h"

namespace vsk {

namespace {

using Hashes = std::vector<std::uint64_t>;

// sqlite3_errmsg tells of the connection's latest call, so this must run before another call on db
// replaces the message.
std::string SqlError(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

// The message is allocated by SQLite and must go back through sqlite3_free, which accepts null;
// when there is none the connection's own message serves.
bool Exec(sqlite3* db, const std::string& sql, std::string& why) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  why = msg ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return false;
}

// A number with a comma between each three digits.
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // 1234567 has 7 digits: commas fall at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
    // The test i > 0 keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}


// UTC, to the second, in a form whose text order is also its time order.
std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}




// What the bookkeeping holds of one table.
struct Kept {
  // The fingerprint is in FingerprintKey's short form. rows is the number of hashes that are not
  // 0, which SyncTable compares with the table's real row count.
  std::string table, fingerprint;
  std::int64_t rows = 0;
  Hashes hashes;
};

// IF NOT EXISTS covers another connection making the table after the caller looked for it. The key
// ignores case, as SQLite's own table names do, so one table cannot have two rows here.
std::string MakeBookkeeping(sqlite3* db) {
  std::string why;
  if (!Exec(db,
            std::string("CREATE TABLE IF NOT EXISTS ") + kSyncTable +
                " (\"table\" TEXT PRIMARY KEY COLLATE NOCASE, file TEXT NOT NULL, fingerprint TEXT NOT NULL, "
                "synced TEXT NOT NULL, rows INTEGER NOT NULL, hashes BLOB NOT NULL)",
            why))
    return std::string("cannot make table ") + kSyncTable + ": " + why;
  return {};
}

// The bookkeeping row of the file (by its full name), or of the table.
std::optional<Kept> FindKept(sqlite3* db, const char* by, const std::string& value, std::string& why) {
  // by goes into the SQL as it stands, so it must be a column name written in the code, already
  // quoted where it is a keyword; the value is bound. Callers look at why before they take an
  // empty result for "no such row".
  SqliteStmt st = PrepareStatement(db, std::string("SELECT \"table\", fingerprint, rows, hashes FROM ") + kSyncTable + " WHERE " + by +
                       " = ?1");
  if (!st) {
    why = SqlError(db, std::string("cannot read ") + kSyncTable);
    return std::nullopt;
  }
  sqlite3_bind_text(st.get(), 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return std::nullopt;
  Kept k;
  k.table = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  k.fingerprint = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
  k.rows = sqlite3_column_int64(st.get(), 2);
  const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.get(), 3));
  // SQLite gives a null pointer for a blob of no bytes, as kept for a file without records; hashes
  // then stays empty.
  if (blob != nullptr) k.hashes = HashesOf(blob, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 3)));
  return k;
}

std::string WriteKept(sqlite3* db, const std::string& table, const std::string& file, const std::string& fingerprint,
                      const Hashes& hashes) {
  std::int64_t rows = 0;
  // Deleted records keep their place in the list as 0 but are not rows: hashes {9, 0, 4} give rows
  // = 2.
  for (std::uint64_t h : hashes) rows += h != 0;
  // OR REPLACE makes this serve both a table's first entry and every later one, since the table's
  // name is the key.
  SqliteStmt st = PrepareStatement(db, std::string("INSERT OR REPLACE INTO ") + kSyncTable + " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!st) return SqlError(db, std::string("cannot write ") + kSyncTable);
  const std::string now = Now(), bytes = HashBytes(hashes);
  sqlite3_bind_text(st.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
  sqlite3_bind_text(st.get(), 2, file.data(), static_cast<int>(file.size()), SQLITE_STATIC);
  sqlite3_bind_text(st.get(), 3, fingerprint.data(), static_cast<int>(fingerprint.size()), SQLITE_STATIC);
  sqlite3_bind_text(st.get(), 4, now.data(), static_cast<int>(now.size()), SQLITE_STATIC);
  sqlite3_bind_int64(st.get(), 5, rows);
  // The 64-bit call takes the size whole, at eight bytes a record. An empty std::string still has
  // a non-null data(), so no records bind as an empty blob and not as NULL, which the column would
  // refuse.
  sqlite3_bind_blob64(st.get(), 6, bytes.data(), bytes.size(), SQLITE_STATIC);
  if (sqlite3_step(st.get()) != SQLITE_DONE) return SqlError(db, std::string("cannot write ") + kSyncTable);
  return {};
}

// A table's columns as the database declares them (name, type; empty when
// there is no such table), and the place of its primary key.
std::vector<std::pair<std::string, std::string>> ColumnsOf(sqlite3* db, const std::string& table, int& primaryKey) {
  std::vector<std::pair<std::string, std::string>> columns;
  primaryKey = -1;
  SqliteStmt st = PrepareStatement(db, "SELECT name, type, pk FROM pragma_table_info(?1)");
  if (!st) return columns;
  sqlite3_bind_text(st.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    // pk is a column's place within the primary key, counted from 1, and 0 outside it. primaryKey
    // becomes the index of the key's first column, or stays -1 without a declared key.
    if (sqlite3_column_int(st.get(), 2) == 1) primaryKey = static_cast<int>(columns.size());
    columns.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                       reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1))});
  }
  return columns;
}

// The name of a table of the database that has name, ignoring case; empty when none has.
std::string TableNamed(sqlite3* db, const std::string& name) {
  SqliteStmt st = PrepareStatement(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  if (!st) return {};
  sqlite3_bind_text(st.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return {};
  return reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
}

// Returns -1 with why set on failure, a value no count can have.
std::int64_t CountRows(sqlite3* db, const std::string& table, std::string& why) {
  SqliteStmt st = PrepareStatement(db, "SELECT count(*) FROM " + QuoteIdentifier(table));
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) {
    why = SqlError(db, "cannot read table " + table);
    return -1;
  }
  return sqlite3_column_int64(st.get(), 0);
}

// The rows of an existing table brought up to date one by one: inserted,
// updated or deleted by the record number; compared value by value first
// when the table has no hashes yet.
class Keeper : public RowKeeper {
 public:
  // Compare is for a record whose earlier state is unknown; EndRow settles it as unchanged, Update
  // or Insert after reading the table's row.
  enum class Action { Insert, Update, Compare };
  // Prepares the four statements once for all records. The INSERT names no columns, so the table
  // must have exactly shape's columns in their order, and shape.recordColumn must not be negative;
  // SyncFileToSqlite checks both first. A statement that cannot be prepared shows in ok(), which
  // the caller asks before giving rows.
  Keeper(SqliteOutput& out, CodePage cp, const std::string& table, const TableShape& shape, SyncCounts& counts)
      : out_(out), held_(out, cp), counts_(counts) {
    sqlite3* db = out.db();
    const std::size_t n = shape.columns.size();
    const int record = shape.recordColumn + 1;  // its parameter
    held_.HoldRows(n);
    const std::string t = QuoteIdentifier(table), key = QuoteIdentifier(shape.columns[shape.recordColumn].first);
    std::string values, set;
    for (std::size_t c = 0; c < n; ++c) {
      // Parameter c + 1 is column c in INSERT and UPDATE alike, so one BindRow fits both. With
      // columns Record, A, B and recordColumn 0 the values are ?1, ?2, ?3 and the update sets A =
      // ?2, B = ?3 where Record = ?1.
      const std::string p = "?" + std::to_string(c + 1);
      values += (c ? ", " : "") + p;
      if (static_cast<int>(c) + 1 == record) continue;
      set += (set.empty() ? "" : ", ") + QuoteIdentifier(shape.columns[c].first) + " = " + p;
    }
    std::string select;
    for (std::size_t c = 0; c < n; ++c) select += (c ? ", " : "") + QuoteIdentifier(shape.columns[c].first);
    insert_ = PrepareStatement(db, "INSERT INTO " + t + " VALUES (" + values + ")");
    // A table of the Record column alone has nothing to update.
    updates_ = !set.empty();
    // With nothing to set, a harmless SELECT takes the update's place, so EndRow can bind and step
    // it like any other. It yields a row, which is why EndRow accepts SQLITE_ROW too.
    update_ = PrepareStatement(
        db, updates_ ? "UPDATE " + t + " SET " + set + " WHERE " + key + " = ?" + std::to_string(record) : "SELECT ?1");
    delete_ = PrepareStatement(db, "DELETE FROM " + t + " WHERE " + key + " = ?1");
    select_ = PrepareStatement(db, "SELECT " + select + " FROM " + t + " WHERE " + key + " = ?1");
    if (!insert_ || !update_ || !delete_ || !select_) Fail(SqlError(db, "cannot write table " + table));
    table_ = table;
  }

  // Says what the coming row is for; to be called before the row's values are given, as EndRow
  // acts on it.
  void Next(Action a, std::int64_t n) {
    action_ = a;
    record_ = n;
  }
  // Deletes record n's row; whether there was one.
  bool Delete(std::int64_t n) {
    if (!ok()) return false;
    sqlite3_stmt* st = delete_.get();
    sqlite3_bind_int64(st, 1, n);
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    if (!done) {
      Fail(SqlError(out_.db(), "cannot write table " + table_));
      return false;
    }
    // No row deleted is not an error: in a table compared by value, a deleted record may never
    // have had one.
    return sqlite3_changes(out_.db()) > 0;
  }

  void BeginRow(std::size_t bytes) override { held_.BeginRow(bytes); }
  void Null() override { held_.Null(); }
  void Integer(long long v) override { held_.Integer(v); }
  void Real(double v) override { held_.Real(v); }
  void Decimal(std::string_view bytes, int sig, int dec) override { held_.Decimal(bytes, sig, dec); }
  void Text(std::string_view bytes) override { held_.Text(bytes); }
  // The values have only been held until now. Here they are compared if asked, then bound to the
  // insert or the update. A count goes up only after its statement has succeeded.
  void EndRow() override {
    held_.EndRow();  // counts the row written (and a test's injected failure)
    if (!ok()) return;
    sqlite3* db = out_.db();
    Action a = action_;
    if (a == Action::Compare) {
      sqlite3_stmt* st = select_.get();
      sqlite3_bind_int64(st, 1, record_);
      const int rc = sqlite3_step(st);
      // The comparison must come before the reset, after which the result row's values can no
      // longer be read.
      if (rc == SQLITE_ROW && held_.SameRow(st, 0)) {
        sqlite3_reset(st);
        ++counts_.unchanged;
        return;
      }
      sqlite3_reset(st);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(SqlError(db, "cannot read table " + table_));
      // Rows differ: update. No row for this record: insert.
      a = rc == SQLITE_ROW ? Action::Update : Action::Insert;
    }
    sqlite3_stmt* st = (a == Action::Insert ? insert_ : update_).get();
    held_.BindRow(st, 1);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      const std::string why = sqlite3_errmsg(db);
      return Fail(sqlite3_errcode(db) == SQLITE_CONSTRAINT
                      ? "record " + std::to_string(record_) + " cannot be written to table " + table_ + ": " + why +
                            "; --replace converts anew"
                      : "cannot write table " + table_ + ": " + why);
    }
    if (a == Action::Update && updates_ && sqlite3_changes(db) == 0)
      return Fail("table " + table_ + " has no row for record " + std::to_string(record_) +
                  ": it was changed by hand");
    ++(a == Action::Insert ? counts_.inserted : counts_.changed);
  }
  // Failures come from two places: this class's statements and held_, which converts and counts
  // the rows.
  bool ok() const override { return reason_.empty() && held_.ok(); }
  std::string reason() const { return reason_.empty() ? held_.reason() : reason_; }
  // The first reason is kept, as later failures tend to follow from it.
  void Fail(const std::string& why) {
    if (reason_.empty()) reason_ = why;
  }

 private:
  SqliteOutput& out_;
  // Used only to convert and hold one row; its values reach the database through this class's
  // statements.
  SqliteTable held_;
  SyncCounts& counts_;
  std::string table_;
  SqliteStmt insert_, update_, delete_, select_;
  bool updates_ = true;
  Action action_ = Action::Insert;
  std::int64_t record_ = 0;
  std::string reason_;
};

// A transaction rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  // Covers every early return between Begin and Commit, so callers need no clean-up of their own.
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  std::string Begin() {
    std::string why;
    // The write lock at once: no other writer comes between the reads and the writes.
    if (!Exec(db_, "BEGIN IMMEDIATE", why)) return "cannot start a transaction: " + why;
    open_ = true;
    return {};
  }
  std::string Commit() {
    std::string why;
    // A COMMIT that fails can leave the transaction open, so open_ stays true and the destructor
    // rolls back.
    if (!Exec(db_, "COMMIT", why)) return why;
    open_ = false;
    return {};
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

// The table of a file that has one: brought up to date inside one transaction.
std::optional<Failure> SyncTable(const Options& o, SqliteOutput& db, const TableShape& shape, const std::string& table,
                                 const std::string& file, const std::string& fingerprint, const Kept* kept,
                                 SyncCounts& counts) {
  sqlite3* d = db.db();
  // Code 1 marks a table that is refused as it stands, code 3 a database operation that failed.
  auto refused = [](std::string why) { return Failure{1, std::move(why)}; };
  Transaction tx(d);
  if (std::string why = tx.Begin(); !why.empty()) return Failure{3, why};
  if (kept != nullptr) {
    std::string why;
    // Counted inside the transaction, so the write lock keeps the number true until the commit.
    const std::int64_t rows = CountRows(d, table, why);
    if (rows < 0) return Failure{3, why};
    if (rows != kept->rows)
      return refused("table " + table + " holds " + Grouped(rows) + " rows where the last --sync left " +
                     Grouped(kept->rows) + ": it was changed by hand and is left as it is; --replace converts anew");
  }
  // Declared after tx and so destroyed before it: the statements are finalized by the time a
  // rollback runs.
  Keeper keeper(db, o.codePage, table, shape, counts);
  if (!keeper.ok()) return Failure{3, keeper.reason()};
  // Static, so that old can refer to a list in either case without copying the kept hashes.
  static const Hashes kNone;
  const Hashes& old = kept != nullptr ? kept->hashes : kNone;
  Hashes now;
  // Called with each record; true asks for its values to be passed to the keeper, false leaves the
  // row alone. That is what spares unchanged records the conversion and the write.
  const RecordOffer offer = [&](std::int64_t n, std::string_view record, std::string_view memo, bool row) {
    const std::uint64_t h = row ? RecordHash(record, memo) : 0;
    // Numbers count from 1 and may leave gaps: if 3 comes first, the list grows to three and
    // places 1 and 2 hold 0, no row.
    if (static_cast<std::size_t>(n) > now.size()) now.resize(static_cast<std::size_t>(n), 0);
    now[static_cast<std::size_t>(n) - 1] = h;
    const std::uint64_t was = static_cast<std::size_t>(n) <= old.size() ? old[static_cast<std::size_t>(n) - 1] : 0;
    // Without kept hashes nothing is known of the table's rows, so a live record is compared by
    // value and a deleted one has its row removed if there is one.
    if (kept == nullptr) {
      if (h == 0) {
        counts.deleted += keeper.Delete(n) ? 1 : 0;
        return false;
      }
      keeper.Next(Keeper::Action::Compare, n);
      return true;
    }
    // Equal zeros mean a record that was and is without a row, which counts as nothing.
    if (h == was) {
      counts.unchanged += h != 0 ? 1 : 0;
      return false;
    }
    if (h == 0) {
      counts.deleted += keeper.Delete(n) ? 1 : 0;
      return false;
    }
    // From here h is a live row that differs from before: was 0 means it had no row, as when a
    // deleted record comes back.
    keeper.Next(was == 0 ? Keeper::Action::Insert : Keeper::Action::Update, n);
    return true;
  };
  std::optional<Failure> fail = KeepRows(o, shape.fingerprint, offer, keeper);
  // Any return from here to the commit makes tx roll back, deletions already done included.
  if (!keeper.ok()) return Failure{3, keeper.reason()};
  if (fail) return fail;  // a damaged file: the table stays as it was
  // The records gone from the file, and (compared by value) rows no record makes.
  if (kept != nullptr) {
    // The file has become shorter: with 5 old hashes and 3 new ones, records 4 and 5 are deleted,
    // unless their old hash is 0.
    for (std::size_t i = now.size(); i < old.size(); ++i)
      if (old[i] != 0) counts.deleted += keeper.Delete(static_cast<std::int64_t>(i) + 1) ? 1 : 0;
  } else {
    std::vector<std::int64_t> stray;
    // The numbers are gathered first and deleted after the loop, because changing a table while a
    // SELECT walks it leaves open which rows the SELECT still sees.
    SqliteStmt st = PrepareStatement(d, "SELECT " + QuoteIdentifier(shape.columns[shape.recordColumn].first) + " FROM " +
                        QuoteIdentifier(table));
    if (!st) return Failure{3, SqlError(d, "cannot read table " + table)};
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      const std::int64_t r = sqlite3_column_int64(st.get(), 0);
      // With now = {h, 0, h} the rows of records 1 and 3 stay, while those numbered 0, 2 or 4 go.
      // The range test must come before now is indexed.
      if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER || r < 1 || static_cast<std::uint64_t>(r) > now.size() ||
          now[static_cast<std::size_t>(r) - 1] == 0)
        stray.push_back(r);
    }
    for (std::int64_t r : stray) counts.deleted += keeper.Delete(r) ? 1 : 0;
  }
  if (!keeper.ok()) return Failure{3, keeper.reason()};
  // Inside the transaction, so that hashes and rows are committed together or not at all.
  if (std::string why = WriteKept(d, table, file, fingerprint, now); !why.empty()) return Failure{3, why};
  if (std::string why = tx.Commit(); !why.empty()) return Failure{3, "cannot write table " + table + ": " + why};
  return std::nullopt;
}

}  // namespace

// The data file's full name, as the bookkeeping knows it.
std::string DataFileName(const std::string& path) {
  // Relative paths and symbolic links to one file lead to the same bookkeeping row. realpath
  // allocates its result, to be released with free; when it fails, the path is used as given.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string full = real;
  std::free(real);
  return full;
}

// A fingerprint's text as the short form the bookkeeping keeps.
std::string FingerprintKey(const std::string& text) {
  const XXH128_hash_t h = XXH3_128bits(text.data(), text.size());
  // Two halves of 16 hex digits, padded with zeros so that the length is fixed, and the
  // terminator.
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                static_cast<unsigned long long>(h.low64));
  return hex;
}

// The hashes as the bookkeeping keeps them: eight bytes each, least significant first.
std::string HashBytes(const std::vector<std::uint64_t>& hashes) {
  std::string bytes(hashes.size() * 8, '\0');
  // Written by shifts, so the blob reads the same on a machine of either byte order: 0x0102
  // becomes 02 01 and six zero bytes.
  for (std::size_t i = 0; i < hashes.size(); ++i)
    for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<char>((hashes[i] >> (8 * b)) & 0xFF);
  return bytes;
}

// The reverse of HashBytes: starting at the highest byte, each step moves h up by eight bits.
// Bytes beyond the last full eight are ignored, so 20 bytes give two hashes.
std::vector<std::uint64_t> HashesOf(const unsigned char* bytes, std::size_t size) {
  std::vector<std::uint64_t> hashes(size / 8);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    std::uint64_t h = 0;
    for (int b = 7; b >= 0; --b) h = (h << 8) | bytes[i * 8 + b];
    hashes[i] = h;
  }
  return hashes;
}

std::string SyncSummary(const std::string& table, const SyncCounts& c) {
  return table + ": " + Grouped(c.inserted) + " inserted, " + Grouped(c.changed) + " changed, " + Grouped(c.deleted) +
         " deleted, " + Grouped(c.unchanged) + " unchanged";
}

// For a table being made, where every live record is inserted. The function returned refers to
// hashes and counts, which must outlive it.
RecordOffer HashEveryRow(std::vector<std::uint64_t>& hashes, SyncCounts& counts) {
  return [&hashes, &counts](std::int64_t n, std::string_view record, std::string_view memo, bool row) {
    if (static_cast<std::size_t>(n) > hashes.size()) hashes.resize(static_cast<std::size_t>(n), 0);
    hashes[static_cast<std::size_t>(n) - 1] = row ? RecordHash(record, memo) : 0;
    counts.inserted += row ? 1 : 0;
    return row;
  };
}

// The record's hash seeds the memo's, so a change in either shows, and moving bytes from one to
// the other is not taken for the same content. A hash of 0 becomes 1, as 0 is kept for "no row".
std::uint64_t RecordHash(std::string_view record, std::string_view memo) {
  const std::uint64_t h = XXH3_64bits_withSeed(memo.data(), memo.size(), XXH3_64bits(record.data(), record.size()));
  return h == 0 ? 1 : h;
}

// Chooses among three courses: a file with a bookkeeping row is synced by hashes; one without,
// whose name matches a table no file keeps, takes that table over by comparing values; otherwise a
// new table is made. An existing table is written to only after its columns have been found to
// match. summary is set only on success.
std::optional<Failure> SyncFileToSqlite(const Options& o, SqliteOutput& db, std::vector<std::string>& notes,
                                        std::string& summary) {
  sqlite3* d = db.db();
  TableShape shape;
  if (auto f = DescribeTable(o, shape, notes)) return f;
  // The record number is what ties a row to its record, so without that column no row could be
  // found again.
  if (shape.recordColumn < 0) return Failure{2, "--sync needs the Record column, which --fields leaves out"};
  if (TableNamed(d, kSyncTable).empty()) {
    db.FreeName(kSyncTable);  // no data file's table takes its name
    if (std::string why = MakeBookkeeping(d); !why.empty()) return Failure{3, why};
  }
  const std::string file = DataFileName(o.file);
  const std::string fingerprint = FingerprintKey(shape.fingerprint);
  const std::string replace = "; --replace converts anew";
  SyncCounts counts;
  std::string why;
  std::optional<Kept> kept = FindKept(d, "file", file, why);
  if (!why.empty()) return Failure{3, why};
  // The kept name comes first: a table made under another name than shape.stem, because that was
  // taken, is found again.
  std::string table = kept ? kept->table : TableNamed(d, shape.stem);
  if (!kept && !table.empty()) {
    // A table of this name that another file keeps is that file's: this one gets a table of its own.
    if (FindKept(d, "\"table\"", table, why)) table.clear();
    if (!why.empty()) return Failure{3, why};
  }
  if (table.empty()) {
    // No table yet: made as without --sync, with the hashes kept beside it.
    Hashes now;
    // The hooks refer to locals of this block and of the function, all alive during the export
    // call below. beforeCommit is given the name the table really got, and stores the hashes the
    // offer has gathered by then.
    TableHooks hooks;
    hooks.offer = HashEveryRow(now, counts);
    hooks.beforeCommit = [&](const std::string& made) {
      table = made;
      return WriteKept(d, made, file, fingerprint, now);
    };
    std::vector<std::string> more;
    if (auto f = ExportFileToSqlite(o, db, more, &hooks)) return f;
    // DescribeTable may have given the same notes already; only new ones are added.
    for (std::string& note : more)
      if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
    summary = SyncSummary(table, counts);
    return std::nullopt;
  }
  int primaryKey = -1;
  const std::vector<std::pair<std::string, std::string>> columns = ColumnsOf(d, table, primaryKey);
  // Only a kept table can be missing here, since otherwise TableNamed has just found it.
  if (columns.empty())
    return Failure{1, "table " + table + " is gone from the database, though the last --sync kept it" + replace};
  // Old hashes tell nothing about rows that are now shaped differently, so they are not compared
  // across a layout change. A table without bookkeeping has no fingerprint, and the column check
  // below decides alone.
  if (kept && kept->fingerprint != fingerprint)
    return Failure{1, "the file's layout no longer matches table " + table +
                          " (its fields, keys, code page or the options that shape the rows changed)" + replace};
  // Names, declared types and order must all agree, as Keeper's INSERT goes by position, and the
  // record number must be the primary key by which rows are found.
  if (columns != shape.columns || primaryKey != shape.recordColumn)
    return Failure{1, "table " + table + " does not have the columns the file makes" + replace};
  if (auto f = SyncTable(o, db, shape, table, file, fingerprint, kept ? &*kept : nullptr, counts)) return f;
  summary = SyncSummary(table, counts);
  return std::nullopt;
}

}  // namespace vsk
