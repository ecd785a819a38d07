// The grid's views over a generated customer file of a million records
// (VSK_BENCH_RECORDS overrides the count): a filter that matches 1 % of the
// records (CUS:VISITS less than 300), a sort by a text column no key begins
// with (CUS:CITY) and one by a number (CUS:RATE), beside `vskdump --csv` of the
// same file in the same run. Each job runs in the 50 ms slices the scanner's
// window gives it; the longest slice is reported. Each sort runs in a process
// of its own, whose peak memory is reported. Goals: the filter at most twice
// the export, a sort at most three times, no slice over 100 ms, a sort's peak
// memory under 128 MB.
#include <sys/resource.h>
#include <sys/wait.h>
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
#include "scanner/filter.h"
#include "scanner/session.h"
#include "scanner/sort.h"
#include "tests/support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

struct JobRun {
  double seconds = 0;
  double longestSlice = 0;
  std::size_t rows = 0;
  long peakKb = 0;
  bool ok = false;
};

template <class Job>
void Drive(Job& job, JobRun& run) {
  const auto start = Clock::now();
  while (job.state() == vsk::JobState::Running) {
    const auto slice = Clock::now();
    job.Run(std::chrono::milliseconds(50));
    run.longestSlice = std::max(run.longestSlice, std::chrono::duration<double>(Clock::now() - slice).count());
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// field: 0 for the filter, else the field to sort by.
JobRun RunView(const std::string& dictDir, const std::string& path, int field) {
  JobRun run;
  vsk::Dictionary dictionary(dictDir);
  vsk::Profile profile(dictDir + "/VESKOR22.INI");
  vsk::ScanSession session(dictionary, profile);
  if (session.Start(path, true).status != vsk::kScanOk) return run;
  session.Open(20);
  vsk::ScanFile& file = session.file();
  if (field == 0) {
    vsk::FilterCondition c;
    c.field = 6;  // CUS:VISITS
    c.op = vsk::FilterOp::Less;
    c.value = "300";
    auto made = vsk::RecordFilter::Make({c}, file.tables.fields, vsk::CodePage::CP437, 0);
    if (!std::holds_alternative<vsk::RecordFilter>(made)) return run;
    vsk::FilterJob job(file, std::make_shared<vsk::RecordFilter>(std::get<vsk::RecordFilter>(std::move(made))));
    Drive(job, run);
    run.ok = job.state() == vsk::JobState::Found;
    run.rows = job.rows()->size();
  } else {
    vsk::SortJob job(file, file.tables.fields[static_cast<std::size_t>(field) - 1], vsk::CodePage::CP437, false);
    Drive(job, run);
    run.ok = job.state() == vsk::JobState::Found;
    if (run.ok) run.rows = job.rows()->size();
  }
  session.Close();
  return run;
}

// The same in a process of its own, for its peak memory.
JobRun RunViewApart(const std::string& dictDir, const std::string& path, int field) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    JobRun run = RunView(dictDir, path, field);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    run.peakKb = usage.ru_maxrss;
    (void)!::write(fds[1], &run, sizeof run);
    ::_exit(0);
  }
  ::close(fds[1]);
  JobRun run;
  if (::read(fds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = {};
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return run;
}

}  // namespace

int main() {
  const char* env = std::getenv("VSK_BENCH_RECORDS");
  const std::int64_t records = env ? std::atoll(env) : 1000000;
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/VIEWS" + std::to_string(records) + ".DAT";
  const vsk::fixture::Layout layout = vsk::fixture::LayOut(vsk::bench::CustomerSpec());
  if (vsk::fixture::FileSize(path) != layout.dataStart + records * layout.recordLength) {
    std::printf("generating %lld records in %s ...\n", static_cast<long long>(records), path.c_str());
    std::fflush(stdout);
    if (!vsk::bench::GenerateCustomers(path, records)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  vsk::fixture::TempDir dictDir;
  constexpr int kRuns = 3;
  bool failed = false;
  double dump = std::numeric_limits<double>::infinity();
  struct View {
    const char* name;
    int field;
    double goal;
    JobRun best;
  } views[] = {{"filter, 1 % of the records", 0, 2.0, {}},
               {"sort by CUS:CITY (text)   ", 3, 3.0, {}},
               {"sort by CUS:RATE (number) ", 5, 3.0, {}}};
  for (View& v : views) v.best.seconds = std::numeric_limits<double>::infinity();
  double longest = 0;
  for (int i = 0; i < kRuns; ++i) {
    const vsk::bench::Child c = vsk::bench::RunToNull({VSKDUMP_PATH, "--csv", path});
    failed = failed || !vsk::bench::Succeeded(c);
    dump = std::min(dump, c.seconds);
    for (View& v : views) {
      const JobRun r = RunViewApart(dictDir.path(), path, v.field);
      failed = failed || !r.ok;
      longest = std::max(longest, r.longestSlice);
      if (r.seconds < v.best.seconds) v.best = r;
      v.best.peakKb = std::max(v.best.peakKb, r.peakKb);
    }
  }
  std::printf("\n%s: %lld records\n", path.c_str(), static_cast<long long>(records));
  std::printf("vskdump --csv                %9.1f ms\n", dump * 1000);
  bool met = true;
  for (const View& v : views) {
    const double ratio = v.best.seconds / dump;
    const bool sort = v.field != 0;
    const bool ok = ratio <= v.goal && (!sort || v.best.peakKb < 128 * 1024);
    met = met && ok;
    std::printf("%s   %9.1f ms  %.2f x the export (goal %.0f x), %zu rows, peak %ld MB%s\n", v.name,
                v.best.seconds * 1000, ratio, v.goal, v.best.rows, v.best.peakKb / 1024, ok ? "" : "  NOT met");
  }
  std::printf("longest slice: %.1f ms (goal at most 100 ms: %s)\n", longest * 1000, longest <= 0.1 ? "met" : "NOT met");
  std::printf("every goal: %s\n", met && longest <= 0.1 ? "met" : "NOT met");
  return failed ? 1 : 0;
}
