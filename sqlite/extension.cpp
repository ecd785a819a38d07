// The loadable SQLite extension: a virtual table module "clarion" over data
// files, read where they lie.
//
//   CREATE VIRTUAL TABLE customer USING clarion('/data/CUSTOMER.DAT', codepage='CP850', dates='iso');
//
// Every scan reads the file as it is then: the head again (a changed layout
// fails the query), the records in large blocks, or through a key file when
// the planner takes a key's constraints or order. No lock is taken; the table
// is read only. The extension takes SQLite's API from the program that loads
// it and links no SQLite of its own.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/header.h"
#include "format/keycase.h"
#include "format/keyfile.h"
#include "format/memo.h"
#include "format/paths.h"
#include "format/record.h"
#include "format/scramble.h"
#include "runtime/fixedtext.h"
#include "runtime/binfile.h"
#include "runtime/errors.h"
#include "sqlite/keyseek.h"
#include "sqlite/layout.h"

namespace vsk::sql {

namespace {

constexpr std::size_t kReadBlock = 1 << 20;  // a full scan reads about this many bytes at a time
// A memo is taken whole up to 1 MB, as vskdump takes it.
constexpr std::int64_t kMemoBlocksMax = (1 << 20) / 252 + 1;
constexpr const char* kReadOnly = "the Clarion table is read only";

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const std::string& path) {
  std::string detail = LastError().detail;
  if (detail.rfind(path + ": ", 0) == 0) detail.erase(0, path.size() + 2);
  return detail.empty() ? ErrorText(LastError().code) : detail;
}

// A key whose leading components the planner may use: the columns of those
// components, as far as their order agrees with SQLite's.
struct KeyUse {
  int number = 0;  // from 1: the key file's number
  std::string name;  // UTF-8, without its prefix
  std::vector<int> columns;
  bool unique = false;  // a unique key whose every component is among the columns
  int keyLength = 0;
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

void SetError(sqlite3_vtab* vtab, const std::string& message) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

// The data file of one scan, read again from its head.
struct DataScan {
  std::unique_ptr<BinFile> data;
  Head head;
  std::size_t recLen = 0;
};

std::string OpenData(const TableOptions& o, DataScan& s) {
  s.data = std::make_unique<BinFile>(kReadBlock + 32 * 1024);
  if (s.data->Open(o.path, Access::ReadOnlyDenyNone) != 0) return o.path + ": cannot open: " + SystemReason(o.path);
  if (ReadHead(*s.data, s.head) != 0) return o.path + ": cannot read: " + SystemReason(o.path);
  if (!IsClarion(s.head.cfh)) return o.path + ": not a Clarion data file";
  if (std::string why = CheckHead(s.head); !why.empty())
    return o.path + ": " + (s.head.scrambling.keyFound ? "damaged file: " + why : why);
  // A layout nobody here knows: never given as data.
  if (RecordsCompressed(s.head.cfh)) return o.path + ": " + kCompressedReason;
  s.recLen = static_cast<std::size_t>(s.head.cfh.RECLEN);
  return {};
}

// The columns of key k's leading components whose order agrees with SQLite's.
KeyUse KeyUseOf(const Table& t, const Head& head, BinFile& data, std::size_t k) {
  const KeyDescriptor& key = head.keys[k];
  KeyUse use;
  use.number = static_cast<int>(k) + 1;
  use.unique = (key.KeyFlags & kKeyDuplicates) == 0;
  use.keyLength = key.KeyLength;
  const std::string bare = Clip(key.KeyName);
  use.name = BytesToUtf8(bare.substr(bare.find(':') == std::string::npos ? 0 : bare.find(':') + 1), t.o.codePage);
  // Whether the key keeps case: its key file shows it.
  bool keepsCase = false;
  const std::string found = LocateFile(KeyFilePath(t.o.path, use.number));
  if (found.empty()) return use;
  BinFile keyFile(kKeyPageSize);
  if (keyFile.Open(found, Access::ReadOnlyDenyNone) != 0) return use;
  keepsCase = KeyCaseOf(head, key, data, keyFile, KeyPagesMaskOf(head.scrambling)) == KeyCase::Kept;
  std::size_t bytes = 0;
  for (const KeyComponent& comp : key.components) {
    const auto& cols = t.layout.columns;
    const auto it = std::find_if(cols.begin(), cols.end(), [&](const Column& c) {
      return c.kind == Column::Field && c.field == static_cast<int>(comp.CompField) - 1;
    });
    if (it == cols.end() || !KeyOrderAgrees(*it, keepsCase)) break;
    if (comp.CompLength != 0 && comp.CompLength != it->length) break;
    bytes += it->length;
    if (bytes > key.KeyLength) break;
    use.columns.push_back(static_cast<int>(it - cols.begin()));
  }
  // Equal leading components name one record only when they are all of them.
  use.unique = use.unique && use.columns.size() == key.components.size();
  return use;
}

// A constraint's value as the column's affinity makes it: numbers for a
// numeric column (a text that reads as a number becomes one), texts for a
// text column.
SqlValue ValueFor(const Column& c, sqlite3_value* v) {
  SqlValue out;
  const bool numeric = c.type == SqlType::Integer || c.type == SqlType::Real;
  const int type = numeric ? sqlite3_value_numeric_type(v) : sqlite3_value_type(v);
  switch (type) {
    case SQLITE_INTEGER:
      if (numeric) {
        out.kind = SqlValue::Int;
        out.i = sqlite3_value_int64(v);
        return out;
      }
      break;
    case SQLITE_FLOAT:
      if (numeric) {
        out.kind = SqlValue::Real;
        out.d = sqlite3_value_double(v);
        return out;
      }
      break;
    case SQLITE_NULL: return out;
    case SQLITE_BLOB:
      out.kind = SqlValue::Blob;
      out.t.assign(static_cast<const char*>(sqlite3_value_blob(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)));
      return out;
    default: break;
  }
  out.kind = SqlValue::Text;
  const unsigned char* text = sqlite3_value_text(v);
  out.t.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
  return out;
}

struct Cursor {
  sqlite3_vtab_cursor base{};
  Table* t = nullptr;
  DataScan scan;
  BinFile memoFile{32 * 1024};
  std::unique_ptr<MemoChainReader> memo;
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

// Record n's bytes into out; empty, or the damage.
std::string ReadRecord(Cursor& c, std::int64_t n, std::vector<unsigned char>& out) {
  BinFile& f = *c.scan.data;
  const int rc = f.Read(RecordPosition(c.scan.head.cfh, n), c.scan.recLen);
  if (rc != 0 || f.BytesRead() < c.scan.recLen)
    return c.t->o.path + ": damaged file: record " + std::to_string(n) + " lies past the end of the file";
  out.assign(f.buffer(), f.buffer() + c.scan.recLen);
  return {};
}

// Reads the next block of a full scan; false at the end.
std::string ReadBlock(Cursor& c) {
  const std::int64_t per = static_cast<std::int64_t>(std::max<std::size_t>(1, kReadBlock / c.scan.recLen));
  const std::int64_t count = std::min(per, c.last - c.next + 1);
  BinFile& f = *c.scan.data;
  const int rc = f.Read(RecordPosition(c.scan.head.cfh, c.next), static_cast<std::size_t>(count) * c.scan.recLen);
  const std::int64_t got = rc == 0 ? static_cast<std::int64_t>(f.BytesRead() / c.scan.recLen) : 0;
  c.blockFirst = c.next;
  c.blockCount = static_cast<std::size_t>(std::min(got, count));
  if (got < count && c.blockCount == 0)
    return c.t->o.path + ": damaged file: record " + std::to_string(c.next) + " lies past the end of the file";
  return {};
}

bool Deleted(const unsigned char* rec) { return (rec[0] & kStatusDeleted) != 0; }

// Record order: the next record not left out.
std::string NextInRecordOrder(Cursor& c) {
  for (;;) {
    if (c.next > c.last) {
      c.eof = true;
      return {};
    }
    if (c.next >= c.blockFirst + static_cast<std::int64_t>(c.blockCount)) {
      if (std::string why = ReadBlock(c); !why.empty()) return why;
    }
    const std::int64_t n = c.next++;
    const unsigned char* rec = c.scan.data->buffer() + static_cast<std::size_t>(n - c.blockFirst) * c.scan.recLen;
    if (Deleted(rec) && !c.t->o.deleted) continue;
    c.n = n;
    c.rec = rec;
    return {};
  }
}

const Column& KeyColumn(const Cursor& c, int i) {
  return c.t->layout.columns[static_cast<std::size_t>(c.t->keys[static_cast<std::size_t>(c.plan.key)].columns[static_cast<std::size_t>(i)])];
}

SqlValue KeyValue(const Cursor& c, const unsigned char* rec, int i) {
  return FieldValue(KeyColumn(c, i), rec, *c.t->utf8);
}

// Where a record stands against the range: -1 before it, 0 inside, 1 past it
// (by SQLite's comparison of the record's values with the constraints).
int Against(const Cursor& c, const unsigned char* rec) {
  for (int i = 0; i < c.plan.eq; ++i) {
    const int cmp = CompareSql(KeyValue(c, rec, i), c.eq[static_cast<std::size_t>(i)]);
    if (cmp != 0) return cmp;
  }
  if (c.plan.lo == kNone && c.plan.hi == kNone) return 0;
  const SqlValue v = KeyValue(c, rec, c.plan.eq);
  if (c.plan.lo != kNone) {
    const int cmp = CompareSql(v, c.lo);
    if (cmp < 0 || (cmp == 0 && c.plan.lo == kOpen)) return -1;
  }
  if (c.plan.hi != kNone) {
    const int cmp = CompareSql(v, c.hi);
    if (cmp > 0 || (cmp == 0 && c.plan.hi == kOpen)) return 1;
  }
  return 0;
}

std::string KeyDamage(const Cursor& c) {
  if (c.pos.fault == KeyFault::None) return {};
  return c.t->o.path + ": damaged key file " + c.keyName + ": " + KeyFaultText(c.pos);
}

// The record of the key entry pos stands on, into out: empty, or the damage.
std::string EntryRecord(Cursor& c, const ScanPosition& pos, std::vector<unsigned char>& out) {
  const std::int64_t rn = pos.current;
  if (rn < 1 || rn > c.scan.head.cfh.NUMRECS)
    return c.t->o.path + ": damaged key file " + c.keyName + ": page " + std::to_string(pos.page.number) + " entry " +
           std::to_string(pos.entry) + " names record " + std::to_string(rn) + ", which the data file does not hold";
  return ReadRecord(c, rn, out);
}

// Key order: the next entry's record, as far as the range goes.
std::string NextInKeyOrder(Cursor& c) {
  for (;;) {
    if (c.lastRow) {
      c.eof = true;
      return {};
    }
    const bool read = c.pendingRead;
    if (c.pending)
      c.pending = c.pendingRead = false;
    else
      NxtRec(c.pos, c.keyFile);
    if (c.pos.at != ScanAt::OnRecord) {
      c.eof = true;
      if (std::string why = KeyDamage(c); !why.empty()) return why;
      if (c.fromTop && c.walked < c.pos.entries)
        return c.t->o.path + ": damaged key file " + c.keyName + ": its walk ended after " + std::to_string(c.walked) +
               " of the " + std::to_string(c.pos.entries) + " entries its header counts";
      return {};
    }
    ++c.walked;
    if (!read)
      if (std::string why = EntryRecord(c, c.pos, c.recBuf); !why.empty()) return why;
    const unsigned char* rec = c.recBuf.data();
    if (c.stopOn) {
      const int where = Against(c, rec);
      if (where > 0) {
        // Past the range, and so should the entry after it be: when it is
        // not, the key does not sort as its values do, and the walk goes on
        // to the end of the key (SQLite checks every row).
        ScanPosition after = c.pos;
        NxtRec(after, c.keyFile);
        bool agrees = true;
        if (after.at == ScanAt::OnRecord && EntryRecord(c, after, c.probe).empty())
          agrees = Against(c, c.probe.data()) > 0;
        if (agrees) {
          c.eof = true;
          return {};
        }
        c.stopOn = false;
      } else if (where == 0 && c.plan.unique) {
        c.lastRow = true;
      }
    }
    if (Deleted(rec) && !c.t->o.deleted) continue;
    if (c.plan.ordered > 0) {
      // The order promised to SQLite is the key's; a row that SQLite would
      // put before the one given last ends the query rather than a wrong order.
      std::vector<SqlValue> now;
      for (int i = 0; i < c.plan.ordered; ++i) now.push_back(KeyValue(c, rec, i));
      if (c.havePrevious) {
        for (int i = 0; i < c.plan.ordered; ++i) {
          const int cmp = CompareSql(c.previous[static_cast<std::size_t>(i)], now[static_cast<std::size_t>(i)]);
          if (cmp < 0) break;
          if (cmp > 0)
            return c.t->o.path + ": key file " + c.keyName + " orders record " + std::to_string(c.pos.current) +
                   " after a greater " + KeyColumn(c, i).name +
                   " (texts outside ASCII sort otherwise in SQLite); ORDER BY +" + KeyColumn(c, i).name +
                   " sorts in SQLite instead";
        }
      }
      c.previous = std::move(now);
      c.havePrevious = true;
    }
    c.n = c.pos.current;
    c.rec = rec;
    return {};
  }
}

std::string Advance(Cursor& c) {
  switch (c.plan.kind) {
    case kRowidEq: c.eof = true; return {};
    case kKeyScan: return NextInKeyOrder(c);
    default: return NextInRecordOrder(c);
  }
}

// A record number bound: the first record a lower bound lets in, the last an
// upper bound does; nullopt for a value that is no number.
bool RecordBound(sqlite3_value* v, bool lower, int op, std::int64_t& out) {
  const int type = sqlite3_value_numeric_type(v);
  if (type == SQLITE_INTEGER) {
    const std::int64_t i = sqlite3_value_int64(v);
    out = lower ? (op == kOpen ? i + (i < INT64_MAX) : i) : (op == kOpen ? i - (i > INT64_MIN) : i);
    return true;
  }
  if (type == SQLITE_FLOAT) {
    const double d = sqlite3_value_double(v);
    if (std::isnan(d)) return false;
    double b = lower ? (op == kOpen ? std::floor(d) + 1 : std::ceil(d)) : (op == kOpen ? std::ceil(d) - 1 : std::floor(d));
    b = std::clamp(b, -9.0e18, 9.0e18);
    out = static_cast<std::int64_t>(b);
    return true;
  }
  return false;
}

std::string StartKeyScan(Cursor& c, int argc, sqlite3_value** argv) {
  const KeyUse& key = c.t->keys[static_cast<std::size_t>(c.plan.key)];
  const std::string derived = KeyFilePath(c.t->o.path, key.number);
  const std::string found = LocateFile(derived);
  if (found.empty()) return c.t->o.path + ": missing key file " + ShortName(derived);
  if (c.keyFile.Open(found, Access::ReadOnlyDenyNone) != 0)
    return c.t->o.path + ": cannot open key file " + ShortName(found) + ": " + SystemReason(found);
  c.keyName = ShortName(found);
  const Head& head = c.scan.head;
  if (StartKeyOrder(c.pos, c.keyFile, head.keys[static_cast<std::size_t>(key.number) - 1].KeyLength,
                    head.cfh.NUMRECS, KeyPagesMaskOf(head.scrambling)) != 0) {
    const std::string why = LastError().code == kRecordNotAvailable && !LastError().detail.empty()
                                ? LastError().detail
                                : std::string("its header page cannot be read");
    return c.t->o.path + ": damaged key file " + c.keyName + ": " + why;
  }
  // The constraints' values, in the order xBestIndex gave them.
  int a = 0;
  c.eq.clear();
  for (int i = 0; i < c.plan.eq && a < argc; ++i) c.eq.push_back(ValueFor(KeyColumn(c, i), argv[a++]));
  if (c.plan.lo != kNone && a < argc) c.lo = ValueFor(KeyColumn(c, c.plan.eq), argv[a++]);
  if (c.plan.hi != kNone && a < argc) c.hi = ValueFor(KeyColumn(c, c.plan.eq), argv[a++]);
  c.stopOn = c.plan.eq > 0 || c.plan.hi != kNone;
  // Where the range begins, in key bytes: every equal component that a key
  // value can hold exactly, then the lower bound.
  std::string seek, part;
  bool exact = true;
  for (int i = 0; i < c.plan.eq && exact; ++i) {
    if (!LowerKeyBytes(KeyColumn(c, i), c.eq[static_cast<std::size_t>(i)], i + 1 < static_cast<int>(key.columns.size()),
                       part, exact))
      break;
    seek += part;
  }
  if (exact && c.plan.lo != kNone && c.plan.eq == static_cast<int>(c.eq.size()) &&
      LowerKeyBytes(KeyColumn(c, c.plan.eq), c.lo, false, part, exact))
    seek += part;
  c.walked = 0;
  if (seek.empty()) {
    GoTop(c.pos, c.keyFile);
    c.fromTop = !c.stopOn;
    return {};
  }
  SeekKey(c.pos, c.keyFile, seek);
  if (std::string why = KeyDamage(c); !why.empty()) return why;
  // The record before the first one found must lie before the range; when it
  // does not, the key does not sort as its values do, and the scan walks the
  // whole key instead. A unique key's one value found needs no look back.
  bool found1 = false;
  if (c.plan.unique && c.pos.at == ScanAt::OnRecord && EntryRecord(c, c.pos, c.probe).empty())
    found1 = Against(c, c.probe.data()) == 0;
  if (found1) {
    c.recBuf.swap(c.probe);
    c.pendingRead = true;
  } else {
    ScanPosition before = c.pos;
    PreRec(before, c.keyFile);
    if (before.at == ScanAt::OnRecord) {
      if (std::string why = EntryRecord(c, before, c.probe); !why.empty()) return why;
      if (Against(c, c.probe.data()) >= 0) {
        GoTop(c.pos, c.keyFile);
        c.stopOn = false;
        c.fromTop = true;
        return {};
      }
    }
  }
  c.pending = true;
  return {};
}

// ---- the module's methods

// The table that keeps a clarion table's layout signature beside it in its
// database, so that a connection made later (the database opened again)
// still knows the layout the table was made with.
std::string LayoutTable(const std::string& schema, const std::string& name) {
  return QuoteIdentifier(schema) + "." + QuoteIdentifier(name + "_layout");
}

// Runs sql with the signature bound as its one parameter (when given); a
// SELECT's first value goes to row. SQLITE_OK or the error.
int RunWithSignature(sqlite3* db, const std::string& sql, const std::string* signature, std::string* row = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  if (signature) sqlite3_bind_blob64(st, 1, signature->data(), signature->size(), SQLITE_TRANSIENT);
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW && row != nullptr) {
    const void* blob = sqlite3_column_blob(st, 0);
    row->assign(blob ? static_cast<const char*>(blob) : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Construct(sqlite3* db, int argc, const char* const* argv, sqlite3_vtab** out, char** err, bool create) {
  auto table = std::make_unique<Table>();
  table->db = db;
  table->schema = argc > 1 ? argv[1] : "main";
  table->name = argc > 2 ? argv[2] : "";
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string prefix = "clarion table " + table->name + ": ";
  if (std::string why = ParseTableArguments(args, table->o); !why.empty()) {
    *err = sqlite3_mprintf("%s", (prefix + why).c_str());
    return SQLITE_ERROR;
  }
  DataScan s;
  if (std::string why = OpenData(table->o, s); !why.empty()) {
    *err = sqlite3_mprintf("%s", (prefix + why).c_str());
    return SQLITE_ERROR;
  }
  table->layout = MakeLayout(s.head, table->o);
  table->signature = LayoutSignature(s.head);
  table->records = s.head.cfh.NUMRECS;
  table->utf8 = &Utf8TableOf(table->o.codePage);
  if (table->layout.hasMemo && LocateFile(MemoFilePath(table->o.path)).empty()) {
    *err = sqlite3_mprintf("%s", (prefix + table->o.path + ": missing memo file " +
                                  ShortName(MemoFilePath(table->o.path)) + " (memo='no' makes the table without the memo column)")
                                     .c_str());
    return SQLITE_ERROR;
  }
  for (std::size_t k = 0; k < s.head.keys.size(); ++k) table->keys.push_back(KeyUseOf(*table, s.head, *s.data, k));
  const std::string declare = DeclareTable(table->layout);
  if (const int rc = sqlite3_declare_vtab(db, declare.c_str()); rc != SQLITE_OK) {
    *err = sqlite3_mprintf("%s%s", prefix.c_str(), sqlite3_errmsg(db));
    return rc;
  }
  const std::string kept = LayoutTable(table->schema, table->name);
  if (create) {
    if (RunWithSignature(db, "CREATE TABLE " + kept + "(signature BLOB)", nullptr) != SQLITE_OK ||
        RunWithSignature(db, "INSERT INTO " + kept + " VALUES (?)", &table->signature) != SQLITE_OK) {
      *err = sqlite3_mprintf("%s%s", prefix.c_str(), sqlite3_errmsg(db));
      return SQLITE_ERROR;
    }
  } else {
    // A table made before the layout was kept has nothing to compare.
    std::string signature;
    if (RunWithSignature(db, "SELECT signature FROM " + kept, nullptr, &signature) == SQLITE_OK && !signature.empty())
      table->stale = signature != table->signature;
  }
  *out = &table.release()->base;
  return SQLITE_OK;
}

int Create(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return Construct(db, argc, argv, out, err, true);
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return Construct(db, argc, argv, out, err, false);
}

int Destroy(sqlite3_vtab* vtab) {
  Table* t = reinterpret_cast<Table*>(vtab);
  RunWithSignature(t->db, "DROP TABLE IF EXISTS " + LayoutTable(t->schema, t->name), nullptr);
  delete t;
  return SQLITE_OK;
}

int ShadowName(const char* suffix) { return sqlite3_stricmp(suffix, "layout") == 0; }

int Disconnect(sqlite3_vtab* vtab) {
  delete reinterpret_cast<Table*>(vtab);
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  Table* t = reinterpret_cast<Table*>(vtab);
  const double n = std::max<double>(static_cast<double>(t->records), 1);
  auto usable = [&](int i) { return info->aConstraint[i].usable != 0; };
  auto isRecord = [&](int col) { return col == -1 || col == 0; };
  auto lowerOp = [](unsigned char op) {
    return op == SQLITE_INDEX_CONSTRAINT_GT ? kOpen : op == SQLITE_INDEX_CONSTRAINT_GE ? kClosed : kNone;
  };
  auto upperOp = [](unsigned char op) {
    return op == SQLITE_INDEX_CONSTRAINT_LT ? kOpen : op == SQLITE_INDEX_CONSTRAINT_LE ? kClosed : kNone;
  };
  // The ORDER BY that record order gives: Record (or rowid) ascending.
  const bool recordOrdered =
      info->nOrderBy == 1 && isRecord(info->aOrderBy[0].iColumn) && !info->aOrderBy[0].desc;

  // A rowid (Record) equal to a value: one record.
  for (int i = 0; i < info->nConstraint; ++i) {
    if (usable(i) && isRecord(info->aConstraint[i].iColumn) && info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ) {
      Plan p;
      p.kind = kRowidEq;
      info->aConstraintUsage[i].argvIndex = 1;
      info->idxNum = p.Encode();
      info->estimatedCost = 1;
      info->estimatedRows = 1;
      info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
      info->orderByConsumed = info->nOrderBy > 0 && recordOrdered;
      info->idxStr = sqlite3_mprintf("record=?");
      info->needToFreeIdxStr = 1;
      return SQLITE_OK;
    }
  }

  Plan best;
  double bestCost = n * 1.0 + 10, bestRows = n;
  std::vector<int> bestArgs;  // constraint indexes in argv order
  bool bestOrdered = recordOrdered;

  // A range of record numbers.
  {
    int lo = -1, hi = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
      if (!usable(i) || !isRecord(info->aConstraint[i].iColumn)) continue;
      if (lo < 0 && lowerOp(info->aConstraint[i].op) != kNone) lo = i;
      if (hi < 0 && upperOp(info->aConstraint[i].op) != kNone) hi = i;
    }
    if (lo >= 0 || hi >= 0) {
      Plan p;
      p.kind = kRowidRange;
      std::vector<int> args;
      if (lo >= 0) p.lo = lowerOp(info->aConstraint[lo].op), args.push_back(lo);
      if (hi >= 0) p.hi = upperOp(info->aConstraint[hi].op), args.push_back(hi);
      const double rows = lo >= 0 && hi >= 0 ? n / 16 : n / 4;
      best = p;
      bestCost = rows + 10;
      bestRows = rows;
      bestArgs = args;
    }
  }

  // The keys' leading components (deleted records have no key entries).
  if (!t->o.deleted) {
    for (std::size_t k = 0; k < t->keys.size(); ++k) {
      const KeyUse& key = t->keys[k];
      if (key.columns.empty() || LocateFile(KeyFilePath(t->o.path, key.number)).empty()) continue;
      auto textColumn = [&](int col) { return t->layout.columns[static_cast<std::size_t>(col)].type == SqlType::Text; };
      // A text constraint is taken when it compares as the key sorts: by bytes.
      auto binary = [&](int i) {
        const char* coll = sqlite3_vtab_collation(info, i);
        return coll == nullptr || sqlite3_stricmp(coll, "BINARY") == 0;
      };
      auto find = [&](int col, auto accepts) {
        for (int i = 0; i < info->nConstraint; ++i)
          if (usable(i) && info->aConstraint[i].iColumn == col && accepts(info->aConstraint[i].op) &&
              (!textColumn(col) || binary(i)))
            return i;
        return -1;
      };
      Plan p;
      p.kind = kKeyScan;
      p.key = static_cast<int>(k);
      std::vector<int> args;
      const int m = static_cast<int>(key.columns.size());
      while (p.eq < m && p.eq < 255) {
        const int i = find(key.columns[static_cast<std::size_t>(p.eq)],
                           [](unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_EQ; });
        if (i < 0) break;
        args.push_back(i);
        ++p.eq;
      }
      if (p.eq < m) {
        const int col = key.columns[static_cast<std::size_t>(p.eq)];
        const int lo = find(col, [&](unsigned char op) { return lowerOp(op) != kNone; });
        const int hi = find(col, [&](unsigned char op) { return upperOp(op) != kNone; });
        if (lo >= 0) p.lo = lowerOp(info->aConstraint[lo].op), args.push_back(lo);
        if (hi >= 0) p.hi = upperOp(info->aConstraint[hi].op), args.push_back(hi);
      }
      p.unique = key.unique && p.eq == m;
      // An ORDER BY of the components after the equal ones (or from the
      // first), ascending, is the key's order.
      bool ordered = false;
      if (info->nOrderBy > 0) {
        for (int s = 0; s <= p.eq && !ordered; ++s) {
          bool all = s + info->nOrderBy <= m;
          for (int j = 0; all && j < info->nOrderBy; ++j)
            all = !info->aOrderBy[j].desc && info->aOrderBy[j].iColumn == key.columns[static_cast<std::size_t>(s + j)];
          if (all) {
            ordered = true;
            p.ordered = s + info->nOrderBy;
          }
        }
      }
      if (p.eq == 0 && p.lo == kNone && p.hi == kNone && !ordered) continue;
      const double pages = 3 + std::log2(n) / 4;
      double rows;
      if (p.unique)
        rows = 1;
      else if (p.eq > 0)
        rows = std::max(1.0, n / std::pow(20.0, p.eq) / ((p.lo || p.hi) ? 4 : 1));
      else if (p.lo != kNone && p.hi != kNone)
        rows = n / 16;
      else if (p.lo != kNone || p.hi != kNone)
        rows = n / 4;
      else
        rows = n;
      // A row found through a key costs a read of its own; a sort SQLite
      // need not do is worth that (SQLite adds its sort to the other plans).
      const double cost = pages + rows * 2;
      if (cost < bestCost || (ordered && !bestOrdered && cost < bestCost + n * std::log2(n) / 2)) {
        best = p;
        bestCost = cost;
        bestRows = rows;
        bestArgs = args;
        bestOrdered = ordered;
      }
    }
  }
  if (best.kind != kKeyScan) best.ordered = 0;
  for (std::size_t a = 0; a < bestArgs.size(); ++a) {
    info->aConstraintUsage[bestArgs[a]].argvIndex = static_cast<int>(a) + 1;
    info->aConstraintUsage[bestArgs[a]].omit = 0;  // SQLite checks every row as well
  }
  info->idxNum = best.Encode();
  info->estimatedCost = bestCost;
  info->estimatedRows = static_cast<sqlite3_int64>(std::max(1.0, bestRows));
  if (best.unique) info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  info->orderByConsumed = info->nOrderBy > 0 && bestOrdered;
  // What EXPLAIN QUERY PLAN shows of the plan.
  std::string what;
  if (best.kind == kKeyScan) {
    const KeyUse& key = t->keys[static_cast<std::size_t>(best.key)];
    what = "key " + key.name + " (" + ShortName(KeyFilePath(t->o.path, key.number)) + ")";
    for (int i = 0; i <= best.eq && i < static_cast<int>(key.columns.size()); ++i) {
      const std::string& col = t->layout.columns[static_cast<std::size_t>(key.columns[static_cast<std::size_t>(i)])].name;
      if (i < best.eq) what += " " + col + "=?";
      if (i == best.eq && best.lo != kNone) what += std::string(" ") + col + (best.lo == kOpen ? ">?" : ">=?");
      if (i == best.eq && best.hi != kNone) what += std::string(" ") + col + (best.hi == kOpen ? "<?" : "<=?");
    }
    if (best.ordered) what += " in key order";
  } else if (best.kind == kRowidRange) {
    what = "record range";
  } else {
    what = "full scan";
  }
  info->idxStr = sqlite3_mprintf("%s", what.c_str());
  info->needToFreeIdxStr = 1;
  return SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  auto* c = new (std::nothrow) Cursor;
  if (c == nullptr) return SQLITE_NOMEM;
  c->t = reinterpret_cast<Table*>(vtab);
  *out = &c->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<Cursor*>(cur);
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
  Cursor& c = *reinterpret_cast<Cursor*>(cur);
  Table& t = *c.t;
  auto fail = [&](const std::string& why) {
    SetError(&t.base, why);
    c.eof = true;
    return SQLITE_ERROR;
  };
  // The file as it is now: its head again, the same layout as when the table was made.
  c.scan = DataScan{};
  c.memo.reset();
  c.memoFile.Close();
  c.keyFile.Close();
  c.pos = ScanPosition{};
  c.eof = false;
  c.pending = c.pendingRead = c.fromTop = c.lastRow = c.havePrevious = false;
  c.blockFirst = c.next = 0;
  c.blockCount = 0;
  if (std::string why = OpenData(t.o, c.scan); !why.empty()) return fail(why);
  if (t.stale || LayoutSignature(c.scan.head) != t.signature)
    return fail("clarion table " + t.name + ": the layout of " + t.o.path +
                " has changed since the table was made (drop the table and create it again)");
  t.records = c.scan.head.cfh.NUMRECS;
  if (t.layout.hasMemo) {
    c.memoPath = LocateFile(MemoFilePath(t.o.path));
    if (c.memoPath.empty()) return fail(t.o.path + ": missing memo file " + ShortName(MemoFilePath(t.o.path)));
    if (c.memoFile.Open(c.memoPath, Access::ReadOnlyDenyNone) != 0)
      return fail(t.o.path + ": cannot open memo file " + ShortName(c.memoPath) + ": " + SystemReason(c.memoPath));
    c.memoFile.SetMask(MemoMaskOf(c.scan.head.scrambling));
    c.memo = std::make_unique<MemoChainReader>(c.memoFile);
  }
  c.plan = Plan::Decode(idxNum);
  const std::int64_t numrecs = c.scan.head.cfh.NUMRECS;
  std::string why;
  switch (c.plan.kind) {
    case kRowidEq: {
      std::int64_t rn = 0;
      const bool whole = argc >= 1 && RecordBound(argv[0], true, kClosed, rn) &&
                         (sqlite3_value_numeric_type(argv[0]) != SQLITE_FLOAT ||
                          sqlite3_value_double(argv[0]) == static_cast<double>(rn));
      if (!whole) {
        c.eof = true;
        return SQLITE_OK;
      }
      if (rn < 1 || rn > numrecs) {
        c.eof = true;
        return SQLITE_OK;
      }
      if (why = ReadRecord(c, rn, c.recBuf); !why.empty()) return fail(why);
      if (Deleted(c.recBuf.data()) && !t.o.deleted) {
        c.eof = true;
        return SQLITE_OK;
      }
      c.n = rn;
      c.rec = c.recBuf.data();
      return SQLITE_OK;
    }
    case kKeyScan:
      if (why = StartKeyScan(c, argc, argv); !why.empty()) return fail(why);
      break;
    default: {
      c.next = 1;
      c.last = numrecs;
      int a = 0;
      std::int64_t b;
      if (c.plan.kind == kRowidRange && c.plan.lo != kNone && a < argc && RecordBound(argv[a++], true, c.plan.lo, b))
        c.next = std::max<std::int64_t>(c.next, b);
      if (c.plan.kind == kRowidRange && c.plan.hi != kNone && a < argc && RecordBound(argv[a++], false, c.plan.hi, b))
        c.last = std::min<std::int64_t>(c.last, b);
      c.blockFirst = c.next;
      break;
    }
  }
  if (why = Advance(c); !why.empty()) return fail(why);
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cur) {
  Cursor& c = *reinterpret_cast<Cursor*>(cur);
  if (std::string why = Advance(c); !why.empty()) {
    SetError(&c.t->base, why);
    c.eof = true;
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Cursor*>(cur)->eof ? 1 : 0; }

void Result(sqlite3_context* ctx, const SqlValue& v) {
  switch (v.kind) {
    case SqlValue::Int: sqlite3_result_int64(ctx, v.i); break;
    case SqlValue::Real: sqlite3_result_double(ctx, v.d); break;
    case SqlValue::Text:
      sqlite3_result_text64(ctx, v.t.data(), v.t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case SqlValue::Blob: sqlite3_result_blob64(ctx, v.t.data(), v.t.size(), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(ctx);
  }
}

int ColumnValue(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  Cursor& c = *reinterpret_cast<Cursor*>(cur);
  const Table& t = *c.t;
  if (i < 0 || static_cast<std::size_t>(i) >= t.layout.columns.size()) return SQLITE_ERROR;
  const Column& col = t.layout.columns[static_cast<std::size_t>(i)];
  const bool deleted = Deleted(c.rec);
  switch (col.kind) {
    case Column::Record: sqlite3_result_int64(ctx, c.n); break;
    case Column::Deleted: sqlite3_result_int(ctx, deleted ? 1 : 0); break;
    case Column::Raw: sqlite3_result_blob64(ctx, c.rec, c.scan.recLen, SQLITE_TRANSIENT); break;
    case Column::Memo: {
      const std::int32_t p = deleted ? 0 : GetI32(c.rec + 1);
      std::string text;
      if (p != 0 && c.memo) {
        std::int64_t bad = 0, cut = 0;
        const int rc = c.memo->Read(p, text, bad, kMemoBlocksMax, &cut);
        std::string why;
        if (rc == 0 && cut != 0)
          why = "damaged memo file: block " + std::to_string(cut) + " of the memo of record " + std::to_string(c.n) +
                " is cut short by the end of the file";
        else if (rc != 0 && text.size() >= static_cast<std::size_t>(kMemoBlocksMax) * kMemoTextSize)
          why = "the memo of record " + std::to_string(c.n) + " is longer than 1 MB";
        else if (rc != 0)
          why = "damaged memo file: block " + std::to_string(bad) + " of the memo of record " + std::to_string(c.n) +
                " could not be read";
        if (!why.empty()) {
          const std::string message = t.o.path + ": " + why;
          sqlite3_result_error(ctx, message.c_str(), -1);
          return SQLITE_ERROR;
        }
      }
      const std::string utf8 = ClippedText(text, *t.utf8);
      sqlite3_result_text64(ctx, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    default: Result(ctx, FieldValue(col, c.rec, *t.utf8));
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<Cursor*>(cur)->n;
  return SQLITE_OK;
}

int Update(sqlite3_vtab* vtab, int, sqlite3_value**, sqlite3_int64*) {
  SetError(vtab, kReadOnly);
  return SQLITE_READONLY;
}

int Rename(sqlite3_vtab* vtab, const char* name) {
  Table* t = reinterpret_cast<Table*>(vtab);
  const int rc = RunWithSignature(t->db, "ALTER TABLE " + LayoutTable(t->schema, t->name) + " RENAME TO " +
                                             QuoteIdentifier(std::string(name) + "_layout"),
                                  nullptr);
  if (rc != SQLITE_OK) return rc;
  t->name = name;
  return SQLITE_OK;
}

sqlite3_module Module() {
  sqlite3_module m{};
  m.iVersion = 3;
  m.xCreate = Create;
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xDestroy = Destroy;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = ColumnValue;
  m.xRowid = Rowid;
  m.xUpdate = Update;
  m.xRename = Rename;
  m.xShadowName = ShadowName;
  return m;
}

}  // namespace

}  // namespace vsk::sql

// The entry point SQLite looks for in libveskor22sqlite.so (its name's letters).
extern "C" __attribute__((visibility("default"))) int sqlite3_veskorsqlite_init(sqlite3* db, char**,
                                                                                const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  static const sqlite3_module module = vsk::sql::Module();
  return sqlite3_create_module_v2(db, "clarion", &module, nullptr, nullptr);
}
