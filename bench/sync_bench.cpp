// vskdump --sqlite --sync and --postgres --sync over a generated customer file (a million records
// unless VSK_BENCH_RECORDS says otherwise) with 1 % of its records changed,
// beside the full conversion of the same file and --csv --jobs 1 in the same
// run; and the sync of a file that did not change. Each changed run starts
// from a table synchronised to the other state of the file, so every run
// writes the same 1 %. PostgreSQL runs on a server the benchmark starts
// (skipped, said so, when the server's binaries are missing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bench/generator.h"
#include "bench/runchild.h"
#include "tests/support/pgserver.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  // Results looks a run up by this exact text.
  std::string label;
  std::vector<std::string> args;
  std::function<void()> before;  // untimed, before each run
  // Starts at infinity so that the first measured time replaces it.
  double best = std::numeric_limits<double>::infinity();
  bool failed = false;
};

// The benchmarks get pointers to these elements, so nothing may be added or removed once main has
// registered them; a reallocation would leave the pointers dangling.
std::vector<Run> g_runs;

// Reports the child's own seconds, so the file copy in before stays out of the figure; this needs
// the manual timing chosen at registration. A failure in one iteration marks the whole run as
// failed.
void Measure(benchmark::State& state, Run* run) {
  for (auto _ : state) {
    if (run->before) run->before();
    const vsk::bench::Child c = vsk::bench::RunToNull(run->args);
    state.SetIterationTime(c.seconds);
    run->best = std::min(run->best, c.seconds);
    run->failed = run->failed || !vsk::bench::Succeeded(c);
  }
}

