/*
 * Keeps records of a declared table in an SQLite file that several processes may share, and reads
 * them by key, walks them in key order and changes them. Create makes the table and its indexes;
 * Open checks both against the declaration before it keeps the connection, and BuildKeys makes the
 * indexes again when they do not match. Reads end in TakeCurrent, which keeps the row's rowid and
 * a snapshot of it; Put compares that snapshot with the file to notice another copy's change. Get,
 * Set, Reset and SetOrder choose where a walk stands, and Step builds the query for the next
 * record from there. Failures are recorded as the last error and returned as a code.
 * MigrateStorage adds newly declared columns to an existing file, and has to run before Open,
 * which refuses a table that lacks one.
 */
#include "runtime/storage/keyedtable.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "runtime/errors.h"
#include "runtime/sqlite/sqlitedb.h"
#include "runtime/sqlquote.h"

namespace vsk {

namespace {

// Read when a connection is opened and by ExecWaiting; a table already open keeps the timeout it
// was opened with.
int g_busyTimeoutMs = 5000;

using Db = SqliteDb;
using Stmt = SqliteStmt;
// Copies made by sqlite3_value_dup belong to the caller and must be given back with
// sqlite3_value_free, hence a deleter of its own.
struct ValueFree {
  void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using StoredValue = std::unique_ptr<sqlite3_value, ValueFree>;

// A cached statement in use. Reset when it goes out of scope, so that no read
// transaction stays open between operations (other copies' writes become
// visible, and the WAL can be checkpointed).
class Query {
 public:
  // The statement stays owned by the cache; this scope borrows it. Clearing the bindings as well
  // as resetting keeps one call's values from reaching the next use of the same SQL.
  explicit Query(sqlite3_stmt* st) : st_(st) {}
  ~Query() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_;
};

// A failure taken from SQLite before anything else can overwrite its message.
struct Failure {
  // driverCode carries SQLite's extended code as text and matters only with kDriverError; the
  // other codes pass their text alone.
  int code = kNoError;
  std::string text;
  std::string driverCode;

  // Separate from Capture so that a ROLLBACK can run in between: the rollback replaces SQLite's
  // message, while this copy keeps the one that explains the failure.
  int Apply() const {
    if (code == kDriverError)
      SetDriverError(text, driverCode);
    else
      SetLastError(code, text);
    return code;
  }
};

// The low byte of an extended code is the primary code. A unique index violation arrives as 2067,
// and 2067 & 0xff is 19, SQLITE_CONSTRAINT; the full value then tells a duplicate key from other
// constraints such as NOT NULL, which count as driver errors.
int MapResult(int extended) {
  switch (extended & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kAccessDenied;
    case SQLITE_CONSTRAINT:
      if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        return kDuplicateKey;
      return kDriverError;
    default:
      return kDriverError;
  }
}

// The connection's extended code is taken only when its low byte agrees with rc, since otherwise
// it belongs to some other call. Without a connection the general text for rc has to do.
Failure Capture(sqlite3* db, int rc) {
  int extended = rc;
  std::string text = sqlite3_errstr(rc);
  if (db) {
    int e = sqlite3_extended_errcode(db);
    if ((e & 0xff) == (rc & 0xff)) extended = e;
    text = sqlite3_errmsg(db);
  }
  return {MapResult(extended), text, std::to_string(extended)};
}

int Report(sqlite3* db, int rc) { return Capture(db, rc).Apply(); }

int Fail(int code, std::string detail) {
  SetLastError(code, std::move(detail));
  return code;
}

// For failures found here and not by SQLite; the driver code is then "0".
int FailDriver(std::string text) {
  SetDriverError(std::move(text), "0");
  return kDriverError;
}

// Compares byte by byte without regard to case. The casts to unsigned char are needed because
// tolower is undefined for negative values, which bytes above 127 can be.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The declared type is written by TableSql and compared again by CheckColumns, so changing a
// spelling here makes existing tables fail to open with kTableMismatch.
std::string TypeName(const ColumnDesc& c) {
  switch (c.type) {
    case ColumnType::Long: return "INT32";
    case ColumnType::Short: return "INT16";
    case ColumnType::Byte: return "UINT8";
    case ColumnType::String: return "CHAR(" + std::to_string(c.width) + ")";
  }
  return "INT32";
}

bool IsText(const ColumnDesc& c) { return c.type == ColumnType::String; }

// Works in bytes: with width 5, "abc" becomes "abc  " and "abcdefg" becomes "abcde". Stored texts,
// key values and snapshots all pass through here, so equal contents compare equal whatever their
// trailing blanks. A width of 0 or less leaves the text as it is.
std::string FitText(std::string s, int width) {
  if (width <= 0) return s;
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// A number outside the column's range wraps around as in a struct field of that size: 40000 in a
// Short becomes -25536, and 300 in a Byte becomes 44.
std::int64_t FitNumber(std::int64_t v, ColumnType type) {
  switch (type) {
    case ColumnType::Long: return static_cast<std::int32_t>(v);
    case ColumnType::Short: return static_cast<std::int16_t>(v);
    case ColumnType::Byte: return static_cast<std::uint8_t>(v);
    case ColumnType::String: return 0;
  }
  return v;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs SQL that takes no values (pragmas, transaction control, schema).
int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The columns a stored table has, by lower-case name, with their declared
// types; empty when the table does not exist. 0 or a SQLite failure.
int StoredColumns(sqlite3* d, const std::string& table, std::map<std::string, std::string>& out) {
  // The names are lowered because callers look them up with Lower, SQLite's column names being the
  // same in any case. An empty map with kNoError means there is no such table.
  out.clear();
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(d, "SELECT name, type FROM pragma_table_info(?1)", -1, &raw, nullptr);
  Stmt st(raw);
  if (rc != SQLITE_OK) return Report(d, rc);
  sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const unsigned char* nm = sqlite3_column_text(raw, 0);
    const unsigned char* t = sqlite3_column_text(raw, 1);
    out[Lower(nm ? reinterpret_cast<const char*>(nm) : "")] = t ? reinterpret_cast<const char*>(t) : "";
  }
  if (rc != SQLITE_DONE) return Report(d, rc);
  return kNoError;
}

// Exec, tried again while another connection holds the file, up to the busy
// timeout: SQLite answers "locked" at once, without its busy handler, where a
// new file's journal mode is being set by several copies at the same moment.
// The write lock for one change: taken here unless a batch already holds it.
// Rollback and Commit act only on a transaction this scope began; LastError
// is set before a rollback, which does not touch it.
class ChangeTransaction {
 public:
  // SQLite is in autocommit mode exactly while no transaction is open, so a zero here means that a
  // batch is running and that its end belongs to whoever began it.
  explicit ChangeTransaction(sqlite3* d) : d_(d), own_(sqlite3_get_autocommit(d) != 0) {}
  int Begin() { return own_ ? Exec(d_, "BEGIN IMMEDIATE") : SQLITE_OK; }
  int Commit() { return own_ ? Exec(d_, "COMMIT") : SQLITE_OK; }
  // Hands the code through so that a caller can write return tx.Rollback(Report(...)). The
  // argument is evaluated first, so SQLite's message is read before ROLLBACK replaces it. Inside a
  // batch nothing is rolled back and the batch's earlier changes stand.
  int Rollback(int code) {
    if (own_) Exec(d_, "ROLLBACK");
    return code;
  }

 private:
  sqlite3* d_;
  bool own_;
};

// The statement runs at least once, even with a timeout of 0. Failures other than busy or locked
// come back at once; those two are tried again every 2 milliseconds until the time is up. The
// steady clock keeps the wait right when the system time is changed.
int ExecWaiting(sqlite3* db, const std::string& sql) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_busyTimeoutMs);
  while (true) {
    int rc = Exec(db, sql);
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return rc;
    if (std::chrono::steady_clock::now() >= end) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Opens a connection; on failure reports the error and returns its code.
int OpenConnection(const std::string& path, int flags, Db& out) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite can hand out a connection even when opening fails. Owning it before rc is looked at
  // lets the message be read from it and the handle be closed on every path.
  Db db(raw);
  if (rc != SQLITE_OK) {
    Failure f = Capture(db.get(), rc);
    // MapResult would make a driver error of a file that cannot be opened; here it counts as
    // access denied.
    if ((rc & 0xff) == SQLITE_CANTOPEN) f.code = kAccessDenied;
    return f.Apply();
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), g_busyTimeoutMs);
  // Setting the journal mode writes to the file, so a read-only connection leaves it alone. WAL
  // lets readers go on while another copy writes. Setting it goes through ExecWaiting because
  // several copies may do so at the same moment.
  if (flags & SQLITE_OPEN_READWRITE) {
    rc = ExecWaiting(db.get(), "PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK) rc = Exec(db.get(), "PRAGMA synchronous=NORMAL");
    if (rc != SQLITE_OK) return Report(db.get(), rc);
  }
  // Handed over at the very end, so out is untouched when opening fails.
  out = std::move(db);
  return kNoError;
}

// The encoded position of a record: key, rowid and the key's values.
struct ParsedPosition {
  // Filled by Decode. The values stand in the order of the key's components, not of the table's
  // columns, as KeyValues gives them, so that the two can be compared directly.
  int key = -1;
  std::int64_t rowid = 0;
  Row values;
};

}  // namespace

// One storage file per directory; the tables of that directory live in it together, which is why
// Add can keep one row counter for them.
std::string StoragePath(const std::string& directory) { return directory + "/VESKOR22.db"; }
void SetStorageBusyTimeout(int milliseconds) { g_busyTimeoutMs = milliseconds < 0 ? 0 : milliseconds; }

// Together with HighestValue gives the bounds of what a column can hold, for example to fill the
// trailing components of a key before Set. A text is zero bytes over its full width, which sorts
// before blanks and letters.
Value LowestValue(const ColumnDesc& c) {
  switch (c.type) {
    case ColumnType::Long: return {std::numeric_limits<std::int32_t>::min(), {}};
    case ColumnType::Short: return {std::numeric_limits<std::int16_t>::min(), {}};
    case ColumnType::Byte: return {0, {}};
    case ColumnType::String: return {0, std::string(static_cast<std::size_t>(c.width > 0 ? c.width : 0), '\0')};
  }
  return {};
}

Value HighestValue(const ColumnDesc& c) {
  switch (c.type) {
    case ColumnType::Long: return {std::numeric_limits<std::int32_t>::max(), {}};
    case ColumnType::Short: return {std::numeric_limits<std::int16_t>::max(), {}};
    case ColumnType::Byte: return {255, {}};
    // Texts compare as unsigned bytes, and 0xff is the largest, so a full width of it sorts after
    // any other text of the column.
    case ColumnType::String: return {0, std::string(static_cast<std::size_t>(c.width > 0 ? c.width : 0), '\xff')};
  }
  return {};
}

// ---------------------------------------------------------------------------

struct KeyedTable::State {
  TableDesc desc;
  std::string directory;
  std::string name;
  // Borrowed, not owned. While it is set, the bound struct is the record buffer and row is not
  // used.
  RecordBinder* binder = nullptr;
  Row row;  // the record buffer when no struct is bound
  // Tells a Create that lost to another copy's lock, and may be tried again, from one that failed
  // for good.
  bool createBusy = false;

