// The scanner's grid over a generated customer file of ten million records
// (VSK_BENCH_RECORDS overrides the count) beside the same steps over a file of
// one hundred, in the same run, through ScanSession and Grid with a dictionary
// in a temporary directory. Steps, in record order and then in key order
// (key 1, CUS:BY_ID): the load with the first page, page down, the bottom.
// Goals: each step on the large file at most 1.5 times the small one; the
// process's peak memory after the large file no higher than after the small
// one, beyond a page's worth.
//
// Each step is timed on its own (the steps before it run untimed to bring the
// grid there), many times after a warm-up and alternating between the files,
// so both files' pages are in the page cache alike and the machine's load
// falls on both; the summary compares medians. The files are written once
// (by a child process, so their generation does not count in this process's
// peak memory) into VSK_BENCH_DIR or the build's bench/data/grid and reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "dictionary/dictionary.h"
#include "scanner/session.h"
#include "runtime/profile.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kPageRows = 20;  // rows of the grid's page
constexpr int kWarmUp = 3;
constexpr long kPeakAllowanceKb = 256;

enum Step { kLoad, kPageDown, kBottom, kKeyFirst, kKeyPageDown, kKeyBottom, kSteps };
const char* const kStepNames[kSteps] = {"load + first page", "page down", "bottom",
                                        "key order: first page", "key order: page down", "key order: bottom"};
const char* const kStepIds[kSteps] = {"load", "page_down", "bottom", "key_first", "key_page_down", "key_bottom"};

struct Case {
  const char* id = "";  // "small" or "large"
  std::string path;
  std::int64_t records = 0;
  int keyLevels = 0;
  std::array<std::vector<double>, kSteps> seconds;
  std::array<long, kSteps> readCalls{};   // read system calls of one run of the step
  std::array<long, kSteps> readBytes{};
  long peakKbAfter = 0;  // ru_maxrss after the whole sequence on this file
  bool failed = false;
  std::string failure;
};

long g_ioCallsOwn = 0;  // what reading /proc/self/io itself adds to the counts
long g_ioBytesOwn = 0;
std::unique_ptr<vsk::fixture::TempDir> g_dictDir;
std::unique_ptr<vsk::Dictionary> g_dictionary;
std::unique_ptr<vsk::Profile> g_profile;
Case g_small;
Case g_large;

long PeakKb() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// syscr and rchar of /proc/self/io: read calls and bytes asked for so far.
bool ReadIo(long& calls, long& bytes) {
  std::ifstream in("/proc/self/io");
  std::string name;
  long value = 0;
  calls = bytes = -1;
  while (in >> name >> value) {
    if (name == "syscr:") calls = value;
    if (name == "rchar:") bytes = value;
  }
  return calls >= 0 && bytes >= 0;
}

// One scan, brought through the steps up to `step`; only that step is timed.
// False (with the reason) when the grid does not show what the step should.
bool RunTo(Case& c, Step step, double* seconds, bool countReads = false) {
  vsk::ScanSession session(*g_dictionary, *g_profile);
  long calls0 = 0, bytes0 = 0;
  std::chrono::steady_clock::time_point start;
  auto begin = [&](Step s) {
    if (s != step) return;
    if (countReads) ReadIo(calls0, bytes0);
    start = std::chrono::steady_clock::now();
  };
  auto end = [&](Step s) {
    if (s != step) return;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long calls1 = 0, bytes1 = 0;
    if (countReads && ReadIo(calls1, bytes1)) {
      c.readCalls[s] = calls1 - calls0 - g_ioCallsOwn;
      c.readBytes[s] = bytes1 - bytes0 - g_ioBytesOwn;
    }
  };
  auto fail = [&](const std::string& why) {
    c.failed = true;
    c.failure = std::string(kStepNames[step]) + ": " + why;
    return false;
  };

  begin(kLoad);
  const vsk::LoadResult load = session.Start(c.path, true);
  if (load.status == vsk::kScanOk) session.Open(kPageRows);
  end(kLoad);
  if (load.status != vsk::kScanOk) return fail("load status " + std::to_string(load.status) + " " + load.detail);
  vsk::Grid& grid = session.grid();
  if (grid.rowCount() != std::min<std::int64_t>(kPageRows, c.records) || grid.row(1).position.record != 1)
    return fail("first page");
  if (step == kLoad) return true;

  begin(kPageDown);
  grid.PageDown();
  end(kPageDown);
  if (grid.rowCount() != kPageRows || grid.row(1).position.record != kPageRows + 1) return fail("page down");
  if (step == kPageDown) return true;

  begin(kBottom);
  grid.ScrollBottom();
  end(kBottom);
  if (grid.rowCount() != kPageRows || grid.row(kPageRows).position.record != c.records) return fail("bottom");
  if (step == kBottom) return true;

  begin(kKeyFirst);
  const int order = grid.SelectOrder(1);
  end(kKeyFirst);
  if (order != 1 || grid.rowCount() != kPageRows || grid.row(1).position.record != 1) return fail("key order");
  if (step == kKeyFirst) return true;

  begin(kKeyPageDown);
  grid.PageDown();
  end(kKeyPageDown);
  if (grid.rowCount() != kPageRows || grid.row(1).position.record <= kPageRows) return fail("key page down");
  if (step == kKeyPageDown) return true;

  begin(kKeyBottom);
  grid.ScrollBottom();
  end(kKeyBottom);
  // Key 1 orders by ID, which is the record number; every 17th record has no entry.
  std::int64_t last = c.records;
  while (last % 17 == 0) --last;
  if (grid.rowCount() != kPageRows || grid.row(kPageRows).position.record != last) return fail("key bottom");
  return true;
}