// The ratios at the end of main repeat the labels as text, so a renamed run stops here with an
// abort.
double Best(const std::string& label) {
  for (const Run& r : g_runs)
    if (r.label == label) return r.best;
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 1000000;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
  const std::string work = dir + "/sync" + std::to_string(records);
  fs::create_directories(work);
  const std::string a = work + "/A.DAT", b = work + "/B.DAT", file = work + "/CUST.DAT";
  const vsk::fixture::Layout layout = vsk::fixture::LayOut(vsk::bench::CustomerSpec());
  // The file size decides whether files of an earlier benchmark can be used again. The record
  // count is part of the directory name, so different counts do not overwrite each other.
  const std::int64_t expected = layout.dataStart + records * layout.recordLength;
  if (vsk::fixture::FileSize(a) != expected || vsk::fixture::FileSize(b) != expected) {
    std::printf("generating %lld records in %s, and %s with 1 %% of them changed ...\n",
                static_cast<long long>(records), a.c_str(), b.c_str());
    if (!vsk::bench::GenerateCustomers(a, records)) return 1;
    fs::copy_file(a, b, fs::copy_options::overwrite_existing);
    // The first byte of the name of every hundredth record (deleted ones too).
    for (std::int64_t n = 50; n <= records; n += 100) {
      // n counts from 1, so record 50 begins 49 record lengths after the data start. With a
      // million records n takes 50, 150 and so on up to 999950, which makes 10,000 records.
      const std::int64_t at = layout.dataStart + (n - 1) * layout.recordLength + 5 + layout.offsets[1];
      vsk::fixture::PatchFile(b, at, "#");
    }
  }
  // The commands all read this one path, and changing the state means copying A or B over it. The
  // run lambdas hold references to this and to other locals of main, so they can be called only
  // while main is running.
  auto use = [&](const std::string& from) { fs::copy_file(from, file, fs::copy_options::overwrite_existing); };
  const std::string v = VSKDUMP_PATH, full = work + "/full.db", kept = work + "/kept.db", same = work + "/same.db";
  // Both tables start synchronised to A.
  use(a);
  fs::remove(kept);
  fs::remove(same);
  // A copy of the finished database gives the unchanged case the same starting point without a
  // second sync.
  if (!vsk::bench::Succeeded(vsk::bench::RunToNull({v, "--quiet", "--sqlite", kept, "--sync", file})) ||
      !vsk::bench::Succeeded(vsk::bench::RunToNull({"cp", kept, same})))
    return 1;
  bool atA = true, pgAtA = true;
  vsk::fixture::PgServer server;
  std::string pgKept, pgSame, pgFull;
  if (server.running()) {
    pgKept = server.NewDatabase("kept");
    pgSame = server.NewDatabase("same");
    pgFull = server.NewDatabase("full");
    for (const std::string& db : {pgKept, pgSame})
      if (!vsk::bench::Succeeded(vsk::bench::RunToNull({v, "--quiet", "--postgres", db, "--sync", file}))) return 1;
  } else {
    std::printf("PostgreSQL left out: %s\n", server.skipReason().c_str());
  }
  // The shell gets its paths as $1 to $3, so they need no quoting of their own. It removes the old
  // database, which counts towards the measured time, and exec then puts the converter in its
  // place.
  g_runs = {
      {"--csv --jobs 1", {v, "--csv", "--jobs", "1", file}, [&] { use(a); }},
      {"--sqlite (full)", {"sh", "-c", "rm -f \"$1\" && exec \"$2\" --quiet --sqlite \"$1\" \"$3\"", "sh", full, v, file},
       [&] { use(a); }},
      {"--sync, 1 % changed", {v, "--quiet", "--sqlite", kept, "--sync", file},
       [&] {
         // A table at A meets file B, and the next time the reverse. Without the flip, the second
         // iteration would find nothing to change and would measure the unchanged case.
         use(atA ? b : a);
         atA = !atA;
       }},
      {"--sync, unchanged", {v, "--quiet", "--sqlite", same, "--sync", file}, [&] { use(a); }},
  };
  if (server.running()) {
    g_runs.push_back({"--postgres (full)", {v, "--quiet", "--postgres", pgFull, "--replace", file}, [&] { use(a); }});
    g_runs.push_back({"--postgres --sync, 1 %", {v, "--quiet", "--postgres", pgKept, "--sync", file}, [&] {
                        use(pgAtA ? b : a);
                        pgAtA = !pgAtA;
                      }});
    g_runs.push_back({"--postgres --sync, same", {v, "--quiet", "--postgres", pgSame, "--sync", file}, [&] { use(a); }});
  }
  for (Run& r : g_runs)
    benchmark::RegisterBenchmark(r.label.c_str(), Measure, &r)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(full);

  std::printf("\n%s: %lld records, %.1f MB, 1 %% changed in %s; %u cores\n", file.c_str(),
              static_cast<long long>(records), static_cast<double>(expected) / (1024.0 * 1024.0), b.c_str(),
              std::thread::hardware_concurrency());
  bool failed = false;
  for (const Run& r : g_runs) {
    std::printf("%-22s %9.1f ms%s\n", r.label.c_str(), r.best * 1000, r.failed ? "  (FAILED)" : "");
    failed = failed || r.failed;
  }
  auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
  // Each ratio divides the best times of two runs. For example, 300 ms against 2000 ms for the
  // full conversion gives 0.150, within the goal of 0.2.
  const double vsFull = Best("--sync, 1 % changed") / Best("--sqlite (full)");
  const double vsCsv = Best("--sync, 1 % changed") / Best("--csv --jobs 1");
  const double unchanged = Best("--sync, unchanged") / Best("--csv --jobs 1");
  std::printf("sync of 1 %%: %.3f of the full conversion (goal at most 0.2: %s)\n", vsFull, verdict(vsFull <= 0.2));
  std::printf("sync of 1 %%: %.2f times --csv --jobs 1 (goal at most 3: %s)\n", vsCsv, verdict(vsCsv <= 3));
  std::printf("sync, unchanged: %.2f times --csv --jobs 1 (goal at most 2: %s)\n", unchanged,
              verdict(unchanged <= 2));
  if (server.running()) {
    // In this block pgFull and pgSame are ratios and hide the strings of the same names, which
    // hold the database arguments.
    const double pgFull = Best("--postgres --sync, 1 %") / Best("--postgres (full)");
    const double pgCsv = Best("--postgres --sync, 1 %") / Best("--csv --jobs 1");
    const double pgSame = Best("--postgres --sync, same") / Best("--csv --jobs 1");
    std::printf("postgres sync of 1 %%: %.3f of the full conversion (goal at most 0.2: %s)\n", pgFull,
                verdict(pgFull <= 0.2));
    std::printf("postgres sync of 1 %%: %.2f times --csv --jobs 1 (goal at most 3: %s)\n", pgCsv, verdict(pgCsv <= 3));
    std::printf("postgres sync, unchanged: %.2f times --csv --jobs 1 (goal at most 2: %s)\n", pgSame,
                verdict(pgSame <= 2));
  }
  // A missed goal is printed but does not change the exit code; a failed command does.
  return failed ? 1 : 0;
}
