/*
 * Compiles SQL by its explicit length, so sql needs no terminating zero, and gives the caller
 * ownership.
 */
#include "runtime/sqlite/sqlitedb.h"

namespace vsk {

SqliteStmt PrepareStatement(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return {};
  }
  return SqliteStmt(raw);
}

}  // namespace vsk
