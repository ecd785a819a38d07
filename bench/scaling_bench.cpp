// How vskdump's costs grow: the same modes over 1,000,000 and 10,000,000
// generated records, side by side in one run, and, when VSK_BENCH_BEFORE
// names another vskdump (an earlier build), that one beside it. Each run's
// best time of a few, its peak memory and the bytes it read; the output into
// a new file beside dd writing the same bytes with a sync, and through a pipe
// beside dd | cat.
//
//   VSK_BENCH_BEFORE=/path/to/old/vskdump build/rel/bench/bench_scaling
//   VSK_BENCH_SIZES=1000000,10000000 (the default) VSK_BENCH_RUNS=3

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/generator.h"
#include "bench/runchild.h"

namespace {

// The time starts at infinity so that the first run always replaces it, and bytesRead at -1 so
// that an unknown count stays recognisable.
struct Figure {
  double seconds = std::numeric_limits<double>::infinity();
  long peakKb = 0;
  long long bytesRead = -1;
  bool failed = false;
};

// Keeps the shortest time but the largest peak and byte count of the runs. One failed run marks
// the whole figure, which main then prints as FAILED and turns into exit status 1.
Figure Time(const std::vector<std::string>& args, int runs) {
  Figure f;
  for (int i = 0; i < runs; ++i) {
    const vsk::bench::Child c = vsk::bench::RunToNull(args);
    f.seconds = std::min(f.seconds, c.seconds);
    f.peakKb = std::max(f.peakKb, c.peakKb);
    f.bytesRead = std::max(f.bytesRead, c.bytesRead);
    f.failed = f.failed || !vsk::bench::Succeeded(c);
  }
  return f;
}

}  // namespace

