// vskdump over a generated customer file (a million records unless
// VSK_BENCH_RECORDS says otherwise), timed beside `cat FILE > /dev/null` of the
// same file in the same run, with each run's peak memory: CSV on one thread and
// on all cores, key order by ID and by name (which jumps around the file), a
// file with memos beside cat of both its files, and SQLite.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bench/generator.h"
#include "bench/runchild.h"

namespace {

struct Run {
  std::string label;
  std::vector<std::string> args;
  bool vskdump = true;
  int cores = 0;  // > 0: run on that many cores
  double best = std::numeric_limits<double>::infinity();
  long peakKb = 0;
  bool failed = false;
};

std::vector<Run> g_runs;

void Measure(benchmark::State& state, Run* run) {
  for (auto _ : state) {
    const vsk::bench::Child c = vsk::bench::RunToNull(run->args, run->cores);
    state.SetIterationTime(c.seconds);
    run->best = std::min(run->best, c.seconds);
    run->peakKb = std::max(run->peakKb, c.peakKb);
    run->failed = run->failed || !vsk::bench::Succeeded(c);
  }
  state.counters["peak_MB"] = static_cast<double>(run->peakKb) / 1024.0;
}

const Run& Find(const std::string& label) {
  for (const Run& r : g_runs)
    if (r.label == label) return r;
  std::abort();
}

}  // namespace

// Side by side on the same million-record file: cat, CSV on one thread, on two
// and on all cores (one and two threads also held to two cores, as on a
// machine that has two), both key orders, the same file with memos, and
// SQLite; then the goals as ratios.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 1000000;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  const std::string base = dir + "/CUST" + std::to_string(records);
  const std::string file = base + ".DAT";
  const std::string memoFile = dir + "/MEMO" + std::to_string(records) + ".DAT";
  const std::string memoMem = dir + "/MEMO" + std::to_string(records) + ".MEM";
  if (!vsk::bench::GenerateBenchFiles(dir, records)) return 1;
  const std::string db = dir + "/bench.db";
  const std::string v = VSKDUMP_PATH;
  g_runs = {
      {"cat", {"cat", file}, false},
      {"cat data and memo", {"cat", memoFile, memoMem}, false},
      {"--csv --jobs 1", {v, "--csv", "--jobs", "1", file}},
      {"--csv", {v, "--csv", file}},
      {"--csv --jobs 2", {v, "--csv", "--jobs", "2", file}},
      {"2 cores: --jobs 1", {v, "--csv", "--jobs", "1", file}, true, 2},
      {"2 cores: --jobs 2", {v, "--csv", "--jobs", "2", file}, true, 2},
      {"--key 1", {v, "--key", "1", file}},
      {"--key 2", {v, "--key", "2", file}},
      {"memos --jobs 1", {v, "--jobs", "1", memoFile}},
      {"memos", {v, memoFile}},
      {"--sqlite", {"sh", "-c", "rm -f \"$1\" && exec \"$2\" --quiet --sqlite \"$1\" \"$3\"", "sh", db, v, file}},
  };
  for (Run& r : g_runs)
    benchmark::RegisterBenchmark(r.label.c_str(), Measure, &r)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(db);

  const double mb = static_cast<double>(vsk::fixture::FileSize(file)) / (1024.0 * 1024.0);
  const double memoMb =
      static_cast<double>(vsk::fixture::FileSize(memoFile) + vsk::fixture::FileSize(memoMem)) / (1024.0 * 1024.0);
  std::printf("\n%s: %lld records, %.1f MB; with memos %.1f MB; %u cores\n", file.c_str(),
              static_cast<long long>(records), mb, memoMb, std::thread::hardware_concurrency());
  bool failed = false;
  for (const Run& r : g_runs) {
    std::printf("%-20s %9.1f ms  peak memory %6.1f MB%s\n", r.label.c_str(), r.best * 1000, r.peakKb / 1024.0,
                r.failed ? "  (FAILED)" : "");
    failed = failed || r.failed;
  }
  auto t = [](const char* label) { return Find(label).best; };
  const double allCores = t("cat") / t("--csv");
  const double vsOne = t("2 cores: --jobs 1") / t("2 cores: --jobs 2");
  const double key1 = t("--key 1") / t("--csv --jobs 1"), key2 = t("--key 2") / t("--csv --jobs 1");
  const double memoRatio = (t("memos --jobs 1") / t("cat data and memo")) / (t("--csv --jobs 1") / t("cat"));
  const double sqlite = t("--sqlite") / t("--csv --jobs 1");
  const double peakAll = Find("--csv").peakKb / 1024.0;
  auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
  std::printf("all cores: %.3f of cat's rate (goal at least 0.2 on 8 or more cores: %s)\n", allCores,
              verdict(allCores >= 0.2));
  std::printf("two threads on 2 cores: %.2f times one (goal at least 1.8: %s)\n", vsOne, verdict(vsOne >= 1.8));
  std::printf("key 1: %.2f, key 2: %.2f times record order (goal within 2: %s)\n", key1, key2,
              verdict(key1 <= 2 && key2 <= 2));
  std::printf("memos: %.2f times record order's ratio to cat (goal within 1.5: %s)\n", memoRatio,
              verdict(memoRatio <= 1.5));
  std::printf("sqlite: %.2f times --csv --jobs 1 (goal within 4: %s)\n", sqlite, verdict(sqlite <= 4));
  std::printf("peak memory on all cores: %.1f MB (goal under 64: %s)\n", peakAll, verdict(peakAll < 64));
  return failed ? 1 : 0;
}
