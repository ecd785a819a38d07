#include "python/columns.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <thread>

#include "format/bytes.h"
#include "format/columnnames.h"
#include "format/fieldcodec.h"
#include "format/keycase.h"
#include "format/keyfile.h"
#include "format/keyorder.h"
#include "format/packeddecimal.h"
#include "format/paths.h"
#include "format/pieces.h"
#include "format/record.h"
#include "format/recordsource.h"
#include "format/values.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk::python {

namespace {

// Each piece of the work is about this many bytes of records.
constexpr std::size_t kPieceBytes = 256 << 10;
// Dates: day 4 is 1 January 1801, which is 61726 days before 1 January 1970.
constexpr std::int64_t kDayOfEpoch = 61730;
constexpr std::int64_t kDateFirst = 4, kDateLast = 109211;
constexpr std::int64_t kTimeFirst = 1, kTimeLast = 8640000;

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const BinFile& f, const std::string& path) { return f.error().ReasonWithout(path); }


// The bytes without trailing blanks and NUL bytes (which pad as blanks do).
std::string_view Clipped(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

Failure Damage(std::string reason) { return {FailureKind::Damaged, std::move(reason)}; }

template <class T>
void Put(std::vector<unsigned char>& out, T v) {
  const std::size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

// The files one worker reads through.
struct Reader {
  Reader(const Head& head, std::size_t blockBytes) : data(head, blockBytes) {}
  RecordSource data;
  MemoSource memo;
  RecordBatch batch;
  std::int64_t left = -1;  // rows still to read (-1: all); a limit is read by one worker
};

// One read: the plan, the options and the files, shared by the workers.
class Job {
 public:
  Job(const DataSource& source, const ReadOptions& o, const std::vector<Column>& columns, bool memo,
      std::string memoPath, const KeyOrderWalk* walk)
      : source_(source), o_(o), columns_(columns), memo_(memo), memoPath_(std::move(memoPath)), walk_(walk),
        recLen_(static_cast<std::size_t>(source.head().cfh.RECLEN)) {
    per_ = std::max<std::size_t>(1, kPieceBytes / recLen_);
  }

  std::size_t perPiece() const { return per_; }

  // A reader with the data file (and the memo file) open; a piece is one read.
  std::optional<Failure> OpenReader(std::unique_ptr<Reader>& r, const BinFile::Mask& dataMask,
                                    const BinFile::Mask& memoMask) const {
    r = std::make_unique<Reader>(source_.head(), per_ * recLen_);
    r->left = o_.limit;
    if (r->data.Open(source_.path(), dataMask) != 0)
      return Failure{FailureKind::Open, "cannot open: " + SystemReason(r->data.data(), source_.path())};
    if (memo_ && r->memo.Open(memoPath_, memoMask) != 0)
      return Failure{FailureKind::Open, "cannot open memo file " + ShortName(memoPath_) + ": " +
                                            SystemReason(r->memo.file(), memoPath_) +
                                            " (memo=False reads without the memo column)"};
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

  // Records first to last (from 1) in file order; rows stop at the reader's
  // limit. The first record the file does not hold ends the rows.
  std::optional<Failure> Range(Reader& r, std::int64_t first, std::int64_t last, Piece& p) const {
    const std::int64_t end = r.data.Range(first, last, [&](std::int64_t n, const unsigned char* rec) {
      if (r.left == 0) return false;
      Row(r, n, rec, p);
      return true;
    });
    if (end != 0) return Damage(PastEndText(end));
    return std::nullopt;
  }

  // The records named, in their order (read in file order a stretch at a
  // time); a record the file does not hold ends the rows.
  std::optional<Failure> List(Reader& r, const std::int64_t* records, std::size_t n, Piece& p) const {
    r.data.Fetch(records, n, r.batch);
    for (std::size_t i = 0; i < n; ++i) {
      if (r.left == 0) return std::nullopt;
      if (!r.batch.held[i]) return Damage(PastEndText(records[i]));
      const unsigned char* rec = r.batch.at(i);
      if (walk_) walk_->NoteDeleted(records[i], rec, p.damage);
      Row(r, records[i], rec, p);
    }
    return std::nullopt;
  }

 private:
  void Row(Reader& r, std::int64_t n, const unsigned char* rec, Piece& p) const {
    const bool deleted = (rec[0] & kStatusDeleted) != 0;
    if (deleted && !o_.deleted) return;
    // A memo that cannot be read is read empty and named; the row is read all the same.
    std::string_view memo;
    if (memo_ && !deleted) memo = r.memo.Read(n, RecordMemoPointer(rec), p.damage);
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
          p.damage.Note(n, BadDigitText(n, c.fullName));
          continue;
        }
        Cell1(c, bytes, out);
      }
    }
    ++p.rows;
    if (r.left > 0) --r.left;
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
      case Cell::UInt8: out.fixed.push_back(static_cast<std::uint8_t>(DecodeInteger(c.type, bytes))); return;
      case Cell::Int16: Put(out.fixed, static_cast<std::int16_t>(DecodeInteger(c.type, bytes))); return;
      case Cell::Int32: Put(out.fixed, static_cast<std::int32_t>(DecodeInteger(c.type, bytes))); return;
      case Cell::Date: {
        const long long v = DecodeInteger(c.type, bytes);
        std::int64_t t = kNotATime;
        if (v >= kDateFirst && v <= kDateLast) {
          t = v - kDayOfEpoch;
          if (o_.dateUnit == DateUnit::Nanoseconds) t *= 86400LL * 1000000000LL;
        }
        Put(out.fixed, t);
        return;
      }
      case Cell::Time: {
        const long long v = DecodeInteger(c.type, bytes);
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
          Put(out.fixed, DecodeReal(bytes));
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
  const KeyOrderWalk* walk_;  // key order: its entries that name deleted records are damage
  std::size_t recLen_;
  std::size_t per_ = 1;
};

bool NameMatches(const std::string& fieldName, const std::vector<std::string>& names) {
  const std::string full = Upper(Clip(fieldName));
  const std::string bare = BareFieldName(full);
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
    std::string name = BareFieldName(full);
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
      if (w == Lower(every[i].name) || w == Lower(fullNames[i]) || w == Lower(BareFieldName(fullNames[i])))
        columns.push_back(every[i]);
    for (std::size_t i = 0; i < every.size() && columns.size() == before; ++i) {
      const Column& c = every[i];
      if (c.dims.empty()) continue;
      const std::string prefix = Lower(fullNames[i].substr(0, fullNames[i].size() - BareFieldName(fullNames[i]).size()));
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

std::optional<Failure> DataSource::WalkKey(KeyOrderWalk& walk, int k, std::vector<std::int64_t>& records,
                                           std::optional<Failure>& damage, DamageLog& notes) const {
  records.clear();
  damage.reset();
  std::string why;
  switch (walk.Open(path_, k, why)) {
    case KeyOrderWalk::Start::Ready: break;
    case KeyOrderWalk::Start::NoSuchKey: return Failure{FailureKind::Argument, why};
    case KeyOrderWalk::Start::Missing: return Failure{FailureKind::MissingKey, why};
    case KeyOrderWalk::Start::CannotOpen: return Failure{FailureKind::Open, why};
    // No order: the caller reads the records in record order and names this after them.
    case KeyOrderWalk::Start::Damaged: return Damage(why);
  }
  // The whole order at once (8 bytes a record): the rows are read in pieces of it on all cores.
  walk.Next(records, std::numeric_limits<std::size_t>::max(), notes);
  RecordSource source(head_, kPieceBytes);
  source.Open(path_, dataMask_);  // a file that cannot be opened again leaves the records it never named unnamed
  if (std::string end = walk.Finish(source, notes); !end.empty()) damage = Damage(std::move(end));
  return std::nullopt;
}

std::optional<Failure> DataSource::KeyOrder(int k, std::vector<std::int64_t>& records,
                                            std::optional<Failure>& damage, DamageLog& notes) const {
  KeyOrderWalk walk(head_);
  return WalkKey(walk, k, records, damage, notes);
}

std::optional<Failure> WithDamage(std::optional<Failure> fail, const DamageLog& notes) {
  const std::string why = notes.Text();
  if (why.empty()) return fail;
  if (!fail) return Damage(why);
  fail->reason += "; " + why;
  return fail;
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
  DamageLog notes;
  std::unique_ptr<KeyOrderWalk> walk;  // in key order: its entries that name deleted records are damage
  std::optional<Failure> orderDamage;
  if (o.records) {
    list = &*o.records;
  } else if (o.key != 0) {
    walk = std::make_unique<KeyOrderWalk>(head_);
    std::optional<Failure> walkDamage;
    if (auto f = WalkKey(*walk, o.key, keyed, walkDamage, notes)) {
      if (f->kind != FailureKind::Damaged) return f;
      // A key file whose header cannot be read: the records in record order, the damage named after them.
      orderDamage = Failure{f->kind, f->reason + "; the records were written in record order"};
      walk.reset();
    } else {
      list = &keyed;
      orderDamage = walkDamage;
    }
  }
  Job job(*this, o, table.columns, memo, memoPath, walk.get());
  const std::size_t per = job.perPiece();
  // Pieces: ranges of the records the file holds and the first it lacks
  // (whose range names the damage), or slices of the list.
  const std::int64_t numrecs = std::min<std::int64_t>(h.NUMRECS, RecordsHeld(head_) + 1);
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

  // Each piece is made on a worker in its place in the table (never moved:
  // its cells stay where they were written); the slots only carry how it
  // ended. Handed on in order, the rows end at the first piece that failed,
  // after the rows it read, or at the limit.
  struct Slot {
    std::optional<Failure> failure;
  };
  table.pieces.resize(count);
  std::atomic<std::size_t> handedOut{0};
  std::size_t rows = 0, kept = 0;
  RunPiecesInOrder(
      jobs, static_cast<std::int64_t>(count), [] { return std::make_unique<Slot>(); },
      [&] { return readers[handedOut.fetch_add(1)].get(); },
      [&](Reader& r, std::int64_t c, Slot& slot) {
        Piece& p = table.pieces[static_cast<std::size_t>(c)];
        job.Begin(p);
        const std::size_t from = static_cast<std::size_t>(c) * per, to = std::min(total, from + per);
        slot.failure = list ? job.List(r, list->data() + from, to - from, p)
                            : job.Range(r, static_cast<std::int64_t>(from) + 1, static_cast<std::int64_t>(to), p);
      },
      [&](std::int64_t c, Slot& slot) {
        rows += table.pieces[static_cast<std::size_t>(c)].rows;
        kept = static_cast<std::size_t>(c) + 1;
        if (slot.failure) {
          table.damage = std::move(slot.failure);
          table.stopped = true;
          return false;
        }
        return o.limit < 0 || rows < static_cast<std::size_t>(o.limit);
      });
  // The pieces made past the end (the workers had gone on) are let go.
  table.pieces.resize(kept);
  const bool limitReached = o.limit >= 0 && rows >= static_cast<std::size_t>(o.limit);
  for (const Piece& p : table.pieces) {
    table.rows += p.rows;
    notes.Add(p.damage);
  }
  if (!table.damage && orderDamage && !limitReached) table.damage = orderDamage;
  table.damage = WithDamage(table.damage, notes);
  return std::nullopt;
}

}  // namespace vsk::python
