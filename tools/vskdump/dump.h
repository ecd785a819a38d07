#pragma once
// vskdump [--csv | --jsonl | --header | --structure] [--key N] [--all] [--sep C]
//         [--codepage NAME] [--no-memo] [--dates iso] [--date-field NAME]...
//         [--time-field NAME]... FILE.DAT
// Exports a Clarion data file's records (CSV by default, or JSON lines), its
// header facts or its structure listing. Values are exact: integers, REAL in
// the shortest decimal that reads back the same, DECIMAL with its own fraction
// digits, texts without trailing blanks converted from the code page to UTF-8,
// the memo as its whole text (--no-memo leaves it out); with --dates iso, LONG
// dates and times as YYYY-MM-DD and HH:MM:SS.cc. Errors go to err as "vskdump: FILE: reason".
#include <cstdio>
#include <string>
#include <vector>

namespace vsk {

// Runs the command with its arguments (the program name left out), writing to
// out and err. Returns the exit code: 0 done, 1 an error, 2 a usage error.
int VskDump(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace vsk
