#pragma once
// What an export of one data file writes: its records as CSV or JSON lines, its
// header facts or its structure listing, in record order or a key's order.
#include <string>
#include <vector>

#include "runtime/codepage.h"

namespace vsk {

enum class Mode { Csv, Jsonl, Header, Structure };

struct Options {
  Mode mode = Mode::Csv;
  bool modeGiven = false;
  int key = 0;       // 0: record order; n: the order of key file n
  bool all = false;  // deleted records too, with a Deleted column
  char sep = ',';
  CodePage codePage = CodePage::CP437;
  bool noMemo = false;  // leave the memo column out (and the memo file alone)
  // Dates and times of LONG fields as text: a field whose picture in the file
  // is a date (time) picture, or that is named here (by its name with or
  // without the prefix, in any case).
  bool datesIso = false;
  std::vector<std::string> dateFields;
  std::vector<std::string> timeFields;
  std::string file;
};

}  // namespace vsk
