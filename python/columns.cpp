#include "python/columns.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "format/bytes.h"
#include "format/keycase.h"
#include "format/keyfile.h"
#include "format/memo.h"
#include "format/packeddecimal.h"
#include "format/paths.h"
#include "format/record.h"
#include "format/values.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk::python {

namespace {

// Each piece of the work is about this many bytes of records.
constexpr std::size_t kPieceBytes = 256 << 10;
// A memo is read whole up to 1 MB, as vskdump reads it.
constexpr std::size_t kMemoBlocksMax = (1 << 20) / kMemoTextSize + 1;
// Dates: day 4 is 1 January 1801, which is 61726 days before 1 January 1970.
constexpr std::int64_t kDayOfEpoch = 61730;
constexpr std::int64_t kDateFirst = 4, kDateLast = 109211;
constexpr std::int64_t kTimeFirst = 1, kTimeLast = 8640000;

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const BinFile& f, const std::string& path) { return f.error().ReasonWithout(path); }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Bare(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The bytes without trailing blanks and NUL bytes (which pad as blanks do).
std::string_view Clipped(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

Failure Damage(std::string reason) { return {FailureKind::Damaged, std::move(reason)}; }

// A field that holds its type's whole size is read straight from the record;
// a shorter one (a damaged descriptor) as the decoders read it.
long long IntegerOf(const Column& c, std::string_view bytes) {
  const unsigned char* b = Bytes(bytes);
  switch (c.type) {
    case kTypeByte: return c.length >= 1 ? b[0] : DecodeByte(bytes);
    case kTypeShort: return c.length >= 2 ? GetI16(b) : DecodeShort(bytes);
    default: return c.length >= 4 ? GetI32(b) : DecodeLong(bytes);
  }
}

double RealOf(const Column& c, std::string_view bytes) {
  if (c.length < 8) return DecodeReal(bytes);
  const unsigned char* b = Bytes(bytes);
  const std::uint64_t bits = GetU32(b) | (std::uint64_t{GetU32(b + 4)} << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

template <class T>
void Put(std::vector<unsigned char>& out, T v) {
  const std::size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

// The files one worker reads through.
struct Reader {
  explicit Reader(std::size_t bytes) : data(bytes), memoFile(32 * 1024), memo(memoFile) {}
  BinFile data;
  BinFile memoFile;
  MemoChainReader memo;
  std::string memoText;
};

// One read: the plan, the options and the files, shared by the workers.
class Job {
 public:
  Job(const DataSource& source, const ReadOptions& o, const std::vector<Column>& columns, bool memo,
      std::string memoPath, std::string keyName)
      : source_(source), o_(o), columns_(columns), memo_(memo), memoPath_(std::move(memoPath)),
        keyName_(std::move(keyName)),
        recLen_(static_cast<std::size_t>(source.head().cfh.RECLEN)) {
    per_ = std::max<std::size_t>(1, kPieceBytes / recLen_);
  }

  std::size_t perPiece() const { return per_; }

  // A reader with the data file (and the memo file) open.
  std::optional<Failure> OpenReader(std::unique_ptr<Reader>& r, const BinFile::Mask& dataMask,
                                    const BinFile::Mask& memoMask) const {
    r = std::make_unique<Reader>(per_ * recLen_ + 32 * 1024);
    if (r->data.Open(source_.path(), Access::ReadOnlyDenyNone) != 0)
      return Failure{FailureKind::Open, "cannot open: " + SystemReason(r->data, source_.path())};
    r->data.SetMask(dataMask);
    if (memo_) {
      if (r->memoFile.Open(memoPath_, Access::ReadOnlyDenyNone) != 0)
        return Failure{FailureKind::Open, "cannot open memo file " + ShortName(memoPath_) + ": " +
                                              SystemReason(r->memoFile, memoPath_) + " (memo=False reads without the memo column)"};
      r->memoFile.SetMask(memoMask);
    }
    return std::nullopt;
  }

  void Begin(Piece& p) const {
    p.columns.assign(columns_.size(), {});
    std::size_t cells = per_;
    p.record.reserve(cells);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      const std::size_t w = CellWidth(c.cell);
      if (w) p.columns[i].fixed.reserve(cells * c.elements() * w);
      else p.columns[i].ends.reserve(cells * c.elements());
    }
  }

  // Records first to last (from 1), read in blocks; rows stop at left (unless -1).
  std::optional<Failure> Range(Reader& r, std::int64_t first, std::int64_t last, Piece& p, std::int64_t& left) const {
    BinFile& f = r.data;
    const CFH& h = source_.head().cfh;
    for (; first <= last; first += static_cast<std::int64_t>(per_)) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(per_), last - first + 1));
      const int rc = f.Read(RecordPosition(h, first), count * recLen_);
      const std::size_t got = rc == 0 ? f.BytesRead() / recLen_ : 0;
      for (std::size_t i = 0; i < std::min(got, count); ++i) {
        if (left == 0) return std::nullopt;
        if (auto fail = Row(r, first + static_cast<std::int64_t>(i), f.buffer() + i * recLen_, p, left)) return fail;
      }
      if (got < count)
        return Damage("damaged file: record " + std::to_string(first + static_cast<std::int64_t>(got)) +
                      " lies past the end of the file");
    }
    return std::nullopt;
  }

  // The records named, one read each.
  std::optional<Failure> List(Reader& r, const std::int64_t* records, std::size_t n, Piece& p,
                              std::int64_t& left) const {
    BinFile& f = r.data;
    const CFH& h = source_.head().cfh;
    for (std::size_t i = 0; i < n; ++i) {
      if (left == 0) return std::nullopt;
      const std::int64_t rn = records[i];
      const bool in = rn >= 1 && rn <= h.NUMRECS && f.Read(RecordPosition(h, rn), recLen_) == 0 &&
                      f.BytesRead() == recLen_;
      if (!in) return Damage("damaged file: record " + std::to_string(rn) + " lies past the end of the file");
      if (!keyName_.empty() && (f.buffer()[0] & kStatusDeleted) != 0)
        p.damage.Damaged(rn, "damaged key file " + keyName_ + ": an entry names record " + std::to_string(rn) +
                                 ", which is deleted");
      if (auto fail = Row(r, rn, f.buffer(), p, left)) return fail;
    }
    return std::nullopt;
  }

 private:
  std::optional<Failure> Row(Reader& r, std::int64_t n, const unsigned char* rec, Piece& p,
                             std::int64_t& left) const {
    const bool deleted = (rec[0] & kStatusDeleted) != 0;
    if (deleted && !o_.deleted) return std::nullopt;
    // A memo that cannot be read is read empty and named; the row is read all the same.
    std::string_view memo;
    if (memo_ && !deleted) {
      if (const std::int32_t ptr = GetI32(rec + 1); ptr != 0) {
        std::int64_t bad = 0, cut = 0;
        const int rc = r.memo.Read(ptr, r.memoText, bad, kMemoBlocksMax, &cut);
        if (rc == 0 && cut != 0)
          p.damage.Damaged(n, "damaged memo file: block " + std::to_string(cut) + " of the memo of record " +
                           std::to_string(n) + " is cut short by the end of the file; the memo was written empty");
        else if (rc != 0 && r.memoText.size() >= kMemoBlocksMax * kMemoTextSize)
          p.damage.Damaged(n, "the memo of record " + std::to_string(n) + " is longer than 1 MB; it was written empty");
        else if (rc != 0)
          p.damage.Damaged(n, "damaged memo file: block " + std::to_string(bad) + " of the memo of record " +
                           std::to_string(n) + " could not be read; the memo was written empty");
        else
          memo = Clipped(r.memoText);
      }
    }
    const char* data = reinterpret_cast<const char*>(rec) + kRecordHeadSize;
    p.record.push_back(n);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      Piece::Cells& out = p.columns[i];
      switch (c.kind) {
        case Column::Deleted: out.fixed.push_back(deleted ? 1 : 0); continue;
        case Column::Memo:
          out.bytes.insert(out.bytes.end(), memo.begin(), memo.end());
          out.ends.push_back(out.bytes.size());
          continue;
        case Column::Field: break;
      }
      for (std::size_t e = 0; e < c.elements(); ++e) {
        const std::string_view bytes(data + (c.offsets.empty() ? 0 : c.offsets[e]), c.length);
        if (c.type == kTypeDecimal && !PackedDecimalDigitsValid(bytes, c.sig, c.dec)) {
          NoDecimal(c, out);
          p.damage.Damaged(n, "damaged value: record " + std::to_string(n) + " field " + c.fullName +
                           " holds a digit above 9; it was written empty");
          continue;
        }
        Cell1(c, bytes, out);
      }
    }
    ++p.rows;
    if (left > 0) --left;
    return std::nullopt;
  }

  // A DECIMAL cell whose digits cannot be read.
  static void NoDecimal(const Column& c, Piece::Cells& out) {
    switch (c.cell) {
      case Cell::Float64: Put(out.fixed, std::numeric_limits<double>::quiet_NaN()); return;
      case Cell::Int64: Put(out.fixed, std::int64_t{0}); return;
      default:
        out.bytes.push_back(kNoDecimal);
        out.ends.push_back(out.bytes.size());
    }
  }

  void Cell1(const Column& c, std::string_view bytes, Piece::Cells& out) const {
    switch (c.cell) {
      case Cell::UInt8: out.fixed.push_back(static_cast<std::uint8_t>(IntegerOf(c, bytes))); return;
      case Cell::Int16: Put(out.fixed, static_cast<std::int16_t>(IntegerOf(c, bytes))); return;
      case Cell::Int32: Put(out.fixed, static_cast<std::int32_t>(IntegerOf(c, bytes))); return;
      case Cell::Date: {
        const long long v = IntegerOf(c, bytes);
        std::int64_t t = kNotATime;
        if (v >= kDateFirst && v <= kDateLast) {
          t = v - kDayOfEpoch;
          if (o_.dateUnit == DateUnit::Nanoseconds) t *= 86400LL * 1000000000LL;
        }
        Put(out.fixed, t);
        return;
      }
      case Cell::Time: {
        const long long v = IntegerOf(c, bytes);
        std::int64_t t = kNotATime;
        if (v >= kTimeFirst && v <= kTimeLast) {
          t = (v - 1) * 10;  // hundredths since midnight, 1 being midnight
          if (o_.timeUnit == TimeUnit::Nanoseconds) t *= 1000000LL;
        }
        Put(out.fixed, t);
        return;
      }
      case Cell::Float64:
        if (c.type == kTypeDecimal) {
          char text[kDecimalTextMax];
          const std::size_t n = WriteDecimalText(text, bytes, c.sig, c.dec);
          double v = 0;
          std::from_chars(text, text + n, v);
          Put(out.fixed, v);
        } else {
          Put(out.fixed, RealOf(c, bytes));
        }
        return;
      case Cell::Int64: {
        char text[kDecimalTextMax];
        const std::size_t n = WriteDecimalText(text, bytes, c.sig, c.dec);
        long long v = 0;
        std::from_chars(text, text + n, v);
        Put(out.fixed, static_cast<std::int64_t>(v));
        return;
      }
      case Cell::Decimal: {
        char text[kDecimalTextMax];
        const std::size_t n = WriteDecimalText(text, bytes, c.sig, c.dec);
        out.bytes.insert(out.bytes.end(), text, text + n);
        out.ends.push_back(out.bytes.size());
        return;
      }
      case Cell::Text: {
        const std::string_view t = Clipped(bytes);
        out.bytes.insert(out.bytes.end(), t.begin(), t.end());
        out.ends.push_back(out.bytes.size());
        return;
      }
      case Cell::Bool: out.fixed.push_back(0); return;
    }
  }

  const DataSource& source_;
  const ReadOptions& o_;
  const std::vector<Column>& columns_;
  bool memo_;
  std::string memoPath_;
  std::string keyName_;  // key order: the key file's name
  std::size_t recLen_;
  std::size_t per_ = 1;
};

