#pragma once
// What the fuzz targets share: each input becomes files in a directory of this
// process (the readers work on files, through the binary file driver), inputs
// that hold several files are split at a marker line, and a failed check
// aborts so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vsk::fuzz {

// Between the files of one input: data file, then memo file, then key file.
inline constexpr std::string_view kNextFile = "\n#VSK-NEXT-FILE#\n";

// The directory of this process: under $VSK_FUZZ_TMP, else /dev/shm (else the
// system's temporary directory); removed at exit.
const std::string& WorkDir();
// Writes bytes to name in WorkDir() (replacing what was there) and returns the path.
std::string WriteInput(std::string_view name, std::string_view bytes);
// Removes name from WorkDir() when it is there.
void RemoveInput(std::string_view name);
// The whole file as it is now.
std::string ReadBack(const std::string& path);

// Up to max parts of an input, split at kNextFile.
std::vector<std::string_view> SplitFiles(std::string_view input, std::size_t max);
// Joins files into one input (the seed generator's side of SplitFiles).
std::string JoinFiles(const std::vector<std::string>& files);

inline std::string_view AsView(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace vsk::fuzz

// A property every input must keep; a broken one is reported as a crash.
#define FUZZ_CHECK(cond) \
  do {                                                               \
    if (!(cond)) ::vsk::fuzz::CheckFailed(#cond, __FILE__, __LINE__); \
  } while (0)