  Db db;  // declared before the cache: statements are finalized first
  std::map<std::string, Stmt> cache;
  bool open = false;
  TableAccess access = TableAccess::ReadWriteShared;

  // Empty after Open, Close and Delete; Put, Delete and Position need it set. It is independent of
  // the anchor: Add and Put change the current record without moving the walk.
  std::optional<std::int64_t> current;  // rowid of the record last read or added
  // Put compares this with the row in the file, so it has to be normalized exactly as ReadRow
  // normalizes, or an unchanged record would look changed.
  Row snapshot;                         // that record as stored

  // Sequential position in a key's order.
  int key = -1;
  // While this is false the other anchor fields are not read, so SetOrder and Open need not clear
  // all of them.
  bool anchored = false;  // false: at the start (Next) or the end (Previous)
  Row anchor;             // key component values
  // Tells records with equal key values apart. Set leaves it empty, so that the comparison is on
  // the key values alone and takes in every record that has them.
  std::optional<std::int64_t> anchorRowid;
  std::vector<StoredValue> anchorStored;  // the anchor as stored, after a read
  // True after Set and Reset, whose target is still to be read; false once a record has been read,
  // so that the next step leaves it behind.
  bool inclusive = true;  // a record at the anchor itself may be read

  // Derived from the description.
  std::vector<std::string> columnCollation;  // per column: "BINARY"/"NOCASE", "" for numbers
  // CheckColumns compares the collation of these columns only; elsewhere a different one changes
  // no key's order.
  std::vector<bool> columnKeyed;             // per column: a component of some key
  std::vector<std::vector<int>> keyColumns;  // per key: column indexes
  std::string columnList;                    // "A", "B", ...

