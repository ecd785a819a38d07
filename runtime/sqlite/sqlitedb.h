#pragma once
// The one binding of SQLite's C API that the dictionary's storage and the
// export's writers share: a connection and a statement that close and
// finalise themselves, and a statement prepared in one call. Toolkit-free,
// below both, so that vskdump reaches SQLite without the dictionary.
#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace vsk {

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;

struct SqliteFinalize {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using SqliteStmt = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// The statement sql prepared on db; empty when it cannot be prepared
// (sqlite3_errmsg(db) says why).
SqliteStmt PrepareStatement(sqlite3* db, std::string_view sql);

}  // namespace vsk
