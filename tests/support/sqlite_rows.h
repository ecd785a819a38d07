#pragma once
// A database read back through SQLite's own API, for tests: the rows of a
// query as text. Header only; the test links SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vsk::testing {

// Rows of a query as text, each value as typeof:value (typed) or bare; a REAL
// with 15 significant digits.
class SqliteRows {
 public:
  explicit SqliteRows(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
  }
  ~SqliteRows() { sqlite3_close(db_); }
  std::vector<std::string> Rows(const std::string& sql, bool typed = true) {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) row += "|";
        const int t = sqlite3_column_type(st, c);
        if (typed) row += t == SQLITE_INTEGER ? "i:" : t == SQLITE_FLOAT ? "r:" : t == SQLITE_TEXT ? "t:" : "n:";
        if (t == SQLITE_FLOAT) {
          char b[40];
          std::snprintf(b, sizeof b, "%.15g", sqlite3_column_double(st, c));
          row += b;
        } else if (t != SQLITE_NULL) {
          row += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
  }

  // The whole database as text: every table's and index's statement, then
  // every table's rows in rowid order, each value with its type and exact (a
  // REAL as its hexadecimal digits).
  std::string Contents() {
    std::string all;
    std::vector<std::string> tables;
    for (const std::string& row : Rows("SELECT type, name, sql FROM sqlite_master ORDER BY name", false)) {
      all += row + "\n";
      if (row.rfind("table|", 0) == 0) tables.push_back(row.substr(6, row.find('|', 6) - 6));
    }
    for (const std::string& table : tables) {
      sqlite3_stmt* st = nullptr;
      const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
        continue;
      }
      all += table + ":\n";
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const int t = sqlite3_column_type(st, c);
          all += c ? "|" : "";
          if (t == SQLITE_FLOAT) {
            char b[40];
            std::snprintf(b, sizeof b, "r:%a", sqlite3_column_double(st, c));
            all += b;
          } else if (t == SQLITE_NULL) {
            all += "n:";
          } else {
            all += (t == SQLITE_INTEGER ? "i:" : "t:") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
          }
        }
        all += "\n";
      }
      sqlite3_finalize(st);
    }
    return all;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vsk::testing