  // ---- description helpers
  std::string Wanted(int k, int col) const {
    // A number has no collation, which the empty string stands for. For a text the key decides, so
    // two keys over the same column may want different ones.
    if (!IsText(desc.columns[col])) return {};
    return desc.keys[k].caseSensitive ? "BINARY" : "NOCASE";
  }
  std::string Expr(int k, int col) const {
    std::string e = QuoteIdentifier(desc.columns[col].name);
    std::string w = Wanted(k, col);
    // A comparison uses the column's own collation unless told otherwise. If one key makes NAME
    // NOCASE and another compares it with case, the second key's expressions need COLLATE BINARY;
    // without it they would find "smith" for "SMITH" and not fit that key's index.
    if (!w.empty() && w != columnCollation[col]) e += " COLLATE " + w;
    return e;
  }
  std::string TableSql() const {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(desc.name) + " (";
    for (std::size_t i = 0; i < desc.columns.size(); ++i) {
      const ColumnDesc& c = desc.columns[i];
      if (i) sql += ", ";
      // Every column is NOT NULL: a record buffer has no way to hold a null.
      sql += QuoteIdentifier(c.name) + " " + TypeName(c) + " NOT NULL";
      if (IsText(c)) sql += " COLLATE " + columnCollation[i];
    }
    return sql + ")";
  }
  std::string IndexSql(int k) const {
    const KeyDesc& key = desc.keys[k];
    std::string sql = std::string("CREATE ") + (key.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                      QuoteIdentifier(key.name) + " ON " + QuoteIdentifier(desc.name) + " (";
    for (std::size_t i = 0; i < keyColumns[k].size(); ++i) {
      int col = keyColumns[k][i];
      if (i) sql += ", ";
      sql += QuoteIdentifier(desc.columns[col].name);
      // Spelled out even when it equals the column's own collation, so the index does not depend
      // on how the column was declared.
      if (IsText(desc.columns[col])) sql += " COLLATE " + Wanted(k, col);
    }
    return sql + ")";
  }

  // ---- the record buffer
  void Normalize(Row& r) const {
    // Brings a row to the one form used for binding, storing and comparing: as many values as
    // columns, texts at full width, numbers wrapped to their type, and the unused half of each
    // Value emptied. The emptying matters because whole rows are compared, and a leftover there
    // would count as a difference.
    r.resize(desc.columns.size());
    for (std::size_t i = 0; i < desc.columns.size(); ++i) {
      const ColumnDesc& c = desc.columns[i];
      if (IsText(c)) {
        r[i].number = 0;
        r[i].text = FitText(std::move(r[i].text), c.width);
      } else {
        r[i].number = FitNumber(r[i].number, c.type);
        r[i].text.clear();
      }
    }
  }
  // Used by Set and CurrentRow, while Get, Add and Put take WrittenBuffer. The two differ only in
  // which binder method fills the row; without a binder both return the same copy.
  Row Buffer() const {
    Row r;
    if (binder)
      binder->ToRow(r);
    else
      r = row;
    Normalize(r);
    return r;
  }
  Row WrittenBuffer() const {
    Row r;
    if (binder)
      binder->ToWrittenRow(r);
    else
      r = row;
    Normalize(r);
    return r;
  }
  void Load(const Row& r) {
    if (binder)
      binder->FromRow(r);
    else
      row = r;
  }
  // Picks the components in key order: for a key over columns 2 and 0 the result is r[2], r[0].
  Row KeyValues(int k, const Row& r) const {
    Row v;
    for (int col : keyColumns[k]) v.push_back(r[col]);
    return v;
  }

  // ---- statements
  int Prepare(const std::string& sql, sqlite3_stmt*& out) {
    // Statements are cached by their SQL text. The values are bound and not written into that
    // text, so the cache holds one entry for each shape of query instead of one for each record.
    // The cache owns the statement; callers wrap it in Query and do not finalize it.
    auto it = cache.find(sql);
    if (it != cache.end()) {
      out = it->second.get();
      return SQLITE_OK;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      return rc;
    }
    cache.emplace(sql, Stmt(st));
    out = st;
    return SQLITE_OK;
  }
  // Fits the value again although most rows come here normalized, since what reaches the file must
  // have the column's width and range. SQLITE_TRANSIENT makes SQLite copy the text, because t ends
  // with this block.
  static void BindValue(sqlite3_stmt* st, int index, const Value& v, const ColumnDesc& c) {
    if (IsText(c)) {
      std::string t = FitText(v.text, c.width);
      sqlite3_bind_text(st, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_int64(st, index, FitNumber(v.number, c.type));
    }
  }
  // The anchor's key values exactly as the statement's row holds them (type
  // and all), for the next step of a walk.
  void KeepStoredAnchor(sqlite3_stmt* st, int first) {
    // Has to run after AnchorAt, which empties this list, and while the statement still stands on
    // its row. The parameter first is the result column that holds table column 0, which is 1
    // where the rowid comes before it.
    anchorStored.clear();
    for (int col : keyColumns[key]) anchorStored.emplace_back(sqlite3_value_dup(sqlite3_column_value(st, first + col)));
    for (const auto& v : anchorStored)
      if (!v) {
        anchorStored.clear();  // out of memory: the fitted values serve
        break;
      }
  }
  Row ReadRow(sqlite3_stmt* st, int first) const {
    Row r(desc.columns.size());
    for (std::size_t i = 0; i < desc.columns.size(); ++i) {
      int col = first + static_cast<int>(i);
      if (IsText(desc.columns[i])) {
        // The text is asked for before its length because the length is that of the converted
        // text. A null or empty value becomes blanks through Normalize.
        const unsigned char* p = sqlite3_column_text(st, col);
        int n = sqlite3_column_bytes(st, col);
        if (p && n > 0) r[i].text.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
      } else {
        r[i].number = sqlite3_column_int64(st, col);
      }
    }
    Normalize(r);
    return r;
  }

  // Reads one row by rowid: 0 found, 35 gone, else an error.
  int ReadByRowid(std::int64_t rowid, Row& out) {
    // Leaves the current record, the buffer and the anchor alone, so that Put and Reget can look
    // at the row before they decide anything. On failure out is unchanged.
    sqlite3_stmt* st = nullptr;
    int rc = Prepare("SELECT " + columnList + " FROM " + QuoteIdentifier(desc.name) + " WHERE rowid = ?1", st);
    if (rc != SQLITE_OK) return Report(db.get(), rc);
    Query q(st);
    sqlite3_bind_int64(st, 1, rowid);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      out = ReadRow(st, 0);
      return kNoError;
    }
    if (rc == SQLITE_DONE) return Fail(kRecordNotFound, "no record at this position in " + name);
    return Report(db.get(), rc);
  }

  // Keeps rowid, snapshot and buffer in step; a new way of reading or writing a record should end
  // here, or the next Put compares with the wrong row.
  void TakeCurrent(std::int64_t rowid, const Row& r) {
    current = rowid;
    snapshot = r;
    Load(r);
  }

  // ---- checks of an opened table
  // 0, or 2 (missing table), 47 (columns differ), 5/90 (SQLite failed).
  int CheckColumns(sqlite3* d) {
    // Works on a connection passed in, since Open and BuildKeys call it before that connection
    // belongs to the table. The count gives one row even for a missing table, so a step without a
    // row is a failure.
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(d, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                                -1, &st, nullptr);
    Stmt hold(st);
    if (rc != SQLITE_OK) return Report(d, rc);
    sqlite3_bind_text(st, 1, desc.name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) return Report(d, rc);
    if (sqlite3_column_int64(st, 0) == 0)
      return Fail(kFileNotFound, "no table " + desc.name + " in " + StoragePath(directory));
    int code = kNoError;

    // Columns are found by name: a storage brought up to date by a newer copy
    // may hold columns this declaration does not know, which are left alone.
    std::map<std::string, std::string> stored;  // lower-case name -> type
    code = StoredColumns(d, desc.name, stored);
    if (code) return code;
    for (const ColumnDesc& c : desc.columns) {
      auto it = stored.find(Lower(c.name));
      if (it == stored.end()) return Fail(kTableMismatch, desc.name + " has no column " + c.name);
      if (!SameName(it->second, TypeName(c)))
        return Fail(kTableMismatch, desc.name + " column " + c.name + " is " + it->second + ", declared " + TypeName(c));
    }
    // How a text compares matters only where a key compares it.
    for (std::size_t i = 0; i < desc.columns.size(); ++i) {
      if (!IsText(desc.columns[i]) || !columnKeyed[i]) continue;
      const char* coll = nullptr;
      rc = sqlite3_table_column_metadata(d, "main", desc.name.c_str(), desc.columns[i].name.c_str(), nullptr,
                                         &coll, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return Report(d, rc);
      if (!coll || !SameName(coll, columnCollation[i]))
        return Fail(kTableMismatch, desc.name + " column " + desc.columns[i].name + " compares as " +
                                        (coll ? coll : "?") + ", declared " + columnCollation[i]);
    }
    return kNoError;
  }

  // Whether the index of key k exists as declared. rc receives a SQLite failure.
  bool IndexMatches(sqlite3* d, int k, int& rc) {
    // False has two meanings, told apart by rc: with SQLITE_OK the index is missing or different
    // and may be made again, with anything else the question could not be answered. Callers must
    // look at rc before they drop an index.
    const KeyDesc& key = desc.keys[k];
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(d, "SELECT \"unique\", partial FROM pragma_index_list(?1) WHERE name = ?2 COLLATE NOCASE",
                            -1, &st, nullptr);
    Stmt hold(st);
    if (rc != SQLITE_OK) return false;
    sqlite3_bind_text(st, 1, desc.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
      return false;
    }
    if (rc != SQLITE_ROW) return false;
    bool unique = sqlite3_column_int(st, 0) != 0;
    bool partial = sqlite3_column_int(st, 1) != 0;
    rc = SQLITE_OK;
    // A partial index leaves rows out, so a walk or a uniqueness check could not rely on it.
    if (unique != key.unique || partial) return false;

    // The filter key = 1 drops the rowid that SQLite appends to each index. st may be overwritten
    // here because hold still owns the first statement, until the reset finalizes it and takes the
    // second.
    rc = sqlite3_prepare_v2(d, "SELECT name, coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno", -1, &st,
                            nullptr);
    hold.reset(st);
    if (rc != SQLITE_OK) return false;
    sqlite3_bind_text(st, 1, key.name.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t n = 0;
    bool same = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* nm = sqlite3_column_text(st, 0);
      const unsigned char* co = sqlite3_column_text(st, 1);
      // More columns than the key has, or an expression, which has no name. The counting goes on,
      // and the test first keeps keyColumns[k][n] in range.
      if (n >= keyColumns[k].size() || !nm) {
        same = false;
        ++n;
        continue;
      }
      int col = keyColumns[k][n];
      if (!SameName(reinterpret_cast<const char*>(nm), desc.columns[col].name)) same = false;
      std::string w = Wanted(k, col);
      if (!w.empty() && (!co || !SameName(reinterpret_cast<const char*>(co), w))) same = false;
      ++n;
    }
    if (rc != SQLITE_DONE) return false;
    rc = SQLITE_OK;
    // The count catches an index that is a true prefix of the key: one over A where the key is A,
    // B passes each comparison but ends with n at 1 instead of 2.
    return same && n == keyColumns[k].size();
  }

  // 0, or 46 (an index missing, declared otherwise or failing its check),
  // 90 (the table's own pages are damaged), 5 (locked).
  int CheckKeys(sqlite3* d) {
    // The declarations come first because they are cheap to compare; the integrity check then
    // reads through the table and its indexes, so the cost of opening grows with the table.
    for (int k = 0; k < static_cast<int>(desc.keys.size()); ++k) {
      int rc = SQLITE_OK;
      if (!IndexMatches(d, k, rc)) {
        if (rc != SQLITE_OK) return Report(d, rc);
        return Fail(kKeysNeedRebuild, "index " + desc.keys[k].name + " of " + desc.name +
                                          " is missing or declared otherwise");
      }
    }
    // Some damage is reported by the root page of a tree and not by a name, so the pages where
    // this table's indexes begin are gathered to tell index trees from the table's own.
    std::set<long long> indexRoots;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(d, "SELECT rootpage FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE",
                                -1, &st, nullptr);
    Stmt hold(st);
    if (rc != SQLITE_OK) return Report(d, rc);
    sqlite3_bind_text(st, 1, desc.name.c_str(), -1, SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) indexRoots.insert(sqlite3_column_int64(st, 0));
    if (rc != SQLITE_DONE) return Report(d, rc);

    rc = sqlite3_prepare_v2(d, "SELECT * FROM pragma_integrity_check(?1)", -1, &st, nullptr);
    hold.reset(st);
    if (rc != SQLITE_OK) return Report(d, rc);
    sqlite3_bind_text(st, 1, desc.name.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> problems;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      std::string line = t ? reinterpret_cast<const char*>(t) : "";
      if (line != "ok") problems.push_back(line);
    }
    if (rc != SQLITE_DONE) return Report(d, rc);
    if (problems.empty()) return kNoError;
    bool onlyIndexes = true;
    for (const std::string& line : problems) {
      bool inIndex = line.find(" index ") != std::string::npos;
      if (!inIndex && line.rfind("Tree ", 0) == 0) {
        long long root = 0;
        // Reads the number after the five characters of "Tree ": "Tree 12 page 40: ..." gives 12,
        // which is an index problem when 12 is in indexRoots. Without a number root stays 0, which
        // is no page.
        std::from_chars(line.data() + 5, line.data() + line.size(), root);
        inIndex = indexRoots.count(root) != 0;
      }
      if (!inIndex) onlyIndexes = false;
    }
    // Damage confined to indexes can be cured by building them again from the rows. A single line
    // about anything else means that the rows themselves are in doubt, so no rebuild is suggested.
    if (onlyIndexes) return Fail(kKeysNeedRebuild, desc.name + ": " + problems.front());
    return FailDriver(desc.name + ": " + problems.front());
  }

  // ---- positions
  std::string Encode(int k) const {
    // Writes the record as text. For key 0 over a CHAR(5) and a Long, row 12 with SMITH and 42
    // gives "K0;R12;T5:SMITHN42;". The length before a text lets it hold ";" or ":" itself. The
    // values come from the snapshot, so edits in the buffer do not count. Without a current record
    // or with an unknown key the result is empty, which Decode refuses.
    if (!current || k < 0 || k >= static_cast<int>(desc.keys.size())) return {};
    std::string p = "K" + std::to_string(k) + ";R" + std::to_string(*current) + ";";
    for (int col : keyColumns[k]) {
      const Value& v = snapshot[col];
      if (IsText(desc.columns[col]))
        p += "T" + std::to_string(v.text.size()) + ":" + v.text;
      else
        p += "N" + std::to_string(v.number) + ";";
    }
    return p;
  }
  bool Decode(std::string_view p, ParsedPosition& out) const {
    // Reads a number that must fill everything from i up to the end character, then moves i past
    // that character. "12x;" fails, since the digits stop before the ";".
    auto number = [&](std::size_t& i, char end, std::int64_t& v) {
      std::size_t j = p.find(end, i);
      if (j == std::string_view::npos) return false;
      auto r = std::from_chars(p.data() + i, p.data() + j, v);
      if (r.ec != std::errc() || r.ptr != p.data() + j) return false;
      i = j + 1;
      return true;
    };
    std::size_t i = 0;
    std::int64_t k = 0;
    if (p.size() < 2 || p[i++] != 'K' || !number(i, ';', k)) return false;
    // Checked before the key is used as an index into keyColumns. Positions come from the caller,
    // so every part is tested before it is used.
    if (k < 0 || k >= static_cast<std::int64_t>(desc.keys.size())) return false;
    if (i >= p.size() || p[i++] != 'R' || !number(i, ';', out.rowid)) return false;
    out.key = static_cast<int>(k);
    out.values.clear();
    for (int col : keyColumns[out.key]) {
      if (i >= p.size()) return false;
      char tag = p[i++];
      Value v;
      if (tag == 'N' && !IsText(desc.columns[col])) {
        if (!number(i, ';', v.number)) return false;
      } else if (tag == 'T' && IsText(desc.columns[col])) {
        std::int64_t len = 0;
        // The length is compared with what is left of the text, so a false one cannot reach past
        // its end.
        if (!number(i, ':', len) || len < 0 || static_cast<std::size_t>(len) > p.size() - i) return false;
        v.text = std::string(p.substr(i, static_cast<std::size_t>(len)));
        i += static_cast<std::size_t>(len);
      } else {
        return false;
      }
      out.values.push_back(std::move(v));
    }
    // Anything left over means that the text was made for a key of another shape.
    return i == p.size();
  }

  // ---- sequential reads
  int Step(bool forward) {
    // Reads one record with a fresh query instead of holding a cursor open, so other copies'
    // changes show between steps. After reading SMITH at row 7, Next asks for (NAME, rowid) >
    // ('SMITH', 7) in that order, LIMIT 1, and finds a second SMITH at row 9 before any later
    // name. Previous turns both the comparison and the order around.
    if (!open) return NotOpen();
    if (!ValidKey(key)) return Fail(kRecordNotAvailable, "no key order set for " + name);
    const std::vector<int>& cols = keyColumns[key];
    std::string exprs, order;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      std::string e = Expr(key, cols[i]);
      exprs += (i ? ", " : "") + e;
      order += e + (forward ? "" : " DESC") + ", ";
    }
    // The rowid makes the order complete. Without it records with equal keys would have no fixed
    // order, and a walk could skip or repeat some.
    order += forward ? "rowid" : "rowid DESC";
    std::string sql = "SELECT rowid, " + columnList + " FROM " + QuoteIdentifier(desc.name);
    if (anchored) {
      std::string op = forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
      std::string lhs = exprs, rhs;
      for (std::size_t i = 0; i < cols.size(); ++i) rhs += (i ? ", ?" : "?");
      if (anchorRowid) {
        lhs += cols.empty() ? "rowid" : ", rowid";
        rhs += cols.empty() ? "?" : ", ?";
      }
      if (!lhs.empty()) sql += " WHERE (" + lhs + ") " + op + " (" + rhs + ")";
    }
    sql += " ORDER BY " + order + " LIMIT 1";

    sqlite3_stmt* st = nullptr;
    int rc = Prepare(sql, st);
    if (rc != SQLITE_OK) return Report(db.get(), rc);
    Query q(st);
    if (anchored) {
      int idx = 1;
      for (std::size_t i = 0; i < cols.size(); ++i) {
        // Values kept from the last read take precedence over the fitted ones; after Set or Reset
        // there are none, and the fitted anchor is bound.
        if (i < anchorStored.size())
          sqlite3_bind_value(st, idx++, anchorStored[i].get());
        else
          BindValue(st, idx++, anchor[i], desc.columns[cols[i]]);
      }
      if (anchorRowid) sqlite3_bind_int64(st, idx, *anchorRowid);
    }
    rc = sqlite3_step(st);
    // Neither the current record nor the anchor moves at the end of a walk. When Next fails after
    // the last record, Previous therefore gives the one before it.
    if (rc == SQLITE_DONE) return Fail(kRecordNotAvailable, std::string("no more records in ") + name);
    if (rc != SQLITE_ROW) return Report(db.get(), rc);
    std::int64_t rowid = sqlite3_column_int64(st, 0);
    Row r = ReadRow(st, 1);
    TakeCurrent(rowid, r);
    // The walk goes on from the key values as stored: a value that does not
    // fit its column (fitted in the record) would otherwise lead back to the
    // same row again and again.
    AnchorAt(key, KeyValues(key, r), rowid, false);
    // The statement is still on its row here, as q resets it when the method returns.
    KeepStoredAnchor(st, 1);
    ClearLastError();
    return kNoError;
  }

  // BEGIN, COMMIT or ROLLBACK of a batch on the open table.
  int Batch(const char* sql) {
    // The batch belongs to the connection, so Add, Put and BuildKeys notice it through the
    // autocommit state and leave its end to the caller. BEGIN IMMEDIATE takes the write lock at
    // once, so a busy file shows here and not at the first change.
    if (!open) return NotOpen();
    int rc = Exec(db.get(), sql);
    if (rc != SQLITE_OK) return Report(db.get(), rc);
    ClearLastError();
    return kNoError;
  }

  // The order becomes key, and the next read goes on from these key values
  // (and the record at rowid, when given): at them when includeIt, else after.
  void AnchorAt(int k, Row values, std::optional<std::int64_t> rowid, bool includeIt) {
    key = k;
    // Stored values of an earlier record would otherwise be bound in place of the new anchor.
    anchorStored.clear();
    anchored = true;
    anchor = std::move(values);
    anchorRowid = rowid;
    inclusive = includeIt;
  }

  int NotOpen() const { return FailDriver("table " + name + " is not open"); }
  bool ValidKey(int k) const { return k >= 0 && k < static_cast<int>(desc.keys.size()); }
  int BadKey(int k) const { return FailDriver("table " + name + " has no key " + std::to_string(k)); }
};

// ---------------------------------------------------------------------------

KeyedTable::KeyedTable(TableDesc desc, std::string directory, std::string name) : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.desc = std::move(desc);
  s.directory = std::move(directory);
  // Read after desc has been moved into the state: an unnamed table goes by the name in its
  // description.
  s.name = name.empty() ? s.desc.name : std::move(name);
  s.columnCollation.assign(s.desc.columns.size(), {});
  s.columnKeyed.assign(s.desc.columns.size(), false);
  for (std::size_t i = 0; i < s.desc.columns.size(); ++i)
    if (IsText(s.desc.columns[i])) s.columnCollation[i] = "BINARY";
  for (const KeyDesc& k : s.desc.keys) {
    std::vector<int> cols;
    for (const std::string& comp : k.components) {
      for (std::size_t i = 0; i < s.desc.columns.size(); ++i) {
        if (SameName(s.desc.columns[i].name, comp)) {
          cols.push_back(static_cast<int>(i));
          s.columnKeyed[i] = true;
          // One key without case is enough to make the column NOCASE, whatever the order of the
          // keys; a key with case then gets its COLLATE BINARY from Expr. This has to be settled
          // here, since TableSql, Expr and CheckColumns rely on it.
          if (IsText(s.desc.columns[i]) && !k.caseSensitive) s.columnCollation[i] = "NOCASE";
          break;
        }
      }
    }
    s.keyColumns.push_back(std::move(cols));
  }
  for (std::size_t i = 0; i < s.desc.columns.size(); ++i)
    s.columnList += (i ? ", " : "") + QuoteIdentifier(s.desc.columns[i].name);
  s.row.assign(s.desc.columns.size(), Value{});
  s.Normalize(s.row);
}

KeyedTable::~KeyedTable() = default;

const TableDesc& KeyedTable::desc() const { return s_->desc; }
const std::string& KeyedTable::name() const { return s_->name; }
const std::string& KeyedTable::directory() const { return s_->directory; }
bool KeyedTable::IsOpen() const { return s_->open; }
TableAccess KeyedTable::access() const { return s_->access; }

void KeyedTable::Bind(RecordBinder* binder) {
  // The table calls the binder at each read and write of the buffer, so it must outlive the table
  // or be replaced by null, which brings the table's own row back into use.
  s_->binder = binder;
  if (binder) binder->Clear();
}

// Makes what is missing and leaves an existing table and its indexes as they are. It uses a
// connection of its own and does not open the table; Open has to follow.
int KeyedTable::Create() {
  State& s = *s_;
  s.createBusy = false;
  if (!IsDirectory(s.directory)) return Fail(kFileNotFound, "no directory " + s.directory);
  Db db;
  int code = OpenConnection(StoragePath(s.directory), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db);
  if (code) return code;
  // Table and indexes are made in one transaction, so another copy sees either none of them or
  // all.
  int rc = Exec(db.get(), "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = Exec(db.get(), s.TableSql());
  for (int k = 0; rc == SQLITE_OK && k < static_cast<int>(s.desc.keys.size()); ++k) rc = Exec(db.get(), s.IndexSql(k));
  if (rc == SQLITE_OK) rc = Exec(db.get(), "COMMIT");
  if (rc != SQLITE_OK) {
    // Taken before the ROLLBACK, which would replace the connection's message.
    Failure f = Capture(db.get(), rc);
    s.createBusy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    Exec(db.get(), "ROLLBACK");
    return f.Apply();
  }
  ClearLastError();
  return kNoError;
}

bool KeyedTable::createBusy() const { return s_->createBusy; }

// The connection stays local until every check has passed, so a failed Open leaves the table
// closed and its state as it was. After kKeysNeedRebuild the caller can run BuildKeys on the
// closed table and open it again.
int KeyedTable::Open(TableAccess access) {
  State& s = *s_;
  if (s.open) return Fail(kAlreadyOpen, s.name + " is already open");
  std::string path = StoragePath(s.directory);
  if (!FileExists(path)) return Fail(kFileNotFound, "no storage file " + path);
  bool write = access == TableAccess::ReadWriteShared;
  if (write && ::access(path.c_str(), W_OK) != 0) return Fail(kAccessDenied, "storage file is read-only: " + path);
  Db db;
  int code = OpenConnection(path, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, db);
  if (code) return code;
  // SQLite may fall back to a read-only connection when it cannot write, and would then fail only
  // at the first change.
  if (write && sqlite3_db_readonly(db.get(), "main") == 1)
    return Fail(kAccessDenied, "storage file is read-only: " + path);
  code = s.CheckColumns(db.get());
  if (!code) code = s.CheckKeys(db.get());
  if (code) return code;
  s.db = std::move(db);
  s.open = true;
  s.access = access;
  s.current.reset();
  s.snapshot.clear();
  s.key = -1;
  s.anchored = false;
  ClearLastError();
  return kNoError;
}

void KeyedTable::Close() {
  State& s = *s_;
  // The statements have to be finalized before the connection they belong to is closed.
  s.cache.clear();
  s.db.reset();
  s.open = false;
  s.current.reset();
  s.snapshot.clear();
  s.key = -1;
  s.anchored = false;
  ClearLastError();
}

// Works on an open table through its own connection, and on a closed one through a temporary
// connection, which is what a failed Open needs.
int KeyedTable::BuildKeys() {
  State& s = *s_;
  Db own;
  sqlite3* d = s.db.get();
  if (!s.open) {
    std::string path = StoragePath(s.directory);
    if (!FileExists(path)) return Fail(kFileNotFound, "no storage file " + path);
    int code = OpenConnection(path, SQLITE_OPEN_READWRITE, own);
    if (code) return code;
    d = own.get();
  }
  // Zero inside a caller's batch; then nothing is begun, committed or rolled back here.
  bool outer = sqlite3_get_autocommit(d) != 0;
  int rc = outer ? Exec(d, "BEGIN IMMEDIATE") : SQLITE_OK;
  if (rc != SQLITE_OK) return Report(d, rc);
  int code = s.CheckColumns(d);
  if (code) {
    if (outer) Exec(d, "ROLLBACK");
    return code;
  }
  for (int k = 0; rc == SQLITE_OK && k < static_cast<int>(s.desc.keys.size()); ++k) {
    // An index declared as wanted is refilled from the rows; a different one is dropped and made
    // again. When IndexMatches could not tell, rc is set, neither branch runs and the loop ends.
    // If the rows hold duplicates of a unique key, building fails with kDuplicateKey, and a
    // transaction begun here is rolled back with the old indexes intact.
    if (s.IndexMatches(d, k, rc)) {
      rc = Exec(d, "REINDEX " + QuoteIdentifier(s.desc.keys[k].name));
    } else if (rc == SQLITE_OK) {
      rc = Exec(d, "DROP INDEX IF EXISTS " + QuoteIdentifier(s.desc.keys[k].name));
      if (rc == SQLITE_OK) rc = Exec(d, s.IndexSql(k));
    }
  }
  if (rc == SQLITE_OK && outer) rc = Exec(d, "COMMIT");
  if (rc != SQLITE_OK) {
    Failure f = Capture(d, rc);
    if (outer) Exec(d, "ROLLBACK");
    return f.Apply();
  }
  ClearLastError();
  return kNoError;
}

// Finds the record whose key values equal those in the buffer; among equals the one with the
// lowest rowid. It also anchors the walk there, so Next goes on behind it. When nothing is found,
// the buffer, the current record and the anchor stay as they were.
int KeyedTable::Get(int key) {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  if (!s.ValidKey(key)) return s.BadKey(key);
  const std::vector<int>& cols = s.keyColumns[key];
  std::string where, order;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    std::string e = s.Expr(key, cols[i]);
    where += (i ? " AND " : " WHERE ") + e + " = ?" + std::to_string(i + 1);
    order += e + ", ";
  }
  std::string sql = "SELECT rowid, " + s.columnList + " FROM " + QuoteIdentifier(s.desc.name) + where + " ORDER BY " + order +
                    "rowid LIMIT 1";
  sqlite3_stmt* st = nullptr;
  int rc = s.Prepare(sql, st);
  if (rc != SQLITE_OK) return Report(s.db.get(), rc);
  Query q(st);
  Row buf = s.WrittenBuffer();
  for (std::size_t i = 0; i < cols.size(); ++i)
    State::BindValue(st, static_cast<int>(i + 1), buf[cols[i]], s.desc.columns[cols[i]]);
  rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return Fail(kRecordNotFound, "no record with this " + s.desc.keys[key].name + " in " + s.name);
  if (rc != SQLITE_ROW) return Report(s.db.get(), rc);
  std::int64_t rowid = sqlite3_column_int64(st, 0);
  Row r = s.ReadRow(st, 1);
  s.TakeCurrent(rowid, r);
  s.AnchorAt(key, s.KeyValues(key, r), rowid, false);
  s.KeepStoredAnchor(st, 1);
  ClearLastError();
  return kNoError;
}

// Chooses the order without reading: Next then gives the first record and Previous the last.
int KeyedTable::SetOrder(int key) {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  if (!s.ValidKey(key)) return s.BadKey(key);
  s.key = key;
  s.anchored = false;
  s.anchorRowid.reset();
  ClearLastError();
  return kNoError;
}

// Starts a walk from the buffer's key values without reading, so it succeeds even when no record
// has them. With SMITH in the buffer, Next gives the first SMITH or else the first later name, and
// Previous the last SMITH or else the nearest earlier name.
int KeyedTable::Set(int key) {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  if (!s.ValidKey(key)) return s.BadKey(key);
  s.AnchorAt(key, s.KeyValues(key, s.Buffer()), std::nullopt, true);
  ClearLastError();
  return kNoError;
}

int KeyedTable::Next() { return s_->Step(true); }

int KeyedTable::Previous() { return s_->Step(false); }

// The counter and the row are written in one transaction, so a failed insert does not use up a
// number. A duplicate key undoes just this insert when a batch is running. The walk's anchor is
// not moved.
int KeyedTable::Add() {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  sqlite3* d = s.db.get();
  // A new row takes a row number no row of this storage ever had, so that a
  // position another copy holds never comes to name a new row. The highest
  // number given is kept in the file's user version, under the write lock.
  ChangeTransaction tx(d);
  if (int rc = tx.Begin(); rc != SQLITE_OK) return Report(d, rc);
  std::int64_t given = 0, highest = 0;
  {
    sqlite3_stmt* st = nullptr;
    int rc = s.Prepare("SELECT (SELECT user_version FROM pragma_user_version), (SELECT max(rowid) FROM " +
                           QuoteIdentifier(s.desc.name) + ")",
                       st);
    if (rc != SQLITE_OK) return tx.Rollback(Report(d, rc));
    Query q(st);
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) return tx.Rollback(Report(d, rc));
    // The user version is shared by the tables of the file, so rows added to another table move it
    // on too. For an empty table max(rowid) is null, which reads as 0.
    given = sqlite3_column_int64(st, 0);
    highest = sqlite3_column_int64(st, 1);
  }
  // If row 41 was the highest and has been deleted, given is 41 and highest 40, so the new row
  // gets 42 and not 41 again.
  const std::int64_t rowid = std::max(given, highest) + 1;
  std::string marks;
  for (std::size_t i = 0; i < s.desc.columns.size(); ++i) marks += ", ?";
  sqlite3_stmt* st = nullptr;
  int rc = s.Prepare("INSERT INTO " + QuoteIdentifier(s.desc.name) + " (rowid, " + s.columnList + ") VALUES (?" + marks + ")", st);
  if (rc != SQLITE_OK) return tx.Rollback(Report(d, rc));
  Row buf = s.WrittenBuffer();
  {
    Query q(st);
    sqlite3_bind_int64(st, 1, rowid);
    for (std::size_t i = 0; i < s.desc.columns.size(); ++i)
      State::BindValue(st, static_cast<int>(i + 2), buf[i], s.desc.columns[i]);
    rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return tx.Rollback(Report(d, rc));
  }
  // The user version is a 32-bit number; past it, numbers go on from the highest row.
  if (rowid <= std::numeric_limits<std::int32_t>::max()) {
    rc = Exec(d, "PRAGMA user_version = " + std::to_string(rowid));
    if (rc != SQLITE_OK) return tx.Rollback(Report(d, rc));
  }
  rc = tx.Commit();
  if (rc != SQLITE_OK) return tx.Rollback(Report(d, rc));
  // The buffer as bound is what a later read returns, so it can serve as the snapshot without
  // reading the row back.
  s.TakeCurrent(rowid, buf);
  ClearLastError();
  return kNoError;
}

// Writes the buffer over the current record, provided the file still holds that record as it was
// last read or written here. Every column is written, changed or not.
int KeyedTable::Put() {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  if (!s.current) return Fail(kRecordNotAvailable, "no current record in " + s.name);
  sqlite3* d = s.db.get();
  // Inside a batch the write lock is already held; otherwise take it, so that
  // no other copy can write between the comparison and the update.
  ChangeTransaction tx(d);
  if (int rc = tx.Begin(); rc != SQLITE_OK) return Report(d, rc);
  Row stored;
  int code = s.ReadByRowid(*s.current, stored);
  if (code == kRecordNotFound) return tx.Rollback(Fail(kChangedByOther, "the record was deleted by another station"));
  if (code) return tx.Rollback(code);
  // Compares all declared columns, so a change by another copy to a field this caller did not
  // touch is refused as well. The caller has to read the record again before it can write.
  if (stored != s.snapshot) return tx.Rollback(Fail(kChangedByOther, "the record was changed by another station"));

  std::string sets;
  for (std::size_t i = 0; i < s.desc.columns.size(); ++i) sets += (i ? ", " : "") + QuoteIdentifier(s.desc.columns[i].name) + " = ?";
  sqlite3_stmt* st = nullptr;
  int rc = s.Prepare("UPDATE " + QuoteIdentifier(s.desc.name) + " SET " + sets + " WHERE rowid = ?", st);
  if (rc != SQLITE_OK) return tx.Rollback(Report(d, rc));
  Row buf = s.WrittenBuffer();
  // The outcome is carried out of the block so that the statement is reset before the transaction
  // ends.
  code = kNoError;
  {
    Query q(st);
    for (std::size_t i = 0; i < s.desc.columns.size(); ++i)
      State::BindValue(st, static_cast<int>(i + 1), buf[i], s.desc.columns[i]);
    sqlite3_bind_int64(st, static_cast<int>(s.desc.columns.size() + 1), *s.current);
    rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) code = Report(d, rc);
  }
  if (code) return tx.Rollback(code);
  rc = tx.Commit();
  if (rc != SQLITE_OK) return tx.Rollback(Report(d, rc));
  // Makes the written row the new snapshot; without this a second Put would take its own first
  // change for another copy's.
  s.TakeCurrent(*s.current, buf);
  ClearLastError();
  return kNoError;
}

