// The scans of a clarion table: record order in large blocks (a range of
// record numbers, or all), one record by its number, and key order from
// where a key's range begins to where it ends, checking the records at the
// range's boundaries against the constraints.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/header.h"
#include "format/keycase.h"
#include "format/keyfile.h"
#include "format/keyorder.h"
#include "format/memo.h"
#include "format/paths.h"
#include "format/record.h"
#include "format/recordsource.h"
#include "format/scramble.h"
#include "runtime/binfile.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "sqlite/keyseek.h"
#include "sqlite/layout.h"
#include "sqlite/vtable.h"

namespace vsk::sql {

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const BinFile& f, const std::string& path) { return f.error().ReasonWithout(path); }

void SetError(sqlite3_vtab* vtab, const std::string& message) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}


std::string OpenData(const TableOptions& o, DataScan& s) {
  s.data = std::make_unique<BinFile>(kRecordBufferSize);
  if (s.data->Open(o.path, Access::ReadOnlyDenyNone) != 0) return o.path + ": cannot open: " + SystemReason(*s.data, o.path);
  if (ReadHead(*s.data, s.head) != 0) return o.path + ": cannot read: " + SystemReason(*s.data, o.path);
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


bool Deleted(const unsigned char* rec) { return (rec[0] & kStatusDeleted) != 0; }

namespace {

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

// Record n's bytes into out; empty, or the damage.
std::string ReadRecord(Cursor& c, std::int64_t n, std::vector<unsigned char>& out) {
  const unsigned char* rec = c.records->One(n);
  if (!rec) return c.t->o.path + ": " + PastEndText(n);
  out.assign(rec, rec + c.scan.recLen);
  return {};
}

// Reads the next block of a full scan: empty, or the damage.
std::string ReadBlock(Cursor& c) {
  const std::int64_t per = static_cast<std::int64_t>(c.records->perRead());
  const std::int64_t count = std::min(per, c.last - c.next + 1);
  c.block = c.records->Run(c.next, static_cast<std::size_t>(count), c.blockCount);
  c.blockFirst = c.next;
  if (c.blockCount == 0) return c.t->o.path + ": " + PastEndText(c.next);
  return {};
}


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
    const unsigned char* rec = c.block + static_cast<std::size_t>(n - c.blockFirst) * c.scan.recLen;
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
        return c.t->o.path + ": " + KeyOrderWalk::EndedEarlyText(c.keyName, c.walked, c.pos.entries);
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
  std::string why;
  if (KeyOrderWalk::OpenKey(c.scan.head, c.t->o.path, key.number, c.keyFile, c.pos, c.keyName, why) !=
      KeyOrderWalk::Start::Ready)
    return c.t->o.path + ": " + why;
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


}  // namespace

std::string Advance(Cursor& c) {
  switch (c.plan.kind) {
    case kRowidEq: c.eof = true; return {};
    case kKeyScan: return NextInKeyOrder(c);
    default: return NextInRecordOrder(c);
  }
}

std::string StartScan(Cursor& c, int idxNum, int argc, sqlite3_value** argv) {
  Table& t = *c.t;
  // The file as it is now: its head again, the same layout as when the table was made.
  c.records.reset();
  c.scan = DataScan{};
  c.memo.reset();
  c.keyFile.Close();
  c.pos = ScanPosition{};
  c.eof = false;
  c.pending = c.pendingRead = c.fromTop = c.lastRow = c.havePrevious = false;
  c.blockFirst = c.next = 0;
  c.blockCount = 0;
  if (std::string why = OpenData(t.o, c.scan); !why.empty()) return why;
  if (t.stale || LayoutSignature(c.scan.head) != t.signature)
    return "clarion table " + t.name + ": the layout of " + t.o.path +
           " has changed since the table was made (drop the table and create it again)";
  t.records = c.scan.head.cfh.NUMRECS;
  c.records = std::make_unique<RecordSource>(c.scan.head, kReadBlock);
  if (c.records->Open(t.o.path, c.scan.data->mask()) != 0)
    return t.o.path + ": cannot open: " + SystemReason(c.records->data(), t.o.path);
  if (t.layout.hasMemo) {
    c.memoPath = LocateFile(MemoFilePath(t.o.path));
    if (c.memoPath.empty()) return t.o.path + ": missing memo file " + ShortName(MemoFilePath(t.o.path));
    c.memo = std::make_unique<MemoSource>();
    if (c.memo->Open(c.memoPath, MemoMaskOf(c.scan.head.scrambling)) != 0)
      return t.o.path + ": cannot open memo file " + ShortName(c.memoPath) + ": " +
             SystemReason(c.memo->file(), c.memoPath);
  }
  c.plan = Plan::Decode(idxNum);
  const std::int64_t numrecs = c.scan.head.cfh.NUMRECS;
  switch (c.plan.kind) {
    case kRowidEq: {
      // One record, when the value is a whole number of one.
      std::int64_t rn = 0;
      const bool whole = argc >= 1 && RecordBound(argv[0], true, kClosed, rn) &&
                         (sqlite3_value_numeric_type(argv[0]) != SQLITE_FLOAT ||
                          sqlite3_value_double(argv[0]) == static_cast<double>(rn));
      c.eof = true;
      if (!whole || rn < 1 || rn > numrecs) return {};
      if (std::string why = ReadRecord(c, rn, c.recBuf); !why.empty()) return why;
      if (Deleted(c.recBuf.data()) && !t.o.deleted) return {};
      c.eof = false;
      c.n = rn;
      c.rec = c.recBuf.data();
      return {};
    }
    case kKeyScan:
      if (std::string why = StartKeyScan(c, argc, argv); !why.empty()) return why;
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
  return Advance(c);
}

bool KeyTextsInAscii(const Table& t, KeyUse& use, int components) {
  const std::string found = LocateFile(KeyFilePath(t.o.path, use.number));
  struct stat st {};
  if (found.empty() || ::stat(found.c_str(), &st) != 0) return false;
  const std::int64_t time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (use.asciiSize == st.st_size && use.asciiTime == time && use.asciiComponents == components) return use.ascii;
  // Where each text component lies in the key value.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t at = 0;
  for (int i = 0; i < components && i < static_cast<int>(use.columns.size()); ++i) {
    const Column& c = t.layout.columns[static_cast<std::size_t>(use.columns[static_cast<std::size_t>(i)])];
    if (c.type == SqlType::Text) spans.push_back({at, c.length});
    at += c.length;
  }
  bool ascii = true;
  if (!spans.empty()) {
    DataScan s;
    BinFile keyFile(kKeyPageSize);
    ScanPosition pos;
    ascii = OpenData(t.o, s).empty() && keyFile.Open(found, Access::ReadOnlyDenyNone) == 0 &&
            StartKeyOrder(pos, keyFile, use.keyLength, s.head.cfh.NUMRECS, KeyPagesMaskOf(s.head.scrambling)) == 0;
    if (ascii) GoTop(pos, keyFile);
    // The leaves from the first along their links, at most as many as the file has pages.
    for (std::int64_t pages = 0; ascii && pos.page.inFile && pages < pos.pagesInFile; ++pages) {
      for (const KeyPageEntry& e : pos.page.entries)
        for (const auto& [from, length] : spans)
          for (std::size_t b = from; b < from + length && b < e.key.size(); ++b) {
            const unsigned char ch = static_cast<unsigned char>(e.key[b]);
            if (ch > 0x7E || (ch < 0x20 && ch != 0)) ascii = false;
          }
      if (pos.page.header.next == 0) break;
      ReadKeyPage(pos, keyFile, pos.page.header.next);
    }
  }
  use.asciiSize = st.st_size;
  use.asciiTime = time;
  use.asciiComponents = components;
  use.ascii = ascii;
  return ascii;
}

std::string MemoText(Cursor& c, std::string& utf8) {
  utf8.clear();
  const std::int32_t p = Deleted(c.rec) ? 0 : RecordMemoPointer(c.rec);
  if (p == 0 || !c.memo) return {};
  std::string why;
  const std::string_view text = c.memo->ReadOrFail(c.n, p, why);
  if (!why.empty()) return c.t->o.path + ": " + why;
  utf8 = ClippedText(text, *c.t->utf8);
  return {};
}

}  // namespace vsk::sql
