// The SQLite extension over a generated customer file of ten million records
// (VSK_BENCH_RECORDS overrides the count) with its key 1, CUS:BY_ID, in one
// run: a lookup by key value (goal under 1 ms a query) beside a full scan for
// the same value, count(*) beside `vskdump --csv --jobs 1` of the same file
// (goal: within twice its time), and a key range of 1,000 records with every
// column read (goal under 10 ms). The extension is loaded as a program loads
// it; every query reads the file again, as every query of the table does.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "bench/runchild.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Steps st to its end reading every column of every row; the rows.
long long Drain(sqlite3* db, sqlite3_stmt* st, bool& failed) {
  long long rows = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(st); ++c) sqlite3_column_bytes(st, c);
  }
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    failed = true;
  }
  sqlite3_reset(st);
  return rows;
}

}  // namespace

int main() {
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 10000000;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR "/grid";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/CUS" + std::to_string(records) + ".DAT";
  if (records < 2000 || !vsk::bench::GenerateCustomersWithKey(path, records)) {
    std::fprintf(stderr, "cannot write %s (VSK_BENCH_RECORDS must be at least 2000)\n", path.c_str());
    return 1;
  }
  sqlite3* db = nullptr;
  char* err = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_enable_load_extension(db, 1);
  if (sqlite3_load_extension(db, VSK_SQLITE_EXTENSION, nullptr, &err) != SQLITE_OK ||
      sqlite3_exec(db, ("CREATE VIRTUAL TABLE customer USING clarion('" + path + "')").c_str(), nullptr, nullptr,
                   &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", err ? err : sqlite3_errmsg(db));
    return 1;
  }
  bool failed = false;
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(1);
    }
    return st;
  };
  std::mt19937_64 rng(22);
  std::uniform_int_distribution<std::int64_t> anyId(1, records);

  // WHERE key = v: the key file's pages from the root, one record.
  sqlite3_stmt* byKey = prepare("SELECT * FROM customer WHERE ID = ?");
  const int lookups = 2000;
  long long found = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < lookups; ++i) {
    sqlite3_bind_int64(byKey, 1, anyId(rng));
    found += Drain(db, byKey, failed);
  }
  const double perLookup = Seconds(t0) / lookups;

  // The same lookup as a full scan (+ID hides the column from the key).
  sqlite3_stmt* byScan = prepare("SELECT * FROM customer WHERE +ID = ?");
  sqlite3_bind_int64(byScan, 1, records - 1);
  t0 = Clock::now();
  Drain(db, byScan, failed);
  const double scanLookup = Seconds(t0);

  // count(*) beside the export of the same file on one thread.
  sqlite3_stmt* count = prepare("SELECT count(*) FROM customer");
  t0 = Clock::now();
  sqlite3_step(count);
  const long long counted = sqlite3_column_int64(count, 0);
  sqlite3_reset(count);
  const double countSeconds = Seconds(t0);
  const vsk::bench::Child dump = vsk::bench::RunToNull({VSKDUMP_PATH, "--csv", "--jobs", "1", path});
  failed = failed || !vsk::bench::Succeeded(dump);

  // A key range of 1,000 records (one in 17 is deleted: 1,063 IDs hold them).
  sqlite3_stmt* range = prepare("SELECT * FROM customer WHERE ID BETWEEN ? AND ?");
  std::uniform_int_distribution<std::int64_t> rangeStart(1, records - 1100);
  const int ranges = 200;
  long long rangeRows = 0;
  t0 = Clock::now();
  for (int i = 0; i < ranges; ++i) {
    const std::int64_t from = rangeStart(rng);
    sqlite3_bind_int64(range, 1, from);
    sqlite3_bind_int64(range, 2, from + 1062);
    rangeRows += Drain(db, range, failed);
  }
  const double perRange = Seconds(t0) / ranges;

  std::printf("clarion virtual table over %lld records (%s)\n", static_cast<long long>(records), path.c_str());
  std::printf("  WHERE ID = v       %9.3f ms a query (%d queries, %lld rows; goal under 1 ms)\n", perLookup * 1e3,
              lookups, found);
  std::printf("    as a full scan   %9.3f ms (%.0f times the key)\n", scanLookup * 1e3, scanLookup / perLookup);
  std::printf("  count(*)           %9.3f s  (%lld rows)\n", countSeconds, counted);
  std::printf("    vskdump --csv --jobs 1 %9.3f s: count(*) takes %.2f of its time (goal within 2)\n", dump.seconds,
              countSeconds / dump.seconds);
  std::printf("  1,000-record range %9.3f ms a query (%d queries, %.1f rows each; goal under 10 ms)\n", perRange * 1e3,
              ranges, static_cast<double>(rangeRows) / ranges);
  for (sqlite3_stmt* st : {byKey, byScan, count, range}) sqlite3_finalize(st);
  sqlite3_close(db);
  return failed ? 1 : 0;
}