double Median(std::vector<double> v);

// One step on both files, alternating which goes first, so drift in the
// machine's load and in the page cache falls on both alike.
void BM_GridStep(benchmark::State& state, Step step) {
  double s = 0;
  for (int i = 0; i < kWarmUp; ++i)
    for (Case* c : {&g_small, &g_large})
      if (!c->failed) RunTo(*c, step, &s);
  bool smallFirst = true;
  for (auto _ : state) {
    double large = 0;
    for (Case* c : smallFirst ? std::array<Case*, 2>{&g_small, &g_large} : std::array<Case*, 2>{&g_large, &g_small}) {
      if (c->failed || !RunTo(*c, step, &s)) {
        state.SkipWithError(c->failure.c_str());
        return;
      }
      c->seconds[step].push_back(s);
      if (c == &g_large) large = s;
    }
    smallFirst = !smallFirst;
    state.SetIterationTime(large);
  }
  const double large = Median(g_large.seconds[step]);
  const double small = Median(g_small.seconds[step]);
  state.counters["large_us"] = large * 1e6;
  state.counters["small_us"] = small * 1e6;
  state.counters["ratio"] = small > 0 ? large / small : 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 10000000;
  const char* repsEnv = std::getenv("VSK_BENCH_REPS");
  const int reps = repsEnv ? std::max(1, std::atoi(repsEnv)) : 101;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR "/grid";
  if (records <= 2 * kPageRows || records > 0x7FFFFFFF) {
    std::fprintf(stderr, "VSK_BENCH_RECORDS must be above %d\n", 2 * kPageRows);
    return 1;
  }
  std::filesystem::create_directories(dir);
  g_small.id = "small";
  g_large.id = "large";
  g_small.records = 100;
  g_small.path = dir + "/CUS100.DAT";
  g_large.records = records;
  g_large.path = dir + "/CUS" + std::to_string(records) + ".DAT";
  for (Case* c : {&g_small, &g_large}) {
    if (!vsk::bench::GenerateCustomersWithKey(c->path, c->records)) {
      std::fprintf(stderr, "cannot write %s\n", c->path.c_str());
      return 1;
    }
    c->keyLevels = vsk::bench::KeyLevels(vsk::bench::KeyPathOf(c->path));
  }

  g_dictDir = std::make_unique<vsk::fixture::TempDir>();
  g_dictionary = std::make_unique<vsk::Dictionary>(g_dictDir->path());
  g_profile = std::make_unique<vsk::Profile>(g_dictDir->File("VESKOR22.INI"));

  // Peak memory: the whole sequence on the small file first, then on the
  // large one, before anything else has run in this process.
  for (Case* c : {&g_small, &g_large}) {
    double ignored = 0;
    for (int i = 0; i < kWarmUp && !c->failed; ++i) RunTo(*c, kKeyBottom, &ignored);
    c->peakKbAfter = PeakKb();
  }

  // The reported time of each benchmark is the large file's; the counters
  // give both files' medians and their ratio.
  for (int s = 0; s < kSteps; ++s)
    benchmark::RegisterBenchmark((std::string("grid/") + kStepIds[s]).c_str(), BM_GridStep, static_cast<Step>(s))
        ->UseManualTime()
        ->Iterations(reps)
        ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // One more run of each step per file, counting its read calls.
  long calls0 = 0, bytes0 = 0, calls1 = 0, bytes1 = 0;
  if (ReadIo(calls0, bytes0) && ReadIo(calls1, bytes1)) {
    g_ioCallsOwn = calls1 - calls0;
    g_ioBytesOwn = bytes1 - bytes0;
  }
  for (Case* c : {&g_small, &g_large})
    for (int s = 0; s < kSteps && !c->failed; ++s) {
      double ignored = 0;
      RunTo(*c, static_cast<Step>(s), &ignored, true);
    }

  bool met = true;
  std::printf("\nlarge: %s, %lld records, key file of %d levels\n", g_large.path.c_str(),
              static_cast<long long>(g_large.records), g_large.keyLevels);
  std::printf("small: %s, %lld records, key file of %d levels\n", g_small.path.c_str(),
              static_cast<long long>(g_small.records), g_small.keyLevels);
  std::printf("page of %d rows; medians (and minimums) of %d runs per step and file; reads: read calls/bytes of\n"
              "one run of the step\n\n",
              kPageRows, reps);
  std::printf("%-22s %11s %11s %6s %-5s %10s %10s %15s %15s\n", "step", "large (us)", "small (us)", "ratio",
              "goal", "large min", "small min", "reads large", "reads small");
  for (int s = 0; s < kSteps; ++s) {
    const bool have = !g_large.seconds[s].empty() && !g_small.seconds[s].empty();
    const double large = Median(g_large.seconds[s]) * 1e6;
    const double small = Median(g_small.seconds[s]) * 1e6;
    const double ratio = have && small > 0 ? large / small : 0;
    const bool ok = have && ratio <= 1.5;
    met = met && ok;
    char readsLarge[40], readsSmall[40];
    std::snprintf(readsLarge, sizeof readsLarge, "%ld/%ld B", g_large.readCalls[s], g_large.readBytes[s]);
    std::snprintf(readsSmall, sizeof readsSmall, "%ld/%ld B", g_small.readCalls[s], g_small.readBytes[s]);
    if (have)
      std::printf("%-22s %11.1f %11.1f %6.2f %-5s %10.1f %10.1f %15s %15s\n", kStepNames[s], large, small, ratio,
                  ok ? "met" : "MISS", *std::min_element(g_large.seconds[s].begin(), g_large.seconds[s].end()) * 1e6,
                  *std::min_element(g_small.seconds[s].begin(), g_small.seconds[s].end()) * 1e6, readsLarge,
                  readsSmall);
    else
      std::printf("%-22s %11s %11s %6s %-5s\n", kStepNames[s], "-", "-", "-", "-");
  }
  // The allowance covers a page of rows and the allocator's rounding.
  const bool memoryOk = g_small.peakKbAfter > 0 && g_large.peakKbAfter > 0 &&
                        g_large.peakKbAfter - g_small.peakKbAfter <= kPeakAllowanceKb;
  std::printf("\npeak memory (ru_maxrss) after the small file %.1f MB, after the large file %.1f MB (%+ld KB): %s\n",
              static_cast<double>(g_small.peakKbAfter) / 1024.0, static_cast<double>(g_large.peakKbAfter) / 1024.0,
              g_large.peakKbAfter - g_small.peakKbAfter, memoryOk ? "does not grow with the file, met" : "grows, MISS");
  std::printf("peak memory at the end of the run: %.1f MB\n", static_cast<double>(PeakKb()) / 1024.0);
  for (const Case* c : {&g_small, &g_large})
    if (c->failed) std::printf("%s file FAILED: %s\n", c->id, c->failure.c_str());
  std::printf("time goal (large at most 1.5 x small for every step): %s\n", met ? "met" : "NOT met");
  return g_small.failed || g_large.failed ? 1 : 0;
}
