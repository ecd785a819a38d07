#pragma once
// vskdump run in-process, its output and messages captured.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/vskdump/dump.h"

namespace vsk::hardening {

struct DumpResult {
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

inline DumpResult RunDump(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  DumpResult r;
  r.code = VskDump(args, out, err);
  r.out = Drain(out);
  r.err = Drain(err);
  return r;
}

// The CSV lines without their CRLF.
inline std::vector<std::string> CsvLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t e = text.find("\r\n", at);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return lines;
}

}  // namespace vsk::hardening
