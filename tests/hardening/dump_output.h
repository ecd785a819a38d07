#pragma once
// vskdump run in-process, its output and messages captured.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dump_run.h"

namespace vsk::hardening {

using DumpResult = testing::Result;
using testing::Drain;

inline DumpResult RunDump(const std::vector<std::string>& args) { return testing::Dump(args); }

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