bool NameMatches(const std::string& fieldName, const std::vector<std::string>& names) {
  const std::string full = Upper(Clip(fieldName));
  const std::string bare = Bare(full);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    const std::string u = Upper(n);
    return u == full || u == bare;
  });
}

}  // namespace

std::size_t CellWidth(Cell c) {
  switch (c) {
    case Cell::UInt8:
    case Cell::Bool: return 1;
    case Cell::Int16: return 2;
    case Cell::Int32: return 4;
    case Cell::Int64:
    case Cell::Float64:
    case Cell::Date:
    case Cell::Time: return 8;
    case Cell::Decimal:
    case Cell::Text: return 0;
  }
  return 0;
}

std::optional<Failure> DataSource::Open(const std::string& path, CodePage cp, std::unique_ptr<DataSource>& out) {
  std::unique_ptr<DataSource> s(new DataSource);
  s->path_ = path;
  s->cp_ = cp;
  BinFile data(4096);
  if (data.Open(path, Access::ReadOnlyDenyNone) != 0)
    return Failure{FailureKind::Open, "cannot open: " + SystemReason(data, path)};
  if (ReadHead(data, s->head_) != 0) return Failure{FailureKind::Open, "cannot read: " + SystemReason(data, path)};
  if (!IsClarion(s->head_.cfh)) return Failure{FailureKind::NotDataFile, "not a Clarion data file"};
  if (std::string why = CheckHead(s->head_); !why.empty())
    return Damage(s->head_.scrambling.keyFound ? "damaged file: " + why : why);
  s->dataMask_ = data.mask();
  s->memoMask_ = MemoMaskOf(s->head_.scrambling);
  out = std::move(s);
  return std::nullopt;
}

