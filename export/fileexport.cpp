#include "export/fileexport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "export/rowwriter.h"
#include "format/bytes.h"
#include "format/header.h"
#include "format/keyfile.h"
#include "format/listing.h"
#include "format/memo.h"
#include "format/paths.h"
#include "format/record.h"
#include "format/values.h"
#include "runtime/binfile.h"
#include "runtime/codepage.h"
#include "runtime/datetime.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/picture.h"

namespace vsk {

namespace {

// The data area is read in blocks of about this many bytes, whole records each.
constexpr std::size_t kReadBlock = 1 << 20;
// A memo is exported whole up to 1 MB, so that memory stays flat even over a
// memo file whose links run on and on.
constexpr std::size_t kMemoBlocksMax = (1 << 20) / 252 + 1;

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const std::string& path) {
  std::string detail = LastError().detail;
  if (detail.rfind(path + ": ", 0) == 0) detail.erase(0, path.size() + 2);
  return detail.empty() ? ErrorText(LastError().code) : detail;
}

class Dump {
 public:
  Dump(const Options& o, Out& out) : o_(o), out_(out), rows_(out_, o) {}

  std::optional<Failure> Run() {
    // The file's first bytes decide, not its name: a copy named copy.bak reads as well.
    if (data_.Open(o_.file, Access::ReadOnlyDenyNone) != 0) return Fail("cannot open: " + SystemReason(o_.file));
    if (ReadHead(data_, head_) != 0) return Fail("cannot read: " + SystemReason(o_.file));
    if (!IsClarion(head_.cfh)) return Fail("not a Clarion data file");
    if (std::string why = CheckHead(head_); !why.empty())
      return Fail(head_.scrambling.keyFound ? "damaged file: " + why : why);
    switch (o_.mode) {
      case Mode::Header: return Header();
      case Mode::Structure: return Structure();
      default: return Records();
    }
  }

 private:
  std::optional<Failure> Fail(std::string reason) { return Failure{1, std::move(reason)}; }

  std::optional<Failure> Header() {
    const CFH& h = head_.cfh;
    auto line = [&](const char* label, const std::string& value) {
      out_.Append(std::string(label) + ": " + value + "\n");
    };
    auto trimmed = [](const std::string& s) {
      const std::string c = Clip(s);
      const std::size_t first = c.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : c.substr(first);
    };
    line("File Name", ShortName(o_.file));
    line("File Size", std::to_string(head_.FILSIZE));
    line("Record Length", std::to_string(h.RECLEN));
    line("Active Records", std::to_string(std::int64_t{h.NUMRECS} - h.NUMDELS));
    line("Deleted Records", std::to_string(h.NUMDELS));
    line("Change Time", trimmed(FormatPicture(h.CHGTIME, "t3")));
    line("Date", trimmed(FormatPicture(h.CHGDATE, "d1")));
    line("Protection", ProtectionText(head_.scrambling.protection));
    return std::nullopt;
  }

  std::optional<Failure> Structure() {
    for (const std::string& l : BuildListing(head_)) {
      out_.Append(BytesToUtf8(Clip(l), o_.codePage) + "\n");
    }
    return std::nullopt;
  }

