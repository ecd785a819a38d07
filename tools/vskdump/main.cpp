#include <cstdio>
#include <string>
#include <vector>

#include "tools/vskdump/dump.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vsk::VskDump(args, stdout, stderr);
}