std::string DataSource::Name(const std::string& bytes) const { return Utf8(Clip(bytes)); }

std::optional<Failure> DataSource::Plan(const ReadOptions& o, std::vector<Column>& columns) const {
  const CFH& h = head_.cfh;
  for (const auto* named : {&o.dateFields, &o.timeFields})
    for (const std::string& want : *named)
      if (std::none_of(head_.fields.begin(), head_.fields.end(),
                       [&](const FieldDescriptor& d) { return NameMatches(d.FldName, {want}); }))
        return Failure{FailureKind::Argument, "no field " + want + " in the file (" +
                                                  (named == &o.dateFields ? "date_fields" : "time_fields") + ")"};
  const std::size_t room = static_cast<std::size_t>(h.RECLEN) - kRecordHeadSize;
  std::vector<Column> every;
  // Names: Record (the index), Deleted and the memo keep theirs; a field
  // that meets a name already taken (in any case) gets a suffix.
  std::vector<std::string> taken = {"record", "deleted"};
  const bool memo = HasMemo(h) && o.memo;
  std::string memoName;
  if (memo) {
    memoName = Name(h.MEMNAME);
    taken.push_back(Lower(memoName));
  }
  std::vector<std::string> fullNames;  // of every field column, as UTF-8
  for (std::size_t i = 0; i < head_.fields.size(); ++i) {
    const FieldDescriptor& d = head_.fields[i];
    if (d.FldType == kTypeGroup) continue;
    Column c;
    c.type = d.FldType;
    c.sig = d.FldDecSig;
    c.dec = d.FldDecDec;
    const std::string full = Name(d.FldName);
    std::string name = Bare(full);
    if (name.empty()) name = "F" + std::to_string(i + 1);
    const std::string want = name;
    for (int k = 2; std::find(taken.begin(), taken.end(), Lower(name)) != taken.end(); ++k)
      name = want + "_" + std::to_string(k);
    taken.push_back(Lower(name));
    c.name = name;
    c.fullName = full;
    const ArrayShape shape = FieldShape(head_, i);
    // Every field and element lies inside the record (CheckHead), so these bounds hold.
    auto bounded = [&](std::size_t offset) { return std::min<std::size_t>(offset, room); };
    if (!shape.empty()) {
      c.dims = shape.dims;
      const std::size_t n = ElementCount(shape);
      for (std::size_t e = 0; e < n; ++e) {
        c.offsets.push_back(bounded(d.FldOffset + ElementOffset(shape, e)));
        c.elementNames.push_back(ElementName(name, shape, e));
      }
    } else {
      c.offsets.push_back(bounded(d.FldOffset));
    }
    std::size_t last = 0;
    for (std::size_t off : c.offsets) last = std::max(last, off);
    c.length = std::min<std::size_t>(d.FldLength, room - last);
    switch (ClassOf(d.FldType)) {
      case ValueClass::Integer: {
        c.cell = d.FldType == kTypeByte ? Cell::UInt8 : d.FldType == kTypeShort ? Cell::Int16 : Cell::Int32;
        if (o.clocks && d.FldType == kTypeLong) {
          std::string pic = Upper(FieldPicture(head_, i));
          pic.erase(0, pic.find_first_not_of(' '));
          if (NameMatches(d.FldName, o.dateFields)) c.cell = Cell::Date;
          else if (NameMatches(d.FldName, o.timeFields)) c.cell = Cell::Time;
          else if (pic.rfind("@D", 0) == 0) c.cell = Cell::Date;
          else if (pic.rfind("@T", 0) == 0) c.cell = Cell::Time;
        }
        break;
      }
      case ValueClass::Real: c.cell = Cell::Float64; break;
      case ValueClass::Decimal:
        c.cell = c.dec == 0 && c.sig <= 18 ? Cell::Int64 : o.decimalsAsFloat ? Cell::Float64 : Cell::Decimal;
        break;
      default: c.cell = Cell::Text; break;
    }
    every.push_back(std::move(c));
    fullNames.push_back(full);
  }
  columns.clear();
  if (o.deleted) {
    Column c;
    c.kind = Column::Deleted;
    c.name = "Deleted";
    c.cell = Cell::Bool;
    columns.push_back(c);
  }
  Column memoColumn;
  memoColumn.kind = Column::Memo;
  memoColumn.name = memoName;
  memoColumn.cell = Cell::Text;
  if (o.columns.empty()) {
    columns.insert(columns.end(), every.begin(), every.end());
    if (memo) columns.push_back(memoColumn);
    return std::nullopt;
  }
  // A name picks a column (by its name with or without the prefix, in any
  // case), or all the elements of a dimensioned field; an element's name
  // ("NUM_Q[3]") picks that element as a column of its own.
  for (const std::string& want : o.columns) {
    const std::string w = Lower(want);
    const std::size_t before = columns.size();
    if (memo && w == Lower(memoName)) columns.push_back(memoColumn);
    for (std::size_t i = 0; i < every.size() && columns.size() == before; ++i)
      if (w == Lower(every[i].name) || w == Lower(fullNames[i]) || w == Lower(Bare(fullNames[i])))
        columns.push_back(every[i]);
    for (std::size_t i = 0; i < every.size() && columns.size() == before; ++i) {
      const Column& c = every[i];
      if (c.dims.empty()) continue;
      const std::string prefix = Lower(fullNames[i].substr(0, fullNames[i].size() - Bare(fullNames[i]).size()));
      for (std::size_t e = 0; e < c.elementNames.size(); ++e) {
        const std::string en = Lower(c.elementNames[e]);
        if (w != en && w != prefix + en) continue;
        Column one = c;
        one.name = c.elementNames[e];
        one.dims.clear();
        one.elementNames.clear();
        one.offsets = {c.offsets[e]};
        columns.push_back(one);
        break;
      }
    }
    if (columns.size() == before) return Failure{FailureKind::Argument, "no column " + want + " in the file"};
  }
  return std::nullopt;
}