  std::optional<Failure> Records() {
    const CFH& h = head_.cfh;
    hasMemo_ = HasMemo(h) && !o_.noMemo;
    if (hasMemo_) {
      const std::string derived = MemoFilePath(o_.file);
      const std::string found = LocateFile(derived);
      if (found.empty())
        return Fail("missing memo file " + ShortName(derived) + " (--no-memo exports without the memo column)");
      if (memo_.Open(found, Access::ReadOnlyDenyNone) != 0)
        return Fail("cannot open memo file " + ShortName(found) + ": " + SystemReason(found) +
                    " (--no-memo exports without the memo column)");
      memo_.SetMask(MemoMaskOf(head_.scrambling));
    }
    std::vector<RowWriter::ColumnName> names{{"Record"}};
    if (o_.all) names.push_back({"Deleted"});
    recLen_ = static_cast<std::size_t>(h.RECLEN);
    valueBound_ = 2 * 24;  // record number and deleted flag
    shapes_.reserve(head_.fields.size());  // the column names point into it
    for (std::size_t i = 0; i < head_.fields.size(); ++i) {
      const FieldDescriptor& d = head_.fields[i];
      if (d.FldType == kTypeGroup) continue;  // a group's members are columns of their own
      // A dimensioned field takes one column per element.
      shapes_.push_back(FieldShape(head_, i));
      const ArrayShape* shape = shapes_.back().empty() ? nullptr : &shapes_.back();
      const std::size_t elements = shape ? ElementCount(*shape) : 1;
      for (std::size_t e = 0; e < elements; ++e) {
        Column c{ClassOf(d.FldType), d.FldType, d.FldOffset + (shape ? ElementOffset(*shape, e) : 0), d.FldLength,
                 d.FldDecSig, d.FldDecDec};
        if (o_.datesIso && d.FldType == kTypeLong) c.clock = ClockOf(i);
        // Every field and element lies inside the record (CheckHead), so these bounds hold.
        c.offset = std::min<std::size_t>(c.offset, recLen_ - kRecordHeadSize);
        c.length = std::min<std::size_t>(c.length, recLen_ - kRecordHeadSize - c.offset);
        valueBound_ += c.cls == ValueClass::Integer   ? 24
                       : c.cls == ValueClass::Real    ? kNumberMax
                       : c.cls == ValueClass::Decimal ? kDecimalTextMax
                                                      : kTextByteMax * c.length + 2;
        columns_.push_back(c);
        names.push_back({Clip(d.FldName), shape, e});
      }
    }
    if (hasMemo_) names.push_back({Clip(h.MEMNAME)});

    if (o_.progress) o_.progress->total = h.NUMRECS;
    if (o_.key == 0) {
      rows_.SetColumns(names, valueBound_);
      return RecordOrder();
    }
    if (o_.key > static_cast<int>(head_.keys.size()))
      return Fail("the file has no key " + std::to_string(o_.key) + " (it has " +
                  std::to_string(head_.keys.size()) + ")");
    const std::string derived = KeyFilePath(o_.file, o_.key);
    const std::string found = LocateFile(derived);
    if (found.empty()) return Fail("missing key file " + ShortName(derived));
    if (key_.Open(found, Access::ReadOnlyDenyNone) != 0)
      return Fail("cannot open key file " + ShortName(found) + ": " + SystemReason(found));
    keyName_ = ShortName(found);
    rows_.SetColumns(names, valueBound_);
    if (StartKeyOrder(pos_, key_, head_.keys[static_cast<std::size_t>(o_.key) - 1].KeyLength, h.NUMRECS,
                      KeyPagesMaskOf(head_.scrambling)) != 0) {
      // The records still come out, in record order, and the damage is named after them.
      const std::string why = LastError().code == kRecordNotAvailable && !LastError().detail.empty()
                                  ? LastError().detail
                                  : std::string("its header page cannot be read");
      if (auto fail = RecordOrder()) return fail;
      if (!out_.ok()) return std::nullopt;
      return Fail("damaged key file " + keyName_ + ": " + why + "; the records were written in record order");
    }
    return KeyOrder();
  }

