// vskdump --sqlite of a generated customer file of a million records
// (VSK_BENCH_CONVERT_RECORDS) beside the floor program, which writes the same
// rows, read into memory beforehand, as vskdump writes them (goal: at most 1.1
// times the floor); a folder of 20 such files of 500,000 records
// (VSK_BENCH_FOLDER_RECORDS) into one database on all cores beside --jobs 1
// (goal: at least 3 times faster on 8 or more cores), and beside --jobs 1 on
// one core. `bench_sqlite convert`
// stops after these.
// Then the SQLite extension over a generated customer file of ten million records
// (VSK_BENCH_RECORDS overrides the count) with its key 1, CUS:BY_ID, in one
// run: a lookup by key value (goal under 1 ms a query) beside a full scan for
// the same value, count(*) beside `vskdump --csv --jobs 1` of the same file
// (goal: within twice its time), and a key range of 1,000 records with every
// column read (goal under 10 ms). The extension is loaded as a program loads
// it; every query reads the file again, as every query of the table does.
#include <sqlite3.h>

#include <sched.h>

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

namespace fs = std::filesystem;

std::int64_t EnvCount(const char* name, std::int64_t otherwise) {
  const char* env = std::getenv(name);
  return env ? std::atoll(env) : otherwise;
}

// The best wall time of runs of a program (on that many cores when cores is
// above 0); 0 when one failed.
double BestOf(int runs, const std::vector<std::string>& args, int cores = 0) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const vsk::bench::Child c = vsk::bench::RunToNull(args, cores);
    if (!vsk::bench::Succeeded(c)) {
      std::fprintf(stderr, "failed: %s ...\n", args.size() > 1 ? args[1].c_str() : args[0].c_str());
      return 0;
    }
    best = std::min(best, c.seconds);
  }
  return best;
}

// The floor program's best time (it times itself, after reading the rows); 0 when it failed.
double FloorBestOf(int runs, const std::string& from, const std::string& to) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const std::string command = std::string(VSK_SQLITE_FLOOR_PATH) + " '" + from + "' '" + to + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    double seconds = 0;
    const bool read = p != nullptr && std::fscanf(p, "%lf", &seconds) == 1;
    if (p == nullptr || ::pclose(p) != 0 || !read) return 0;
    best = std::min(best, seconds);
  }
  return best;
}

// The conversion figures; false when a run failed.
bool Conversions(const std::string& dir) {
  const std::int64_t records = EnvCount("VSK_BENCH_CONVERT_RECORDS", 1000000);
  const std::int64_t perFile = EnvCount("VSK_BENCH_FOLDER_RECORDS", 500000);
  const std::string work = dir + "/convert";
  fs::create_directories(work);
  const std::string file = work + "/CUS" + std::to_string(records) + ".DAT";
  const std::string source = work + "/CUS" + std::to_string(perFile) + ".DAT";
  if (!vsk::bench::GenerateCustomersWithKey(file, records) || !vsk::bench::GenerateCustomersWithKey(source, perFile))
    return false;
  const std::string folder = work + "/folder" + std::to_string(perFile);
  fs::create_directories(folder);
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/F%02d", i);
    if (fs::exists(folder + name + ".DAT") && fs::file_size(folder + name + ".DAT") == fs::file_size(source)) continue;
    fs::copy_file(vsk::bench::KeyPathOf(source), folder + name + ".K01", fs::copy_options::overwrite_existing);
    fs::copy_file(source, folder + name + ".DAT", fs::copy_options::overwrite_existing);
  }
  cpu_set_t cpus;
  const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  const std::string v = VSKDUMP_PATH, db = work + "/out.db", reference = work + "/reference.db";
  // The rows the floor writes: those of vskdump's own table.
  if (BestOf(1, {v, "--sqlite", reference, "--replace", file}) == 0) return false;
  const double full = BestOf(3, {v, "--sqlite", db, "--replace", file});
  const double floor = FloorBestOf(3, reference, work + "/floor.db");
  const double folderAll = BestOf(2, {v, "--sqlite", db, "--replace", folder});
  const double folderOne = BestOf(2, {v, "--sqlite", db, "--replace", "--jobs", "1", folder});
  // --jobs 1 still lets SQLite sort an index on helper threads: on one core
  // nothing runs beside the one thread.
  const double folderPinned = BestOf(1, {v, "--sqlite", db, "--replace", "--jobs", "1", folder}, 1);
  fs::remove(db);
  fs::remove(work + "/floor.db");
  std::printf("vskdump --sqlite, %d cores\n", cores);
  std::printf("  %lld records         %8.3f s\n", static_cast<long long>(records), full);
  std::printf("    the floor program   %8.3f s: the conversion takes %.2f times its time (goal at most 1.1)\n",
              floor, floor > 0 ? full / floor : 0.0);
  std::printf("  20 files of %lld     %8.3f s on all cores\n", static_cast<long long>(perFile), folderAll);
  std::printf("    --jobs 1            %8.3f s: %.2f times faster on all cores (goal at least 3 on 8 or more)\n",
              folderOne, folderAll > 0 ? folderOne / folderAll : 0.0);
  std::printf("    --jobs 1 on one core %8.3f s: %.2f times faster on all cores\n", folderPinned,
              folderAll > 0 ? folderPinned / folderAll : 0.0);
  std::fflush(stdout);
  return full > 0 && floor > 0 && folderAll > 0 && folderOne > 0 && folderPinned > 0;
}

}  // namespace

int main(int argc, char** argv) {
  {
    const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
    const bool converted = Conversions(dir);
    if (argc > 1 && std::string(argv[1]) == "convert") return converted ? 0 : 1;
    if (!converted) return 1;
  }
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