std::optional<Failure> DataSource::KeyOrder(int k, std::vector<std::int64_t>& records,
                                            std::optional<Failure>& damage, DamageNotes& notes,
                                            std::string* keyName) const {
  records.clear();
  damage.reset();
  if (k < 1 || k > static_cast<int>(head_.keys.size()))
    return Failure{FailureKind::Argument, "the file has no key " + std::to_string(k) + " (it has " +
                                              std::to_string(head_.keys.size()) + ")"};
  const std::string derived = KeyFilePath(path_, k);
  const std::string found = LocateFile(derived);
  if (found.empty()) return Failure{FailureKind::MissingKey, "missing key file " + ShortName(derived)};
  BinFile key(kKeyPageSize);
  if (key.Open(found, Access::ReadOnlyDenyNone) != 0)
    return Failure{FailureKind::Open, "cannot open key file " + ShortName(found) + ": " + SystemReason(key, found)};
  const std::string name = ShortName(found);
  if (keyName) *keyName = name;
  const CFH& h = head_.cfh;
  ScanPosition pos;
  if (StartKeyOrder(pos, key, head_.keys[static_cast<std::size_t>(k) - 1].KeyLength, h.NUMRECS,
                    KeyPagesMaskOf(head_.scrambling)) != 0) {
    const std::string why = key.error().code == kRecordNotAvailable && !key.error().detail.empty()
                                ? key.error().detail
                                : std::string("its header page cannot be read");
    // No order: the caller reads the records in record order and names this after them.
    return Failure{FailureKind::Damaged, "damaged key file " + name + ": " + why};
  }
  GoTop(pos, key);
  std::int64_t walked = 0;
  // The records named so far, to name one named twice.
  const std::int64_t held = std::max<std::int64_t>(0, head_.FILSIZE - h.DATASTART) / h.RECLEN;
  const std::int64_t known = std::min<std::int64_t>(h.NUMRECS, held);
  std::vector<bool> seen(static_cast<std::size_t>(std::max<std::int64_t>(known, 0)) + 1);
  for (;;) {
    NxtRec(pos, key);
    if (pos.at != ScanAt::OnRecord) break;
    ++walked;
    const std::int64_t rn = pos.current;
    if (rn >= 1 && rn <= known) {
      if (seen[static_cast<std::size_t>(rn)]) {
        notes.Damaged(rn, "damaged key file " + name + ": page " + std::to_string(pos.page.number) + " entry " +
                              std::to_string(pos.entry) + " names record " + std::to_string(rn) +
                              " again; its row was written once");
        continue;
      }
      seen[static_cast<std::size_t>(rn)] = true;
    }
    records.push_back(rn);
  }
  if (pos.fault == KeyFault::None) NameRecordsMissingFromKey(head_.keys[static_cast<std::size_t>(k) - 1], name, seen, notes);
  if (pos.fault != KeyFault::None)
    damage = Damage("damaged key file " + name + ": " + KeyFaultText(pos));
  else if (walked < pos.entries)
    damage = Damage("damaged key file " + name + ": its walk ended after " + std::to_string(walked) + " of the " +
                    std::to_string(pos.entries) + " entries its header counts");
  return std::nullopt;
}