// A single statement needs no explicit transaction. The row is found by rowid alone. The anchor
// stays where it was, so a walk can delete the record it has just read and go on with Next.
int KeyedTable::Delete() {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  if (!s.current) return Fail(kRecordNotAvailable, "no current record in " + s.name);
  sqlite3_stmt* st = nullptr;
  int rc = s.Prepare("DELETE FROM " + QuoteIdentifier(s.desc.name) + " WHERE rowid = ?1", st);
  if (rc != SQLITE_OK) return Report(s.db.get(), rc);
  Query q(st);
  sqlite3_bind_int64(st, 1, *s.current);
  rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return Report(s.db.get(), rc);
  // The statement succeeds even when the row is already gone; the number of changed rows tells the
  // difference.
  if (sqlite3_changes(s.db.get()) == 0) return Fail(kRecordNotFound, "the record is no longer in " + s.name);
  s.current.reset();
  s.snapshot.clear();
  ClearLastError();
  return kNoError;
}

std::string KeyedTable::Position(int key) const { return s_->Encode(key); }

// Reads the record at a position made by Position, without moving the walk. A malformed position,
// a deleted row and a row whose key values differ all answer kRecordNotFound; changes outside the
// key do not matter.
int KeyedTable::Reget(std::string_view position) {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  ParsedPosition p;
  if (!s.Decode(position, p)) return Fail(kRecordNotFound, "not a position of " + s.name);
  Row r;
  int code = s.ReadByRowid(p.rowid, r);
  if (code) return code;
  // The row there must still be the one the position was taken from.
  if (s.KeyValues(p.key, r) != p.values)
    return Fail(kRecordNotFound, "the record at this position in " + s.name + " is no longer the one read");
  s.TakeCurrent(p.rowid, r);
  ClearLastError();
  return kNoError;
}

