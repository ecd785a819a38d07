#pragma once
// Running a program from a benchmark: its output to /dev/null, with its wall
// time, peak memory and exit status.
#include <string>
#include <vector>

namespace vsk::bench {

struct Child {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;  // as waitpid gives it; -1 when the program could not start
  long long bytesRead = -1;  // what the program read through read calls (rchar), -1 when unknown
};

// cores > 0: the program runs on that many of the cores this process may use
// (the first of them), as on a machine that has only those.
Child RunToNull(const std::vector<std::string>& args, int cores = 0);

// True when the child started and exited with 0.
bool Succeeded(const Child& c);

}  // namespace vsk::bench
