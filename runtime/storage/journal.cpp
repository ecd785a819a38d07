/*
 * Logs edits to files in an SQLite database, as the bytes before and after each one, and finds the
 * edit to undo or redo next. The constructor opens the database and sets it up; db_ is set only
 * when all of that works, and while it is null the other methods return an empty result. One
 * transaction stores a change together with its byte ranges, and queries join them again into
 * entries. SetUndone changes only the mark in the log; nothing here writes to the logged files.
 */
#include "runtime/storage/journal.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace vsk {

// The path is made absolute and tidied as text only, so symbolic links in it stay, while stat
// follows them and gives the target's device and inode. When stat fails, both keep their defaults.
FileIdentity IdentityOf(const std::string& path) {
  FileIdentity id;
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  id.path = ec ? path : whole.lexically_normal().string();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
  }
  return id;
}

namespace {

// Bounds each wait for a lock, both in SQLite's own busy handler and in the constructor's retry
// loop.
constexpr int kBusyMs = 5000;

// UNDONE is 0 for a change in effect, else its place in the order of undoing. AUTOINCREMENT never
// reuses an ID, so ID order is the order of recording.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS CHANGELOG (ID INTEGER PRIMARY KEY AUTOINCREMENT, PATH TEXT NOT NULL, "
    "DEVICE INTEGER NOT NULL, INODE INTEGER NOT NULL, RECORD INTEGER NOT NULL, MEMO INTEGER NOT NULL, "
    "SAVED TEXT NOT NULL, UNDONE INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS CHANGELOG_FILE ON CHANGELOG (DEVICE, INODE, ID);"
    "CREATE TABLE IF NOT EXISTS CHANGEBYTES (CHANGE INTEGER NOT NULL REFERENCES CHANGELOG(ID), "
    "SEQ INTEGER NOT NULL, FILE INTEGER NOT NULL, POSITION INTEGER NOT NULL, BEFORE BLOB NOT NULL, "
    "AFTER BLOB NOT NULL, PRIMARY KEY (CHANGE, SEQ));";

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A prepared statement, finalised when it goes.
class Statement {
 public:
  // A failed prepare leaves s_ null, so callers check ok() before binding or stepping.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }
  void Bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of Now() can be
  // bound.
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // An empty string still has a non-null data pointer, so it is stored as a zero-length blob and
  // not as NULL, which the NOT NULL columns would refuse.
  void BindBlob(int i, const std::string& bytes) {
    sqlite3_bind_blob(s_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  std::string Text(int c) const {
    const auto* t = sqlite3_column_text(s_, c);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }
  // SQLite returns a null pointer for a zero-length blob, so that case reads back as an empty
  // string.
  std::string Blob(int c) const {
    const void* b = sqlite3_column_blob(s_, c);
    return b ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// The identity's WHERE: the same device and inode when known, else the path.
void BindFile(Statement& s, int first, const FileIdentity& f) {
  s.Bind(first, static_cast<std::int64_t>(f.device));
  s.Bind(first + 1, static_cast<std::int64_t>(f.inode));
  s.Bind(first + 2, f.path);
}
// With a known inode the path is ignored, so a file renamed on its device keeps its history. The
// numbers let ?2 be used three times from one binding; they must match BindFile, and Query's limit
// follows as ?4.
constexpr const char* kSameFile = "((DEVICE = ?1 AND INODE = ?2 AND ?2 <> 0) OR (?2 = 0 AND PATH = ?3))";

}  // namespace

struct Journal::Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
  int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

Journal::Journal(const std::string& storagePath) {
  auto d = std::make_unique<Db>();
  if (sqlite3_open_v2(storagePath.c_str(), &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and the reason is read from
    // it. Db's destructor then closes it.
    why_ = d->db ? sqlite3_errmsg(d->db) : "cannot open " + storagePath;
    return;
  }
  sqlite3_busy_timeout(d->db, kBusyMs);
  // WAL as the dictionary's tables have it; setting it waits for other copies.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMs);
  int rc = SQLITE_BUSY;
  while ((rc = d->Exec("PRAGMA journal_mode=WAL")) == SQLITE_BUSY && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (rc == SQLITE_OK) rc = d->Exec("PRAGMA synchronous=NORMAL");
  if (rc == SQLITE_OK) rc = d->Exec(kSchema);
  if (rc != SQLITE_OK) {
    why_ = sqlite3_errmsg(d->db);
    return;
  }
  db_ = std::move(d);
}

Journal::~Journal() = default;

// Returns the new change's ID, or 0 when nothing was stored; SQLite numbers these rows from 1, so
// 0 is free to mean failure.
std::int64_t Journal::Record(const FileIdentity& file, std::int64_t record, bool memo,
                             const std::vector<ChangedBytes>& bytes) {
  if (!db_) return 0;
  sqlite3* db = db_->db;
  // IMMEDIATE takes the write lock at once, so any wait for another writer comes before the first
  // insert.
  if (db_->Exec("BEGIN IMMEDIATE") != SQLITE_OK) {
    why_ = sqlite3_errmsg(db);
    return 0;
  }
  // The message is taken before the ROLLBACK, which would replace it with its own outcome.
  auto fail = [&] {
    why_ = sqlite3_errmsg(db);
    db_->Exec("ROLLBACK");
    return std::int64_t{0};
  };
  Statement add(db, "INSERT INTO CHANGELOG (PATH, DEVICE, INODE, RECORD, MEMO, SAVED) VALUES (?, ?, ?, ?, ?, ?)");
  if (!add.ok()) return fail();
  add.Bind(1, file.path);
  add.Bind(2, static_cast<std::int64_t>(file.device));
  add.Bind(3, static_cast<std::int64_t>(file.inode));
  add.Bind(4, record);
  add.Bind(5, memo ? 1 : 0);
  add.Bind(6, Now());
  if (sqlite3_step(add.get()) != SQLITE_DONE) return fail();
  // Must be read before the CHANGEBYTES inserts, since each of them changes the last row ID.
  const std::int64_t id = sqlite3_last_insert_rowid(db);
  Statement part(db, "INSERT INTO CHANGEBYTES (CHANGE, SEQ, FILE, POSITION, BEFORE, AFTER) VALUES (?, ?, ?, ?, ?, ?)");
  if (!part.ok()) return fail();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A statement that has been stepped must be reset before it takes new bindings; on the first
    // pass this does nothing.
    sqlite3_reset(part.get());
    part.Bind(1, id);
    part.Bind(2, static_cast<std::int64_t>(i));
    part.Bind(3, bytes[i].file);
    part.Bind(4, bytes[i].position);
    part.BindBlob(5, bytes[i].before);
    part.BindBlob(6, bytes[i].after);
    if (sqlite3_step(part.get()) != SQLITE_DONE) return fail();
  }
  if (db_->Exec("COMMIT") != SQLITE_OK) return fail();
  return id;
}

// where and order are pasted into the SQL, so they must be fixed text from this code, and a
// non-empty where has to begin with " AND". On failure why_ is set and the list is empty.
std::vector<JournalEntry> Journal::Query(const FileIdentity& file, const char* where, const char* order,
                                         std::size_t most) {
  std::vector<JournalEntry> out;
  if (!db_) return out;
  sqlite3* db = db_->db;
  const std::string sql = std::string("SELECT ID, PATH, DEVICE, INODE, RECORD, MEMO, SAVED, UNDONE FROM CHANGELOG WHERE ") +
                          kSameFile + where + " ORDER BY " + order + " LIMIT ?4";
  // One read transaction, so the entries and their bytes agree.
  db_->Exec("BEGIN");
  Statement q(db, sql.c_str());
  Statement bytes(db, "SELECT FILE, POSITION, BEFORE, AFTER FROM CHANGEBYTES WHERE CHANGE = ? ORDER BY SEQ");
  if (q.ok() && bytes.ok()) {
    BindFile(q, 1, file);
    q.Bind(4, static_cast<std::int64_t>(most));
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
      JournalEntry e;
      e.id = sqlite3_column_int64(q.get(), 0);
      e.file.path = q.Text(1);
      e.file.device = static_cast<std::uint64_t>(sqlite3_column_int64(q.get(), 2));
      e.file.inode = static_cast<std::uint64_t>(sqlite3_column_int64(q.get(), 3));
      e.record = sqlite3_column_int64(q.get(), 4);
      e.memo = sqlite3_column_int64(q.get(), 5) != 0;
      e.at = q.Text(6);
      e.undone = sqlite3_column_int64(q.get(), 7) != 0;
      // The one byte query is run again for each change, and SEQ returns the ranges in the order
      // Record received them.
      sqlite3_reset(bytes.get());
      bytes.Bind(1, e.id);
      while (sqlite3_step(bytes.get()) == SQLITE_ROW)
        e.bytes.push_back({static_cast<int>(sqlite3_column_int64(bytes.get(), 0)), sqlite3_column_int64(bytes.get(), 1),
                           bytes.Blob(2), bytes.Blob(3)});
      out.push_back(std::move(e));
    }
  } else {
    why_ = sqlite3_errmsg(db);
  }
  // Ends the read transaction on the failure path too; left open, it would make the next BEGIN
  // fail.
  db_->Exec("COMMIT");
  return out;
}

std::vector<JournalEntry> Journal::Changes(const FileIdentity& file, std::size_t most) {
  return Query(file, "", "ID DESC", most);
}

std::optional<JournalEntry> Journal::LastDone(const FileIdentity& file) {
  auto v = Query(file, " AND UNDONE = 0", "ID DESC", 1);
  if (v.empty()) return std::nullopt;
  return std::move(v.front());
}

// Ordered by UNDONE, not ID: after undoing change 3 and then change 2, their marks are 1 and 2, so
// change 2 comes back first.
std::optional<JournalEntry> Journal::LastUndone(const FileIdentity& file) {
  auto v = Query(file, " AND UNDONE > 0", "UNDONE DESC", 1);
  if (v.empty()) return std::nullopt;
  return std::move(v.front());
}

// The next mark is one above the highest in the whole log, across all files, so one file's marks
// may have gaps but still rise. Redoing sets the mark back to 0, which makes the change visible to
// LastDone again.
bool Journal::SetUndone(std::int64_t id, bool undone) {
  if (!db_) return false;
  // An undo takes the next number in the order of undoing, so Redo takes the
  // change undone last.
  Statement s(db_->db, undone ? "UPDATE CHANGELOG SET UNDONE = (SELECT COALESCE(MAX(UNDONE), 0) + 1 FROM CHANGELOG) "
                                "WHERE ID = ?"
                              : "UPDATE CHANGELOG SET UNDONE = 0 WHERE ID = ?");
  if (!s.ok()) {
    why_ = sqlite3_errmsg(db_->db);
    return false;
  }
  s.Bind(1, id);
  if (sqlite3_step(s.get()) != SQLITE_DONE) {
    why_ = sqlite3_errmsg(db_->db);
    return false;
  }
  // An unknown id updates no row and gives false, with why_ left as it was.
  return sqlite3_changes(db_->db) == 1;
}

}  // namespace vsk