// Lets a walk go on from a saved position: the next step gives the record itself if it is still
// there, else its neighbour in the direction of the step.
int KeyedTable::Reset(int key, std::string_view position) {
  State& s = *s_;
  if (!s.open) return s.NotOpen();
  if (!s.ValidKey(key)) return s.BadKey(key);
  ParsedPosition p;
  if (!s.Decode(position, p)) return Fail(kRecordNotFound, "not a position of " + s.name);
  Row values = std::move(p.values);
  // The position holds the values of its own key, and with those the row need not exist any more.
  // For another key the values have to come from the row, so a deleted record then answers
  // kRecordNotFound.
  if (p.key != key) {
    Row r;
    int code = s.ReadByRowid(p.rowid, r);
    if (code) return code;
    values = s.KeyValues(key, r);
  }
  s.AnchorAt(key, std::move(values), p.rowid, true);
  ClearLastError();
  return kNoError;
}

int KeyedTable::Begin() { return s_->Batch("BEGIN IMMEDIATE"); }

int KeyedTable::Commit() { return s_->Batch("COMMIT"); }

int KeyedTable::Rollback() { return s_->Batch("ROLLBACK"); }

int KeyedTable::Records(std::int64_t& count) {
  State& s = *s_;
  // Set first, so the caller has 0 and not an old count when the method fails.
  count = 0;
  if (!s.open) return s.NotOpen();
  sqlite3_stmt* st = nullptr;
  int rc = s.Prepare("SELECT count(*) FROM " + QuoteIdentifier(s.desc.name), st);
  if (rc != SQLITE_OK) return Report(s.db.get(), rc);
  Query q(st);
  rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) return Report(s.db.get(), rc);
  count = sqlite3_column_int64(st, 0);
  ClearLastError();
  return kNoError;
}

