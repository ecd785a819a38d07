// bench_generate FILE RECORDS [KEY...]: writes the generated customer file
// (generator.h) of RECORDS records, and the key files of the keys named (1:
// by ID, in record order; 2: by name, which jumps around the file) beside it,
// for benchmarks run outside C++ (bench/python_bench.py).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/generator.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_generate FILE RECORDS [KEY...]\n");
    return 2;
  }
  char* end = nullptr;
  const long long records = std::strtoll(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || records < 1) {
    std::fprintf(stderr, "bench_generate: RECORDS must be a whole number above 0, not %s\n", argv[2]);
    return 2;
  }
  const std::string path = argv[1];
  for (int i = 3; i < argc; ++i)
    if (std::string(argv[i]) != "1" && std::string(argv[i]) != "2") {
      std::fprintf(stderr, "bench_generate: KEY is 1 or 2, not %s\n", argv[i]);
      return 2;
    }
  if (!vsk::bench::GenerateCustomers(path, records)) return 1;
  const std::string stem = path.substr(0, path.size() - 4);  // the name without .DAT
  for (int i = 3; i < argc; ++i) {
    const int k = std::atoi(argv[i]);
    const std::string keyPath = stem + ".K0" + std::to_string(k);
    vsk::bench::GenerateCustomerKey(keyPath, records, k);
    if (vsk::bench::KeyLevels(keyPath) < 1) return 1;
  }
  return 0;
}
