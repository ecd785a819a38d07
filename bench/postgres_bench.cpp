// A generated customer file of a million records (VSK_BENCH_RECORDS
// overrides the count) loaded into a local PostgreSQL server that the
// benchmark starts for itself (a temporary cluster on a Unix socket), side by
// side in one run:
//   vskdump --postgres on one thread and on all cores (rows made on every
//   core while one connection copies them), and
//   what a user would do otherwise: vskdump --csv piped into
//   psql -c "\copy ... csv" into a table of the same columns, then the same
//   indexes (the table itself made beforehand, not timed).
// Each is run three times, the best kept. Goal: vskdump --postgres on all
// cores at most 0.8 of the pipeline's time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "bench/runchild.h"
#include "tests/support/pgserver.h"

namespace {

using vsk::fixture::PgQuery;
using vsk::fixture::PgRow;
using vsk::fixture::PgServer;
using vsk::fixture::PgValue;

double Run(const std::vector<std::string>& args, bool& failed) {
  const vsk::bench::Child c = vsk::bench::RunToNull(args);
  failed = failed || !vsk::bench::Succeeded(c);
  return c.seconds;
}

}  // namespace

int main() {
  std::int64_t records = 1000000;
  if (const char* env = std::getenv("VSK_BENCH_RECORDS")) records = std::max<long long>(1, std::atoll(env));
  const std::string dir = VSK_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/pg-customers-" + std::to_string(records) + ".DAT";
  std::printf("generating %lld records in %s ...\n", static_cast<long long>(records), path.c_str());
  if (!vsk::bench::GenerateCustomersWithKey(path, records)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  PgServer server;
  if (!server.running()) {
    std::fprintf(stderr, "no server: %s\n", server.skipReason().c_str());
    return 1;
  }
  const std::string psql = server.Binary("psql");
  const std::string table = "pg-customers-" + std::to_string(records);
  double one = 1e9, all = 1e9, piped = 1e9;
  bool failed = false;
  for (int round = 0; round < 3; ++round) {
    const std::string a = server.NewDatabase("one" + std::to_string(round));
    const std::string b = server.NewDatabase("all" + std::to_string(round));
    one = std::min(one, Run({VSKDUMP_PATH, "--postgres", a, "--dates", "iso", "--jobs", "1", "--quiet", path}, failed));
    all = std::min(all, Run({VSKDUMP_PATH, "--postgres", b, "--dates", "iso", "--quiet", path}, failed));

    // The user's table: the same columns, made before the clock starts;
    // then the copy and the same indexes (the primary key among them).
    PgQuery(a, "CREATE SCHEMA u; CREATE TABLE u.\"" + table + "\" (LIKE public.\"" + table + "\")");
    std::string indexes;
    for (const PgRow& row : PgQuery(a, "SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' AND tablename = '" +
                                           table + "'")) {
      std::string def = *row[0];
      def.replace(def.find("INDEX \""), 7, "INDEX \"u_");
      def.replace(def.find(" ON public."), 11, " ON u.");
      indexes += def + "; ";
    }
    const std::string copy = "\\copy u.\"" + table + "\" FROM STDIN (FORMAT csv, HEADER true)";
    const std::string pipeline = std::string(VSKDUMP_PATH) + " --csv --dates iso --quiet '" + path + "' | " + psql +
                                 " -X -q -v ON_ERROR_STOP=1 -c '" + copy + "' '" + a + "' && " + psql +
                                 " -X -q -v ON_ERROR_STOP=1 -c '" + indexes + "' '" + a + "'";
    piped = std::min(piped, Run({"/bin/sh", "-c", pipeline}, failed));
    const std::string count = PgValue(a, "SELECT count(*) FROM u.\"" + table + "\"");
    if (count != PgValue(a, "SELECT count(*) FROM public.\"" + table + "\"")) {
      std::fprintf(stderr, "the pipeline loaded %s rows\n", count.c_str());
      failed = true;
    }
  }
  const double ratio = all / piped;
  std::printf("\n%lld records (%s rows loaded), best of 3:\n", static_cast<long long>(records),
              failed ? "SOME RUN FAILED:" : "all");
  std::printf("vskdump --postgres, one thread    %9.1f ms\n", one * 1000);
  std::printf("vskdump --postgres, all cores     %9.1f ms\n", all * 1000);
  std::printf("vskdump --csv | psql \\copy + indexes %6.1f ms\n", piped * 1000);
  std::printf("all cores / pipeline: %.2f (goal at most 0.8: %s)\n", ratio, ratio <= 0.8 ? "met" : "NOT met");
  return failed ? 1 : 0;
}