Row KeyedTable::CurrentRow() const { return s_->Buffer(); }

// Fills the record buffer and nothing else: the file is unchanged until Add or Put, and the
// current record stays the one Put will write to.
void KeyedTable::SetRow(Row row) {
  s_->Normalize(row);
  s_->Load(row);
}

// Empties the buffer to blanks and zeros but keeps the current record, so a Put after this writes
// to that same record.
void KeyedTable::ClearRecord() {
  State& s = *s_;
  if (s.binder) {
    s.binder->Clear();
  } else {
    s.row.assign(s.desc.columns.size(), Value{});
    s.Normalize(s.row);
  }
}

// Ignores case; -1 when there is no such column, which MigrateStorage uses to refuse an undeclared
// one.
int KeyedTable::ColumnIndex(std::string_view column) const {
  for (std::size_t i = 0; i < s_->desc.columns.size(); ++i)
    if (SameName(s_->desc.columns[i].name, column)) return static_cast<int>(i);
  return -1;
}

bool KeyedTable::HasCurrentRecord() const { return s_->current.has_value(); }

}  // namespace vsk

// ---------------------------------------------------------------------------
// The migration step of the storage file.

namespace vsk {

namespace {

// Copies the committed state of a storage file to target, through a temporary
// file renamed over it, so that a failed copy never leaves half a backup.
int CopyStorage(const std::string& source, const std::string& target) {
  // The process number keeps two copies from writing the same temporary file, and a leftover from
  // an earlier run is removed first.
  const std::string temp = target + ".tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  Db from, to;
  int code = OpenConnection(source, SQLITE_OPEN_READONLY, from);
  if (code) return code;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  to.reset(raw);
  if (rc != SQLITE_OK) return Report(to.get(), rc);
  sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!b) return Report(to.get(), sqlite3_errcode(to.get()));
  rc = sqlite3_backup_step(b, -1);
  int done = sqlite3_backup_finish(b);
  // Finishing has to happen in any case, as it releases the backup. Its result counts only when
  // the step reported the copy complete, so an earlier failure is not replaced.
  if (rc == SQLITE_DONE) rc = done;
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    Failure f = Capture(to.get(), rc);
    to.reset();
    ::unlink(temp.c_str());
    return f.Apply();
  }
  // Closed before the rename, so that the file is complete when it takes the target's name.
  to.reset();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return Fail(kAccessDenied, "cannot write the backup " + target);
  }
  return kNoError;
}

