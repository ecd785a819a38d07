#pragma once
// Running vskdump in a test: its exit code and what it wrote to each stream.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/vskdump/dump.h"

namespace vsk::testing {

struct Result {
  int code = -1;
  std::string out, err;
};

inline std::string Drain(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline Result Dump(std::vector<std::string> args, const DumpHooks& hooks = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Result r;
  r.code = VskDump(args, out, err, hooks);
  r.out = Drain(out);
  r.err = Drain(err);
  return r;
}

// The text cut at each line end; a last piece without one is marked.
inline std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t e = text.find(end, at);
    if (e == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, e - at));
    at = e + end.size();
  }
  return lines;
}

}  // namespace vsk::testing