std::optional<Failure> DamageNotes::After(std::optional<Failure> fail) const {
  if (count == 0) return fail;
  std::string why = reason;
  if (count > 1) why += " (and " + std::to_string(count - 1) + " more)";
  if (!fail) return Damage(why);
  fail->reason += "; " + why;
  return fail;
}

// Whether every component of the key is null in rec (blank text, zero
// bytes): such a record may be left out of a key that excludes nulls, and the
// file does not say which keys do.
bool DataSource::KeyIsNull(const KeyDescriptor& key, const unsigned char* rec) const {
  const std::size_t room = static_cast<std::size_t>(head_.cfh.RECLEN) - kRecordHeadSize;
  for (const KeyComponent& comp : key.components) {
    if (comp.CompField < 1 || comp.CompField > head_.fields.size()) return false;
    const FieldDescriptor& d = head_.fields[comp.CompField - 1u];
    const std::size_t from = std::min<std::size_t>(d.FldOffset, room);
    const std::size_t to = std::min<std::size_t>(from + d.FldLength, room);
    const bool text = IsTextType(d.FldType);
    for (std::size_t i = from; i < to; ++i) {
      const unsigned char b = rec[kRecordHeadSize + i];
      if (b != 0 && !(text && b == ' ')) return false;
    }
  }
  return !key.components.empty();
}

