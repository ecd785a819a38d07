// bench_generate FILE RECORDS: writes the generated customer file (generator.h)
// of RECORDS records, for benchmarks run outside C++ (bench/python_bench.py).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_generate FILE RECORDS\n");
    return 2;
  }
  char* end = nullptr;
  const long long records = std::strtoll(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || records < 1) {
    std::fprintf(stderr, "bench_generate: RECORDS must be a whole number above 0, not %s\n", argv[2]);
    return 2;
  }
  return vsk::bench::GenerateCustomers(argv[1], records) ? 0 : 1;
}