// SQLite refuses to add a NOT NULL column without a default other than null. Blanks at full width
// are what FitText makes of an empty text, so existing rows look like records written with an
// empty field.
std::string DefaultLiteral(const ColumnDesc& c) {
  if (!IsText(c)) return "0";
  return "'" + std::string(static_cast<std::size_t>(c.width > 0 ? c.width : 0), ' ') + "'";
}

}  // namespace

// Adds the columns named in steps that the stored tables lack. A missing file is no error.
// Everything happens in one transaction, after a backup beside the file, so a failure leaves the
// tables as they were.
int MigrateStorage(const std::string& directory, const std::vector<const KeyedTable*>& tables,
                   const std::vector<ColumnAddition>& steps) {
  const std::string path = StoragePath(directory);
  ClearLastError();
  if (!FileExists(path)) return kNoError;

  // The steps still to do: (table, column index) where the stored table lacks the column.
  struct Pending {
    const KeyedTable::State* table;
    int column;
    const ColumnAddition* step;
  };
  // A step belongs to the first given table of its name and is passed over when there is none. The
  // list is emptied first, because this runs twice on the same vector.
  auto pending = [&](sqlite3* d, std::vector<Pending>& out) {
    out.clear();
    for (const ColumnAddition& step : steps) {
      for (const KeyedTable* t : tables) {
        const KeyedTable::State& s = *t->s_;
        if (!SameName(s.desc.name, step.table)) continue;
        std::map<std::string, std::string> stored;
        if (int code = StoredColumns(d, s.desc.name, stored)) return code;
        if (stored.empty()) break;  // no table yet: Create makes it whole
        int col = t->ColumnIndex(step.column);
        if (col < 0) return FailDriver("column " + step.column + " is not declared in " + s.desc.name);
        if (!stored.count(Lower(step.column))) out.push_back({&s, col, &step});
        break;
      }
    }
    return static_cast<int>(kNoError);
  };

  Db db;
  if (int code = OpenConnection(path, SQLITE_OPEN_READWRITE, db)) return code;
  sqlite3* d = db.get();
  std::vector<Pending> todo;
  if (int code = pending(d, todo)) return code;
  // The usual case: nothing to add, so neither the write lock nor a backup is needed.
  if (todo.empty()) return kNoError;

  // Another copy may be migrating: the write lock orders them, and the steps
  // are looked at again under it.
  int rc = Exec(d, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return Report(d, rc);
  auto rollback = [&](int code) {
    Exec(d, "ROLLBACK");
    return code;
  };
  if (int code = pending(d, todo)) return rollback(code);
  // Another copy did the work while this one waited for the lock; the rollback just releases it.
  if (todo.empty()) return rollback(kNoError);

  // The write lock is held and nothing has been changed yet, so the copy, read through a second
  // connection, is the state just before the migration.
  if (int code = CopyStorage(path, path + ".bak")) return rollback(code);

  std::set<const KeyedTable::State*> changed;
  for (const Pending& p : todo) {
    const KeyedTable::State& s = *p.table;
    const ColumnDesc& c = s.desc.columns[static_cast<std::size_t>(p.column)];
    std::string sql = "ALTER TABLE " + QuoteIdentifier(s.desc.name) + " ADD COLUMN " + QuoteIdentifier(c.name) + " " + TypeName(c) +
                      " NOT NULL DEFAULT " + DefaultLiteral(c);
    // Uses the collation the declaration gives a new table, which CheckColumns will ask for if a
    // key uses the column.
    if (IsText(c)) sql += " COLLATE " + s.columnCollation[static_cast<std::size_t>(p.column)];
    rc = Exec(d, sql);
    // The fill is an SQL expression computed for each row, so it can draw on the row's other
    // columns. Without one the default stays.
    if (rc == SQLITE_OK && !p.step->fill.empty()) {
      std::string update = "UPDATE " + QuoteIdentifier(s.desc.name) + " SET " + QuoteIdentifier(c.name) + " = ";
      if (IsText(c))
        update += "CAST(substr(CAST((" + p.step->fill + ") || ?1 AS BLOB), 1, " + std::to_string(c.width) + ") AS TEXT)";
      else
        update += "CAST((" + p.step->fill + ") AS INTEGER)";
      sqlite3_stmt* raw = nullptr;
      rc = sqlite3_prepare_v2(d, update.c_str(), -1, &raw, nullptr);
      Stmt st(raw);
      if (rc == SQLITE_OK) {
        if (IsText(c)) {
          std::string blanks(static_cast<std::size_t>(c.width > 0 ? c.width : 0), ' ');
          sqlite3_bind_text(raw, 1, blanks.data(), static_cast<int>(blanks.size()), SQLITE_TRANSIENT);
        }
        rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
      }
    }
    if (rc != SQLITE_OK) return rollback(Report(d, rc));
    changed.insert(&s);
  }
  // Keys over an added column are built as declared (an index of that name
  // declared over the old columns is made again; it holds nothing of its own).
  for (const KeyedTable::State* s : changed) {
    // Runs after all columns have been added, because a key may span several of them. Keys that
    // use no added column are left alone; Open checks them anyway.
    for (int k = 0; k < static_cast<int>(s->desc.keys.size()); ++k) {
      bool overAdded = false;
      for (const Pending& p : todo)
        if (p.table == s)
          for (int col : s->keyColumns[static_cast<std::size_t>(k)]) overAdded = overAdded || col == p.column;
      if (!overAdded) continue;
      // IndexMatches is not declared const but changes nothing in the state; it reads the
      // description and uses the connection given.
      KeyedTable::State& ms = const_cast<KeyedTable::State&>(*s);
      if (ms.IndexMatches(d, k, rc)) continue;
      if (rc == SQLITE_OK) rc = Exec(d, "DROP INDEX IF EXISTS " + QuoteIdentifier(s->desc.keys[static_cast<std::size_t>(k)].name));
      if (rc == SQLITE_OK) rc = Exec(d, s->IndexSql(k));
      if (rc != SQLITE_OK) return rollback(Report(d, rc));
    }
  }
  // The columns, their contents and the indexes become visible to other copies together.
  rc = Exec(d, "COMMIT");
  if (rc != SQLITE_OK) return rollback(Report(d, rc));
  ClearLastError();
  return kNoError;
}

}  // namespace vsk