  std::optional<Failure> RecordOrder() {
    const std::int64_t numrecs = head_.cfh.NUMRECS;
    const std::size_t per = std::max<std::size_t>(1, kReadBlock / recLen_);
    BinFile& f = data_;  // its buffer holds a block of whole records (RECLEN is at most 32767)
    for (std::int64_t first = 1; first <= numrecs; first += static_cast<std::int64_t>(per)) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(per), numrecs - first + 1));
      const int rc = f.Read(RecordPosition(head_.cfh, first), count * recLen_);
      const std::size_t got = rc == 0 ? f.BytesRead() / recLen_ : 0;
      for (std::size_t i = 0; i < std::min(got, count); ++i) {
        if (auto fail = Row(first + static_cast<std::int64_t>(i), f.buffer() + i * recLen_)) return fail;
      }
      if (got < count)
        return Fail("damaged file: record " + std::to_string(first + static_cast<std::int64_t>(got)) +
                    " lies past the end of the file");
      if (!out_.ok()) return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<Failure> KeyOrder() {
    if (o_.progress) o_.progress->total = pos_.entries;
    GoTop(pos_, key_);
    std::int64_t walked = 0;
    for (;; ++walked) {
      NxtRec(pos_, key_);
      if (pos_.at != ScanAt::OnRecord) break;
      const std::int64_t r = pos_.current;
      if (r < 1 || r > head_.cfh.NUMRECS)
        return Fail("damaged key file " + keyName_ + ": page " + std::to_string(pos_.page.number) + " entry " +
                    std::to_string(pos_.entry) + " names record " + std::to_string(r) +
                    ", which the data file does not hold");
      const int rc = data_.Read(RecordPosition(head_.cfh, r), recLen_);
      if (rc != 0 || data_.BytesRead() < recLen_)
        return Fail("damaged file: record " + std::to_string(r) + " lies past the end of the file");
      if (auto fail = Row(r, data_.buffer())) return fail;
      if (!out_.ok()) return std::nullopt;
    }
    if (pos_.fault == KeyFault::PageOutsideFile)
      return Fail("damaged key file " + keyName_ + ": page " + std::to_string(pos_.faultPage) +
                  " lies outside the file");
    if (pos_.fault == KeyFault::Cycle)
      return Fail("damaged key file " + keyName_ + ": its pages link back to page " +
                  std::to_string(pos_.faultPage));
    if (walked < pos_.entries)
      return Fail("damaged key file " + keyName_ + ": its walk ended after " + std::to_string(walked) + " of the " +
                  std::to_string(pos_.entries) + " entries its header counts");
    return std::nullopt;
  }

