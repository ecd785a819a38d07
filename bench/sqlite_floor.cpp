// The floor of a conversion into SQLite: the rows of a table vskdump made
// (FROM.db, read into memory first, outside the timing) written into a new
// database TO.db as vskdump writes one: a temporary file beside it with the
// same pragmas, the same CREATE TABLE, the same multi-row INSERT bound value
// by value, the same CREATE INDEX statements, COMMIT, fsync and rename. What
// is left is SQLite's own work; prints the seconds it took.
//   bench_sqlite_floor FROM.db TO.db
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Value {
  int type = SQLITE_NULL;
  long long i = 0;
  double d = 0;
  std::size_t at = 0, length = 0;  // a text's bytes in the texts
};

[[noreturn]] void Die(sqlite3* db, const std::string& what) {
  std::fprintf(stderr, "bench_sqlite_floor: %s: %s\n", what.c_str(), db ? sqlite3_errmsg(db) : "");
  std::exit(1);
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Die(db, sql);
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Die(db, sql);
  return st;
}

std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_sqlite_floor FROM.db TO.db\n");
    return 2;
  }
  // As vskdump sets SQLite up: no count of its memory.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  const std::string from = argv[1], to = argv[2], temp = to + ".floor-tmp";
  // The schema and the rows, in memory.
  sqlite3* src = nullptr;
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Die(src, from);
  std::string table, create;
  std::vector<std::string> indexes;
  {
    sqlite3_stmt* st = Prepare(src, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      if (type == "table" && table.empty()) {
        table = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        create = sql;
      } else if (type == "index") {
        indexes.push_back(sql);
      }
    }
    sqlite3_finalize(st);
  }
  if (table.empty()) Die(src, from + " holds no table");
  std::vector<Value> values;
  std::string texts;
  int columns = 0;
  {
    sqlite3_stmt* st = Prepare(src, "SELECT * FROM " + Quoted(table) + " ORDER BY rowid");
    columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        Value v;
        v.type = sqlite3_column_type(st, c);
        if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, c);
        if (v.type == SQLITE_FLOAT) v.d = sqlite3_column_double(st, c);
        if (v.type == SQLITE_TEXT) {
          v.at = texts.size();
          v.length = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
          texts.append(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), v.length);
        }
        values.push_back(v);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(src);
  const std::size_t rows = values.size() / static_cast<std::size_t>(std::max(columns, 1));

  const auto start = std::chrono::steady_clock::now();
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Die(nullptr, "cannot create " + temp);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    Die(db, temp);
  Exec(db, "PRAGMA page_size=16384");
  Exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;");
  Exec(db, "PRAGMA temp_store=FILE; PRAGMA cache_size=-8192; PRAGMA threads=8;");
  Exec(db, "BEGIN IMMEDIATE");
  Exec(db, create);
  // As many rows a statement as the table writer puts in one.
  const int perInsert = std::clamp(32766 / std::max(columns, 1), 1, 64);
  auto insertOf = [&](int n) {
    std::string row = "(";
    for (int c = 0; c < columns; ++c) row += c ? ", ?" : "?";
    row += ")";
    std::string sql = "INSERT INTO " + Quoted(table) + " VALUES ";
    for (int r = 0; r < n; ++r) sql += (r ? ", " : "") + row;
    return Prepare(db, sql);
  };
  sqlite3_stmt* many = insertOf(perInsert);
  sqlite3_stmt* one = insertOf(1);
  auto step = [&](sqlite3_stmt* st, std::size_t first, std::size_t count) {
    int p = 0;
    for (std::size_t k = first * columns; k < (first + count) * columns; ++k) {
      const Value& v = values[k];
      switch (v.type) {
        case SQLITE_INTEGER: sqlite3_bind_int64(st, ++p, v.i); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, ++p, v.d); break;
        case SQLITE_TEXT:
          sqlite3_bind_text(st, ++p, texts.data() + v.at, static_cast<int>(v.length), SQLITE_STATIC);
          break;
        default: sqlite3_bind_null(st, ++p);
      }
    }
    if (sqlite3_step(st) != SQLITE_DONE) Die(db, "insert");
    sqlite3_reset(st);
  };
  std::size_t r = 0;
  for (; r + static_cast<std::size_t>(perInsert) <= rows; r += static_cast<std::size_t>(perInsert))
    step(many, r, static_cast<std::size_t>(perInsert));
  for (; r < rows; ++r) step(one, r, 1);
  sqlite3_finalize(many);
  sqlite3_finalize(one);
  for (const std::string& index : indexes) Exec(db, index);
  Exec(db, "COMMIT");
  if (sqlite3_close(db) != SQLITE_OK) Die(db, "close");
  if (::fsync(fd) != 0 || ::rename(temp.c_str(), to.c_str()) != 0) Die(nullptr, "cannot write " + to);
  ::close(fd);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %zu\n", seconds, rows);
  return 0;
}