int main() {
  const std::string dir = std::getenv("VSK_BENCH_DIR") ? std::getenv("VSK_BENCH_DIR") : VSK_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  std::vector<std::int64_t> sizes = {1000000, 10000000};
  if (const char* s = std::getenv("VSK_BENCH_SIZES")) {
    sizes.clear();
    // Each pass takes the number before the first comma and keeps the rest: "1000000,10000000"
    // gives 1000000, then 10000000. Without a comma, substr takes the whole list and the empty
    // rest ends the loop.
    for (std::string list = s; !list.empty();) {
      const std::size_t comma = list.find(',');
      sizes.push_back(std::atoll(list.substr(0, comma).c_str()));
      list = comma == std::string::npos ? "" : list.substr(comma + 1);
    }
  }
  const int runs = std::getenv("VSK_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("VSK_BENCH_RUNS"))) : 3;
  std::vector<std::pair<std::string, std::string>> builds = {{"now", VSKDUMP_PATH}};
  // The earlier build goes in front, so builds.back() stays the current one, which writes the CSV
  // that dd copies.
  if (const char* before = std::getenv("VSK_BENCH_BEFORE")) builds.insert(builds.begin(), {"before", before});

  // label -> size -> build -> figure
  std::map<std::string, std::map<std::int64_t, std::map<std::string, Figure>>> table;
  // Keeps the labels in the order they were first put, since the map would sort them by text.
  std::vector<std::string> labels;
  auto put = [&](const std::string& label, std::int64_t size, const std::string& build, const Figure& f) {
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    table[label][size][build] = f;
  };
  for (std::int64_t n : sizes) {
    if (!vsk::bench::GenerateBenchFiles(dir, n)) return 1;
    const std::string file = dir + "/CUST" + std::to_string(n) + ".DAT";
    const std::string memo = dir + "/MEMO" + std::to_string(n) + ".DAT";
    const std::string csv = dir + "/out" + std::to_string(n) + ".csv";
    const std::string outDir = dir + "/out";
    for (const auto& [build, v] : builds) {
      std::printf("%s, %lld records ...\n", build.c_str(), static_cast<long long>(n));
      std::fflush(stdout);
      // These label texts are keys: the ratios at the end look them up again letter for letter, so
      // a change here must be made there too.
      put("--csv --jobs 1", n, build, Time({v, "--csv", "--jobs", "1", file}, runs));
      put("--csv (all cores)", n, build, Time({v, "--csv", file}, runs));
      put("--key 1 --jobs 1", n, build, Time({v, "--key", "1", "--jobs", "1", file}, runs));
      put("--key 2 --jobs 1", n, build, Time({v, "--key", "2", "--jobs", "1", file}, runs));
      put("--key 2 (all cores)", n, build, Time({v, "--key", "2", file}, runs));
      put("memos --jobs 1", n, build, Time({v, "--jobs", "1", memo}, runs));
      // The "sh" after the script becomes $0, so the directory is $1, the program $2 and the data
      // file $3, with no path pasted into the script. The directory is emptied before each run so
      // that the output is a new file every time, and exec puts the program in the shell's
      // process, the one RunToNull measures.
      put("--out DIR (all cores, synced)", n, build,
          Time({"sh", "-c", "rm -rf \"$1\" && mkdir \"$1\" && exec \"$2\" --quiet --out \"$1\" \"$3\"", "sh", outDir, v,
                file},
               runs));
      put("| cat (all cores)", n, build,
          Time({"sh", "-c", "\"$1\" \"$2\" | cat", "sh", v, file}, runs));
    }
    // The same bytes through dd.
    Time({"sh", "-c", "\"$1\" --csv \"$2\" > \"$3\"", "sh", builds.back().second, file, csv}, 1);
    // Removes and remakes the directory inside the timing just as the --out run does, so both
    // figures carry the same extra work. It is stored under the build name "dd", once for each
    // size, and shared by all builds.
    put("dd bs=1M conv=fsync", n, "dd",
        Time({"sh", "-c", "rm -rf \"$1\" && mkdir \"$1\" && exec dd if=\"$2\" of=\"$1/x\" bs=1M conv=fsync status=none",
              "sh", outDir, csv},
             runs));
    put("dd | cat", n, "dd", Time({"sh", "-c", "dd if=\"$1\" bs=1M status=none | cat", "sh", csv}, runs));
    // The outputs go before the next size is generated, while the data files stay.
    std::filesystem::remove_all(outDir);
    std::filesystem::remove(csv);
  }

  std::printf("\n%u cores; best of %d runs; peak memory; bytes read (read calls) as a multiple of the data file\n",
              std::thread::hardware_concurrency(), runs);
  bool failed = false;
  for (const std::string& label : labels) {
    for (std::int64_t n : sizes) {
      // Labels that begin with "memos" ran over the MEMO file, the others over CUST; rfind from
      // position 0 tests just the prefix.
      const double fileBytes = static_cast<double>(
          vsk::fixture::FileSize(dir + (label.rfind("memos", 0) == 0 ? "/MEMO" : "/CUST") + std::to_string(n) + ".DAT"));
      for (const auto& [build, f] : table[label][n]) {
        std::printf("%-30s %9lld  %-6s %9.3f s  %7.1f MB", label.c_str(), static_cast<long long>(n), build.c_str(),
                    f.seconds, f.peakKb / 1024.0);
        // 2.00 means the program read as many bytes as the file holds twice over. Figures run
        // through a shell are left out, and so are unknown counts; the "cat" test matches both
        // pipe labels.
        if (f.bytesRead >= 0 && build != "dd" && label.find("cat") == std::string::npos &&
            label.find("--out") == std::string::npos)
          std::printf("  read %5.2f x", static_cast<double>(f.bytesRead) / fileBytes);
        std::printf("%s\n", f.failed ? "  (FAILED)" : "");
        failed = failed || f.failed;
      }
    }
  }
  // Compares the first and last sizes as listed and skips those between. For ten times the
  // records, 1.2 s growing to 12 s prints 10.00, which is linear growth.
  if (sizes.size() >= 2) {
    const std::int64_t small = sizes.front(), large = sizes.back();
    std::printf("\ngrowth from %lld to %lld records (goal at most 11 times):\n", static_cast<long long>(small),
                static_cast<long long>(large));
    for (const std::string& label : labels)
      for (const auto& [build, f] : table[label][large])
        std::printf("  %-30s %-6s %6.2f\n", label.c_str(), build.c_str(),
                    f.seconds / table[label][small][build].seconds);
  }
  const std::int64_t large = sizes.back();
  // The lookup uses operator[], so a label or build that was never put would yield a fresh Figure
  // with infinite seconds rather than an error.
  auto at = [&](const std::string& label, const std::string& build) { return table[label][large][build].seconds; };
  for (const auto& [build, v] : builds) {
    std::printf("\n%s, %lld records:\n", build.c_str(), static_cast<long long>(large));
    std::printf("  --key 2 / record order, one thread: %.2f (goal within 2)\n",
                at("--key 2 --jobs 1", build) / at("--csv --jobs 1", build));
    std::printf("  --key 2 / record order, all cores: %.2f (goal within 2)\n",
                at("--key 2 (all cores)", build) / at("--csv (all cores)", build));
    // Every build is divided by the same dd time: 3.0 s against 2.0 s prints 1.50.
    std::printf("  into a new file / dd conv=fsync: %.2f (goal within 1.5 on 8 or more cores)\n",
                at("--out DIR (all cores, synced)", build) / at("dd bs=1M conv=fsync", "dd"));
    std::printf("  through a pipe / dd | cat: %.2f (goal within 1.3 on 8 or more cores)\n",
                at("| cat (all cores)", build) / at("dd | cat", "dd"));
  }
  // A missed goal shows in the printed ratios but does not change the exit status; failed runs do.
  return failed ? 1 : 0;
}