  std::optional<Failure> Row(std::int64_t n, const unsigned char* rec) {
    if (ExportProgress* p = o_.progress) {
      while (p->hold.load(std::memory_order_relaxed) && !p->cancel.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (p->cancel.load(std::memory_order_relaxed)) return Fail(kExportCancelled);
      p->read.fetch_add(1, std::memory_order_relaxed);
    }
    const bool deleted = (rec[0] & kStatusDeleted) != 0;
    if (deleted && !o_.all) return std::nullopt;
    // The memo first: a memo that cannot be read stops before its row.
    std::string_view memo;
    if (hasMemo_ && !deleted) {
      const std::int32_t p = GetI32(rec + 1);
      if (p != 0) {
        std::int64_t bad = 0;
        std::int64_t cut = 0;
        const int rc = ReadMemoText(memo_, p, memoText_, bad, kMemoBlocksMax, &cut);
        if (rc == 0 && cut != 0)
          return Fail("damaged memo file: block " + std::to_string(cut) + " of the memo of record " +
                      std::to_string(n) + " is cut short by the end of the file");
        if (rc != 0) {
          if (memoText_.size() >= kMemoBlocksMax * kMemoTextSize)
            return Fail("the memo of record " + std::to_string(n) + " is longer than 1 MB");
          return Fail("damaged memo file: block " + std::to_string(bad) + " of the memo of record " +
                      std::to_string(n) + " could not be read");
        }
        memo = ClipBytes(memoText_, true);
      }
    }
    const char* data = reinterpret_cast<const char*>(rec) + kRecordHeadSize;
    rows_.BeginRow(hasMemo_ ? kTextByteMax * memo.size() + 2 : 0);
    rows_.Integer(n);
    if (o_.all) rows_.Integer(deleted ? 1 : 0);
    for (const Column& c : columns_) {
      const std::string_view bytes(data + c.offset, c.length);
      switch (c.cls) {
        case ValueClass::Integer:
          if (c.clock != Clock::None)
            Clocked(c.clock, IntegerOf(c, bytes));
          else
            rows_.Integer(IntegerOf(c, bytes));
          break;
        case ValueClass::Real: rows_.Real(RealOf(c, bytes)); break;
        case ValueClass::Decimal: rows_.Decimal(bytes, c.sig, c.dec); break;
        default: rows_.Text(ClipBytes(bytes, true)); break;  // trailing NUL bytes pad as blanks do
      }
    }
    if (hasMemo_) rows_.Text(memo);
    rows_.EndRow();
    if (o_.progress) o_.progress->written.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  }

  enum class Clock { None, Date, Time };

  static bool NameMatches(const std::string& fieldName, const std::vector<std::string>& names) {
    const std::string full = Upper(Clip(fieldName));
    const std::size_t colon = full.find(':');
    const std::string bare = colon == std::string::npos ? full : full.substr(colon + 1);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      const std::string u = Upper(n);
      return u == full || u == bare;
    });
  }

  // Whether a LONG field is written as a date or a time: named on the command
  // line, or marked by its picture in the file.
  Clock ClockOf(std::size_t i) const {
    const FieldDescriptor& d = head_.fields[i];
    if (NameMatches(d.FldName, o_.dateFields)) return Clock::Date;
    if (NameMatches(d.FldName, o_.timeFields)) return Clock::Time;
    std::string pic = Upper(FieldPicture(head_, i));
    pic.erase(0, pic.find_first_not_of(' '));
    if (pic.rfind("@D", 0) == 0) return Clock::Date;
    if (pic.rfind("@T", 0) == 0) return Clock::Time;
    return Clock::None;
  }

  // 0 is no date or time (empty); a value outside the run time's range stays a number.
  void Clocked(Clock clock, long long v) {
    char text[16];
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    if (v == 0) {
      rows_.Text({});
    } else if (clock == Clock::Date && v >= 4 && v <= 109211 && DateParts(static_cast<long>(v), year, month, day)) {
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
      rows_.Text(text);
    } else if (clock == Clock::Time && v >= 1 && v <= 8640000 &&
               TimeParts(static_cast<long>(v), hour, minute, second, hundredths)) {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hour, minute, second, hundredths);
      rows_.Text(text);
    } else {
      rows_.Integer(v);
    }
  }

  struct Column;
  // A field that holds its type's whole size is read straight from the
  // record; a shorter one (a damaged descriptor) as the decoders read it.
  static long long IntegerOf(const Column& c, std::string_view bytes) {
    const unsigned char* b = Bytes(bytes);
    switch (c.type) {
      case kTypeByte: return c.length >= 1 ? b[0] : DecodeByte(bytes);
      case kTypeShort: return c.length >= 2 ? GetI16(b) : DecodeShort(bytes);
      default: return c.length >= 4 ? GetI32(b) : DecodeLong(bytes);
    }
  }
  static double RealOf(const Column& c, std::string_view bytes) {
    if (c.length < 8) return DecodeReal(bytes);
    const unsigned char* b = Bytes(bytes);
    const std::uint64_t bits = GetU32(b) | (std::uint64_t{GetU32(b + 4)} << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  const Options& o_;
  Out& out_;
  RowWriter rows_;
  BinFile data_{kReadBlock + 64 * 1024};
  BinFile memo_{4096};
  BinFile key_{kKeyPageSize};
  Head head_;
  ScanPosition pos_;
  bool hasMemo_ = false;
  struct Column {
    ValueClass cls;
    std::uint8_t type;
    std::size_t offset, length;
    int sig, dec;
    Clock clock = Clock::None;
  };
  std::vector<Column> columns_;
  std::vector<ArrayShape> shapes_;  // the fields' shapes, which the column names point into
  std::size_t valueBound_ = 0;
  std::size_t recLen_ = 0;
  std::string keyName_;
  std::string memoText_;
};

}  // namespace

std::optional<Failure> ExportFile(const Options& o, Out& out) {
  Dump dump(o, out);
  return dump.Run();
}

}  // namespace vsk
