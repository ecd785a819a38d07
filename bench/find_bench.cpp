// Find over a generated customer file of a million records (VSK_BENCH_RECORDS
// overrides the count): a value that only the last record holds (its phone
// number), looked for in every shown field from the first row, in record
// order and in key order (key 1, CUS:BY_ID, whose last entry is that record),
// beside `vskdump --csv` of the same file in the same run. The find runs in
// the 50 ms slices the scanner's window gives it; the longest slice is
// reported too. Goals: a find costs at most twice the export of the same
// records; no slice holds the event loop for more than 100 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "bench/runchild.h"
#include "dictionary/dictionary.h"
#include "runtime/profile.h"
#include "scanner/find.h"
#include "scanner/session.h"
#include "tests/support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time of a run of args; failed is set when it does not exit with 0.
double RunToNull(const std::vector<std::string>& args, bool& failed) {
  const vsk::bench::Child c = vsk::bench::RunToNull(args);
  failed = failed || !vsk::bench::Succeeded(c);
  return c.seconds;
}

struct FindRun {
  double seconds = 0;
  double longestSlice = 0;
  bool found = false;
  std::int64_t record = 0;
};

FindRun Find(vsk::Dictionary& dictionary, vsk::Profile& profile, const std::string& path, int order,
             const std::string& text) {
  FindRun run;
  vsk::ScanSession session(dictionary, profile);
  if (session.Start(path, true).status != vsk::kScanOk) return run;
  session.Open(20);
  vsk::Grid& grid = session.grid();
  if (order != 0 && grid.SelectOrder(order) != order) return run;
  std::optional<vsk::FindJob> job = grid.StartFind({text, 0});
  if (!job) return run;
  const auto start = Clock::now();
  while (job->state() == vsk::JobState::Running) {
    const auto slice = Clock::now();
    job->Run(std::chrono::milliseconds(50));
    run.longestSlice = std::max(run.longestSlice, std::chrono::duration<double>(Clock::now() - slice).count());
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.found = job->state() == vsk::JobState::Found;
  run.record = job->found().record;
  session.Close();
  return run;
}

}  // namespace

int main() {
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 1000000;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/FIND" + std::to_string(records) + ".DAT";
  const std::string keyPath = dir + "/FIND" + std::to_string(records) + ".K01";
  const vsk::fixture::Layout layout = vsk::fixture::LayOut(vsk::bench::CustomerSpec());
  if (vsk::fixture::FileSize(path) != layout.dataStart + records * layout.recordLength ||
      !std::filesystem::exists(keyPath)) {
    std::printf("generating %lld records and key 1 in %s ...\n", static_cast<long long>(records), path.c_str());
    std::fflush(stdout);
    if (!vsk::bench::GenerateCustomers(path, records)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    vsk::bench::GenerateCustomerKey(keyPath, records, 1);
  }
  // The last record's phone number, as the grid shows it.
  const vsk::fixture::Row last = vsk::bench::CustomerRow(records);
  const std::string phone = last.values.back().text();

  vsk::fixture::TempDir dictDir;
  vsk::Dictionary dictionary(dictDir.path());
  vsk::Profile profile(dictDir.File("VESKOR22.INI"));

  constexpr int kRuns = 5;
  bool dumpFailed = false;
  double dump = std::numeric_limits<double>::infinity();
  FindRun best[2];
  for (FindRun& b : best) b.seconds = std::numeric_limits<double>::infinity();
  double longest = 0;
  bool allFound = true;
  for (int i = 0; i < kRuns; ++i) {
    dump = std::min(dump, RunToNull({VSKDUMP_PATH, "--csv", path}, dumpFailed));
    for (int order = 0; order <= 1; ++order) {
      const FindRun r = Find(dictionary, profile, path, order, phone);
      allFound = allFound && r.found && r.record == records;
      longest = std::max(longest, r.longestSlice);
      if (r.seconds < best[order].seconds) best[order] = r;
    }
  }
  std::printf("\n%s: %lld records; finding \"%s\" (the last record's phone) in every shown field\n", path.c_str(),
              static_cast<long long>(records), phone.c_str());
  std::printf("vskdump --csv              %9.1f ms%s\n", dump * 1000, dumpFailed ? "  (vskdump FAILED)" : "");
  const char* names[2] = {"find, record order", "find, key order   "};
  bool met = true;
  for (int order = 0; order <= 1; ++order) {
    const double ratio = best[order].seconds / dump;
    met = met && ratio <= 2.0;
    std::printf("%s         %9.1f ms  %.2f x the export%s\n", names[order], best[order].seconds * 1000, ratio,
                best[order].found ? "" : "  (NOT FOUND)");
  }
  std::printf("longest slice: %.1f ms (goal at most 100 ms: %s)\n", longest * 1000, longest <= 0.1 ? "met" : "NOT met");
  std::printf("find at most twice the export: %s\n", met ? "met" : "NOT met");
  return (dumpFailed || !allFound) ? 1 : 0;
}
