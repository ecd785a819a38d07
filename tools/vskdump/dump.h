#pragma once
// vskdump [OPTION]... FILE|DIR...   (vskdump --help lists the options)
// Exports Clarion data files' records (CSV by default, JSON lines, or an
// SQLite database of whole folders), their header facts or structure listing.
// Values are exact: integers, REAL in the shortest decimal that reads back the
// same, DECIMAL with its own fraction digits, texts without trailing blanks
// converted from the code page to UTF-8, the memo as its whole text (--no-memo
// leaves it out); with --dates iso, LONG dates and times as YYYY-MM-DD and
// HH:MM:SS.cc. Errors go to err as "vskdump: FILE: reason".
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vsk {

// Failures that tests inject.
struct DumpHooks {
  std::int64_t sqliteFailAtRow = 0;  // the insert of this row (from 1) fails as a full disk would
  int sqliteBusyMs = 0;              // when above 0: how long --append waits for a locked database
  std::int64_t sqliteKillAtRow = 0;  // the process is killed (SIGKILL) at the insert of this row
  int sqliteFailAtCopy = 0;          // the copy of this table (from 1) made beside the database fails
  bool watchWithoutNotices = false;   // --watch by its poll alone, as on a network mount
};

// Runs the command with its arguments (the program name left out), writing to
// out and err. Returns the exit code: 0 done, 1 an error, 2 a usage error.
int VskDump(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const DumpHooks& hooks = {});

}  // namespace vsk
