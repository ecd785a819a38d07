#pragma once
// What an export of one data file writes: its records as CSV or JSON lines, its
// header facts or its structure listing, in record order or a key's order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/codepage.h"

namespace vsk {

enum class Mode { Csv, Jsonl, Header, Structure, Sqlite, Postgres };

// An export watched from another thread: the rows written so far, and its
// stop request. While held, the export waits before its next record (a
// cancel still ends it).
struct ExportProgress {
  std::atomic<std::int64_t> written{0};
  std::atomic<bool> cancel{false};
  std::atomic<bool> hold{false};
};

// The reason an export stopped on a cancel.
inline constexpr const char* kExportCancelled = "cancelled";

struct Options {
  Mode mode = Mode::Csv;
  bool modeGiven = false;
  int key = 0;       // 0: record order; n: the order of key file n
  // The records to write, in this order (a filtered or sorted view of the
  // program's grid); when set it takes the place of key and record order.
  std::shared_ptr<const std::vector<std::int64_t>> records;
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
  // Threads for one file's records in record order (the output is the same
  // for any number); 0: as many as the machine has cores.
  int jobs = 1;
  std::int64_t limit = -1;          // at most this many rows; -1: all
  std::vector<std::string> fields;  // the columns chosen, in their order; empty: all
  bool bom = false;                 // a UTF-8 byte order mark before CSV or JSON lines
  // Counts the rows written while the export runs (for a progress line); may be null.
  std::atomic<std::int64_t>* rowsDone = nullptr;
  ExportProgress* progress = nullptr;  // none: runs to its end unwatched
  // Gets what the user should know that is no failure (a DECIMAL whose digits
  // exceed its bytes); may be null.
  std::vector<std::string>* notes = nullptr;
};

}  // namespace vsk