// Names the active records (of those the file holds) that the key's walk did
// not name, as one damage: the first of them and how many more.
void DataSource::NameRecordsMissingFromKey(const KeyDescriptor& key, const std::string& keyName,
                                           const std::vector<bool>& seen, DamageNotes& notes) const {
  const std::size_t recLen = static_cast<std::size_t>(head_.cfh.RECLEN);
  const std::int64_t per = static_cast<std::int64_t>(std::max<std::size_t>(1, kPieceBytes / recLen));
  BinFile f(static_cast<std::size_t>(per) * recLen);
  if (f.Open(path_, Access::ReadOnlyDenyNone) != 0) return;
  f.SetMask(dataMask_);
  const std::int64_t known = static_cast<std::int64_t>(seen.size()) - 1;
  std::int64_t missing = 0, first = 0;
  for (std::int64_t r = 1; r <= known;) {
    if (seen[static_cast<std::size_t>(r)]) {
      ++r;
      continue;
    }
    std::int64_t last = r;
    while (last < known && last - r + 1 < per && !seen[static_cast<std::size_t>(last) + 1]) ++last;
    const std::size_t count = static_cast<std::size_t>(last - r + 1);
    if (f.Read(RecordPosition(head_.cfh, r), count * recLen) != 0 || f.BytesRead() < count * recLen) break;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* rec = f.buffer() + i * recLen;
      if ((rec[0] & kStatusDeleted) != 0 || KeyIsNull(key, rec)) continue;
      if (missing++ == 0) first = r + static_cast<std::int64_t>(i);
    }
    r = last + 1;
  }
  if (missing == 0) return;
  notes.Damaged(first, "damaged key file " + keyName + ": record " + std::to_string(first) +
                           " is active but its order does not name it" +
                           (missing > 1 ? " (nor " + std::to_string(missing - 1) + " more active records)" : ""));
}

