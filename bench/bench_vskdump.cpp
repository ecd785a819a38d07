// vskdump --csv over a generated customer file (a million records unless
// VSK_BENCH_RECORDS says otherwise), timed beside `cat FILE > /dev/null` of the
// same file in the same run, with vskdump's peak memory. Goals: at least 0.03
// of cat's rate, peak memory under 16 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bench/generator.h"

extern char** environ;

namespace {

struct Child {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

// Runs argv with its output to /dev/null; wall time and the child's peak memory.
Child RunToNull(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  Child c;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return c;
  }
  rusage ru{};
  int status = 0;
  ::wait4(pid, &status, 0, &ru);
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.peakKb = ru.ru_maxrss;
  c.status = status;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

std::string g_file;
std::int64_t g_bytes = 0;
double g_catBest = std::numeric_limits<double>::infinity();
double g_dumpBest = std::numeric_limits<double>::infinity();
long g_dumpPeakKb = 0;
bool g_dumpFailed = false;

void BM_CatFile(benchmark::State& state) {
  for (auto _ : state) {
    const Child c = RunToNull({"cat", g_file});
    state.SetIterationTime(c.seconds);
    g_catBest = std::min(g_catBest, c.seconds);
  }
  state.SetBytesProcessed(state.iterations() * g_bytes);
}

void BM_VskdumpCsv(benchmark::State& state) {
  for (auto _ : state) {
    const Child c = RunToNull({VSKDUMP_PATH, "--csv", g_file});
    state.SetIterationTime(c.seconds);
    g_dumpBest = std::min(g_dumpBest, c.seconds);
    g_dumpPeakKb = std::max(g_dumpPeakKb, c.peakKb);
    g_dumpFailed = g_dumpFailed || !WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0;
  }
  state.SetBytesProcessed(state.iterations() * g_bytes);
  state.counters["peak_MB"] = static_cast<double>(g_dumpPeakKb) / 1024.0;
}

BENCHMARK(BM_CatFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VskdumpCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 1000000;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  g_file = dir + "/CUST" + std::to_string(records) + ".DAT";
  const vsk::fixture::Layout layout = vsk::fixture::LayOut(vsk::bench::CustomerSpec());
  const std::int64_t expected = layout.dataStart + records * layout.recordLength;
  if (vsk::fixture::FileSize(g_file) != expected) {
    std::printf("generating %lld records in %s ...\n", static_cast<long long>(records), g_file.c_str());
    if (!vsk::bench::GenerateCustomers(g_file, records)) {
      std::fprintf(stderr, "cannot write %s\n", g_file.c_str());
      return 1;
    }
  }
  g_bytes = vsk::fixture::FileSize(g_file);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double mb = static_cast<double>(g_bytes) / (1024.0 * 1024.0);
  const double ratio = g_catBest / g_dumpBest;
  const double peakMb = static_cast<double>(g_dumpPeakKb) / 1024.0;
  std::printf("\n%s: %lld records, %.1f MB\n", g_file.c_str(), static_cast<long long>(records), mb);
  std::printf("cat > /dev/null      %9.1f ms  %8.1f MB/s\n", g_catBest * 1000, mb / g_catBest);
  std::printf("vskdump --csv        %9.1f ms  %8.1f MB/s  peak memory %.1f MB%s\n", g_dumpBest * 1000,
              mb / g_dumpBest, peakMb, g_dumpFailed ? "  (vskdump FAILED)" : "");
  std::printf("rate of cat's: %.3f (goal at least 0.03: %s); peak memory goal under 16 MB: %s\n", ratio,
              ratio >= 0.03 ? "met" : "NOT met", peakMb < 16 ? "met" : "NOT met");
  return g_dumpFailed ? 1 : 0;
}
