#pragma once
// The clarion virtual table's state and its parts: the table (its file, its
// columns, the keys the planner may use), the plan chosen for a query (in
// SQLite's idxNum), and the cursor that runs it, with the scans of
// scan.cpp and the planner of plan.cpp. The module (extension.cpp) binds
// them to SQLite, whose API the loading program hands over (sqlite3ext.h).
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/header.h"
#include "format/keyfile.h"
#include "format/recordsource.h"
#include "runtime/binfile.h"
#include "sqlite/layout.h"

namespace vsk::sql {

inline constexpr std::size_t kReadBlock = 1 << 20;  // a full scan reads about this many bytes at a time

// A key whose leading components the planner may use: the columns of those
// components, as far as their order agrees with SQLite's.
struct KeyUse {
  int number = 0;  // from 1: the key file's number
  std::string name;  // UTF-8, without its prefix
  std::vector<int> columns;
  bool unique = false;  // a unique key whose every component is among the columns
  int keyLength = 0;
  // Whether the key's texts are all printable ASCII (whose order SQLite
  // shares), as the key file was when last looked at: its size and time.
  std::int64_t asciiSize = -1, asciiTime = 0;
  int asciiComponents = 0;
  bool ascii = false;
};

struct Table {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
  std::string schema;  // "main", "temp" or an attached database's name
  std::string name;
  // The layout kept with the table when it was made differs from the file's
  // now (the table was connected to again after the file changed).
  bool stale = false;
  TableOptions o;
  Layout layout;
  std::string signature;
  std::vector<KeyUse> keys;
  std::int64_t records = 0;  // NUMRECS when the head was last read, for the planner's estimates
  const Utf8Table* utf8 = nullptr;
};

// Plans, in idxNum: the kind in bits 0-1, then (key scans) the key in bits
// 2-9, the equal components in 10-17, the lower bound's operator in 18-19 and
// the upper bound's in 20-21 (rowid ranges too), bit 22 a unique key's every
// component equal, bits 23-30 the components whose order is promised.
enum PlanKind { kFullScan = 0, kRowidEq = 1, kRowidRange = 2, kKeyScan = 3 };
enum BoundOp { kNone = 0, kOpen = 1, kClosed = 2 };  // > or <; >= or <=

struct Plan {
  int kind = kFullScan;
  int key = 0;  // index into Table::keys
  int eq = 0;
  int lo = kNone, hi = kNone;
  bool unique = false;
  int ordered = 0;
  int Encode() const {
    return kind | (key << 2) | (eq << 10) | (lo << 18) | (hi << 20) | (unique ? 1 << 22 : 0) | (ordered << 23);
  }
  static Plan Decode(int n) {
    Plan p;
    p.kind = n & 3;
    p.key = (n >> 2) & 0xFF;
    p.eq = (n >> 10) & 0xFF;
    p.lo = (n >> 18) & 3;
    p.hi = (n >> 20) & 3;
    p.unique = (n >> 22) & 1;
    p.ordered = (n >> 23) & 0xFF;
    return p;
  }
};

// The data file of one scan, read again from its head (its records are read
// through the cursor's record source).
struct DataScan {
  std::unique_ptr<BinFile> data;
  Head head;
  std::size_t recLen = 0;
};

// A query's scan: its files (opened again for each query), the plan, where
// it stands and the row it stands on.
struct Cursor {
  sqlite3_vtab_cursor base{};
  Table* t = nullptr;
  DataScan scan;
  std::unique_ptr<RecordSource> records;  // the records, read through a descriptor of the cursor's own
  std::unique_ptr<MemoSource> memo;       // the memos, when the table has its column
  std::string memoPath;
  BinFile keyFile{kKeyPageSize};
  std::string keyName;
  ScanPosition pos;
  Plan plan;
  bool eof = true;
  std::int64_t n = 0;                 // the current row's record
  const unsigned char* rec = nullptr;  // its bytes
  // Full scans and rowid ranges: records next to last, read a block at a time.
  std::int64_t next = 0, last = 0, blockFirst = 0;
  std::size_t blockCount = 0;
  const unsigned char* block = nullptr;  // blockFirst's bytes, then the rest of the block's
  // Key scans and rowid lookups: the current record, its own copy.
  std::vector<unsigned char> recBuf, probe;
  std::vector<SqlValue> eq;
  SqlValue lo, hi;
  bool stopOn = false;    // the scan ends where the range does
  bool pending = false;   // the position already stands on the first row
  bool pendingRead = false;  // and recBuf holds its record
  bool fromTop = false;   // a walk of the whole key, whose entries are counted
  bool lastRow = false;   // a unique key's one row has been given
  std::int64_t walked = 0;
  std::vector<SqlValue> previous;  // the promised order's values of the row before
  bool havePrevious = false;
};

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const std::string& path);
// The table's error message, which SQLite shows for the failed call.
void SetError(sqlite3_vtab* vtab, const std::string& message);
// Opens the data file and reads its head: empty, or why the file cannot be read.
std::string OpenData(const TableOptions& o, DataScan& s);
// The columns of key k's leading components whose order agrees with SQLite's.
KeyUse KeyUseOf(const Table& t, const Head& head, BinFile& data, std::size_t k);

// True when the texts of the first `components` components of key use (as
// its key file holds them) are all printable ASCII, so that the key orders
// them as SQLite does; the answer is kept until the key file changes.
bool KeyTextsInAscii(const Table& t, KeyUse& use, int components);

// Chooses the plan of a query (xBestIndex).
int ChoosePlan(Table& t, sqlite3_index_info* info);
// Starts the scan of plan idxNum over the file as it is now (its head read
// again) and moves to the first row: empty, or why the query fails.
std::string StartScan(Cursor& c, int idxNum, int argc, sqlite3_value** argv);
// The next row: empty, or why the query fails.
std::string Advance(Cursor& c);
// The current row's memo as UTF-8: empty, or the memo file's damage.
std::string MemoText(Cursor& c, std::string& text);
bool Deleted(const unsigned char* rec);

}  // namespace vsk::sql