std::string DataSource::KeyCaseText(int k) const {
  if (k < 1 || k > static_cast<int>(head_.keys.size())) return "unknown";
  const std::string found = LocateFile(KeyFilePath(path_, k));
  BinFile keyFile(kKeyPageSize);
  BinFile data(kRecordBufferSize);
  if (found.empty() || keyFile.Open(found, Access::ReadOnlyDenyNone) != 0 ||
      data.Open(path_, Access::ReadOnlyDenyNone) != 0)
    return "unknown";
  data.SetMask(dataMask_);
  switch (KeyCaseOf(head_, head_.keys[static_cast<std::size_t>(k) - 1], data, keyFile,
                    KeyPagesMaskOf(head_.scrambling))) {
    case KeyCase::Ignored: return "ignored";
    case KeyCase::Kept: return "kept";
    case KeyCase::Unknown: break;
  }
  return "unknown";
}

std::optional<Failure> DataSource::Read(const ReadOptions& o, Table& table) const {
  table = Table{};
  // A layout nobody here knows: never read as data.
  if (RecordsCompressed(head_.cfh)) return Failure{FailureKind::Compressed, kCompressedReason};
  if (auto f = Plan(o, table.columns)) return f;
  const CFH& h = head_.cfh;
  bool memo = false;
  for (const Column& c : table.columns) memo = memo || c.kind == Column::Memo;
  std::string memoPath;
  if (memo) {
    const std::string derived = MemoFilePath(path_);
    memoPath = LocateFile(derived);
    if (memoPath.empty())
      return Failure{FailureKind::MissingMemo,
                     "missing memo file " + ShortName(derived) + " (memo=False reads without the memo column)"};
  }
  // The order: records named, a key's entries, or record order.
  std::vector<std::int64_t> keyed;
  const std::vector<std::int64_t>* list = nullptr;
  DamageNotes notes;
  std::string keyName;  // in key order: the key file, whose entries that name deleted records are damage
  std::optional<Failure> orderDamage;
  if (o.records) {
    list = &*o.records;
  } else if (o.key != 0) {
    std::optional<Failure> walkDamage;
    if (auto f = KeyOrder(o.key, keyed, walkDamage, notes, &keyName)) {
      if (f->kind != FailureKind::Damaged) return f;
      // A key file whose header cannot be read: the records in record order, the damage named after them.
      orderDamage = Failure{f->kind, f->reason + "; the records were written in record order"};
    } else {
      list = &keyed;
      orderDamage = walkDamage;
    }
  }
  Job job(*this, o, table.columns, memo, memoPath, list == &keyed ? keyName : std::string());
  const std::size_t per = job.perPiece();
  // Pieces: ranges of the records the file holds and the first it lacks
  // (whose range names the damage), or slices of the list.
  const std::int64_t recLen = h.RECLEN;
  const std::int64_t held = std::max<std::int64_t>(0, head_.FILSIZE - h.DATASTART) / recLen;
  const std::int64_t numrecs = std::min<std::int64_t>(h.NUMRECS, held + 1);
  const std::size_t total = list ? list->size() : static_cast<std::size_t>(std::max<std::int64_t>(0, numrecs));
  const std::size_t count = (total + per - 1) / per;
  int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::thread::hardware_concurrency());
  jobs = std::clamp<int>(jobs, 1, 256);
  if (o.limit >= 0) jobs = 1;  // in order, and no further than the limit
  jobs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(count, 1)));
  // The readers are opened here, so that a failure's reason is this thread's.
  std::vector<std::unique_ptr<Reader>> readers(static_cast<std::size_t>(jobs));
  for (auto& r : readers)
    if (auto f = job.OpenReader(r, dataMask_, memoMask_)) return f;

  table.pieces.resize(count);
  std::vector<std::optional<Failure>> failures(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failedAt{count};  // the first piece known to have failed
  std::int64_t left = o.limit;
  auto work = [&](Reader& r) {
    for (;;) {
      const std::size_t c = next.fetch_add(1);
      if (c >= count || c > failedAt.load()) return;
      if (left == 0) return;
      Piece& p = table.pieces[c];
      job.Begin(p);
      const std::size_t from = c * per, to = std::min(total, from + per);
      failures[c] = list ? job.List(r, list->data() + from, to - from, p, left)
                         : job.Range(r, static_cast<std::int64_t>(from) + 1, static_cast<std::int64_t>(to), p, left);
      if (failures[c]) {
        std::size_t seen = failedAt.load();
        while (c < seen && !failedAt.compare_exchange_weak(seen, c)) {
        }
      }
    }
  };
  if (jobs == 1) {
    work(*readers[0]);
  } else {
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(work, std::ref(*readers[static_cast<std::size_t>(j)]));
    for (std::thread& t : threads) t.join();
  }
  // The rows end at the first piece that failed, after the rows it read.
  std::size_t end = count;
  for (std::size_t c = 0; c < count; ++c) {
    if (failures[c]) {
      table.damage = failures[c];
      table.stopped = true;
      end = c + 1;
      break;
    }
  }
  table.pieces.resize(end);
  for (const Piece& p : table.pieces) {
    table.rows += p.rows;
    notes.Add(p.damage);
  }
  if (!table.damage && orderDamage && left != 0) table.damage = orderDamage;
  table.damage = notes.After(table.damage);
  return std::nullopt;
}

}  // namespace vsk::python
