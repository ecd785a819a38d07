#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/vskdump/dump.h"

int main(int argc, char** argv) {
  // No count of SQLite's memory: its lock would be taken by every allocation
  // of every thread's database (a folder's tables are made side by side).
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  return vsk::VskDump(args, stdout, stderr);
}
