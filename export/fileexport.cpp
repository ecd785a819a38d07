#include "export/fileexport.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "export/pgwriter.h"
#include "export/rowtape.h"
#include "export/rowwriter.h"
#include "export/sqlitewriter.h"
#include "format/bytes.h"
#include "format/columnnames.h"
#include "format/fieldcodec.h"
#include "format/header.h"
#include "format/keycase.h"
#include "format/keyfile.h"
#include "format/keyorder.h"
#include "format/listing.h"
#include "format/memo.h"
#include "format/packeddecimal.h"
#include "format/paths.h"
#include "format/pieces.h"
#include "format/record.h"
#include "format/recordsource.h"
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
// Key order reads the records of this many bytes of entries at a time.
constexpr std::size_t kKeyBatchBytes = 16 << 20;
// Record order on several threads hands each thread ranges of about this many bytes.
constexpr std::size_t kRangeBytes = 256 << 10;
// A table's rows are made on this many threads while one inserts them: three
// keep ahead of SQLite's inserts, fewer now and then fall behind; more only
// contend with it for the memory and the cores (and a folder's tables are
// made side by side).
constexpr int kTableJobs = 3;

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const BinFile& f, const std::string& path) { return f.error().ReasonWithout(path); }

// Writers whose rows can be made on several threads into memory, then
// handed on in order (a table's rows as tapes, replayed into it).
template <class W>
constexpr bool kInPieces = std::is_same_v<W, RowWriter> || std::is_same_v<W, CopyRowWriter> || std::is_same_v<W, RowTape>;

// Counts rows up to the one wanted (from 1) and keeps its record number.
struct RowFinder {
  std::int64_t wanted, seen = 0, record = 0;
  bool ok() const { return seen < wanted; }
  void AtRecord(std::int64_t n) {
    if (seen + 1 == wanted) record = n;
  }
  void BeginRow(std::size_t) {}
  void EndRow() { ++seen; }
  void Null() {}
  void Integer(long long) {}
  void Real(double) {}
  void Decimal(std::string_view, int, int) {}
  void Text(std::string_view) {}
};

class Dump {
 public:
  // out: where CSV, JSON lines, the header, the structure and the COPY rows
  // go; none for a table of SQLite (and for what only describes or keeps a table).
  Dump(const Options& o, Out* out) : o_(o), out_(out) {}

  std::optional<Failure> Run() {
    if (auto f = Open()) return f;
    switch (o_.mode) {
      case Mode::Header: return Header();
      case Mode::Structure: return Structure();
      default:
        // A layout nobody here knows: never written out as data.
        if (RecordsCompressed(head_.cfh)) return Fail(kCompressedReason);
        return Records();
    }
  }

  // The data file and its head.
  std::optional<Failure> Open() {
    // The file's first bytes decide, not its name: a copy named copy.bak reads as well.
    // Blocks no larger than the file: a small file costs a small buffer.
    struct stat st {};
    const std::int64_t size = ::stat(o_.file.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    const std::size_t block = static_cast<std::size_t>(std::clamp<std::int64_t>(size, 4096, kReadBlock));
    BinFile data(block);
    if (data.Open(o_.file, Access::ReadOnlyDenyNone) != 0) return Fail("cannot open: " + SystemReason(data, o_.file));
    if (ReadHead(data, head_) != 0) return Fail("cannot read: " + SystemReason(data, o_.file));
    if (!IsClarion(head_.cfh)) return Fail("not a Clarion data file");
    if (std::string why = CheckHead(head_); !why.empty())
      return Fail(Utf8(head_.scrambling.keyFound ? "damaged file: " + why : why));  // names fields as the file holds them
    // The records through a source of their own, over the mask the head found.
    reader_ = std::make_unique<Reader>(head_, block);
    if (reader_->data.Open(o_.file, data.mask()) != 0)
      return Fail("cannot open: " + SystemReason(reader_->data.data(), o_.file));
    return std::nullopt;
  }

 private:
  static std::optional<Failure> Fail(std::string reason) { return Failure{1, std::move(reason)}; }

  std::optional<Failure> Header() {
    const CFH& h = head_.cfh;
    auto line = [&](const char* label, const std::string& value) {
      out_->Append(std::string(label) + ": " + value + "\n");
    };
    auto trimmed = [](const std::string& s) {
      const std::string c = Clip(s);
      const std::size_t first = c.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : c.substr(first);
    };
    line("File Name", FileNameText(ShortName(o_.file)));
    line("File Size", std::to_string(head_.FILSIZE));
    line("Record Length", std::to_string(h.RECLEN));
    line("Active Records", std::to_string(std::int64_t{h.NUMRECS} - h.NUMDELS));
    line("Deleted Records", std::to_string(h.NUMDELS));
    line("Change Time", trimmed(FormatPicture(h.CHGTIME, "t3")));
    line("Date", trimmed(FormatPicture(h.CHGDATE, "d1")));
    line("Protection", ProtectionText(head_.scrambling.protection));
    line("Attributes", AttributeText(h.ATTRIBUTES));
    return std::nullopt;
  }

  std::optional<Failure> Structure() {
    for (const std::string& l : BuildListing(head_)) {
      out_->Append(BytesToUtf8(Clip(l), o_.codePage) + "\n");
    }
    return std::nullopt;
  }

  std::optional<Failure> Records() {
    if (auto f = Prepare(o_.notes)) return f;
    if (o_.bom) out_->Append("\xEF\xBB\xBF");
    RowWriter rows(*out_, o_);
    rows.SetColumns(Names(), valueBound_);
    jobs_ = Jobs();
    if (order_ == 0 && jobs_ > 1) {
      if (auto fail = ParallelRecordOrder(rows, jobs_)) return WithDamage(fail);
      if (!out_->ok()) return std::nullopt;
      return WithDamage(keyDamage_.empty() ? std::nullopt : Fail(keyDamage_));
    }
    return WithDamage(Rows(rows));
  }

 public:
  // The table the file makes, without making it.
  std::optional<Failure> Describe(TableShape& shape, std::vector<std::string>* notes) {
    if (auto f = Open()) return f;
    if (auto f = Prepare(notes)) return f;
    WithRecordColumn();
    shape.stem = Stem();
    shape.columns.clear();
    shape.recordColumn = -1;
    for (const SqliteTable::Column& c : TableColumns()) {
      if (c.primaryKey) shape.recordColumn = static_cast<int>(shape.columns.size());
      shape.columns.push_back({c.name, SqlTypeName(c.type)});
    }
    shape.fingerprint = Fingerprint(shape.columns);
    return std::nullopt;
  }

  // The records in record order, each offered, the rows wanted given to keeper.
  std::optional<Failure> Keep(const std::string& fingerprint, const RecordOffer& offer, RowKeeper& keeper) {
    TableShape shape;
    if (auto f = Describe(shape, nullptr)) return f;
    if (shape.fingerprint != fingerprint) return Fail("the file's layout changed while it was being read");
    order_ = 0;
    offer_ = &offer;
    return WithDamage(Rows(keeper));
  }

  // The records as a table of db, named after the file.
  std::optional<Failure> ToSqlite(SqliteOutput& db, std::vector<std::string>& notes, const TableHooks* hooks) {
    if (auto f = Open()) return f;
    if (RecordsCompressed(head_.cfh)) return Fail(kCompressedReason);
    if (auto f = Prepare(&notes)) return f;
    WithRecordColumn();
    if (hooks != nullptr && hooks->offer) offer_ = &hooks->offer;
    // A cancel also interrupts SQLite's own work (an index over many rows).
    db.StopOn(o_.progress ? &o_.progress->cancel : nullptr);
    auto failed = [&db](const std::string& why) { return db.Cancelled() ? Failure{1, kExportCancelled} : Failure{3, why}; };
    SqliteTable table(db, o_.codePage);
    RowTape rows(table, o_.codePage);
    const std::string stem = Stem();
    const std::string name = db.FreeName(stem);
    if (stem != FileStem())
      notes.push_back("SQLite keeps the names that begin sqlite_ for itself: the table is named " + name);
    else if (Lower(name) != Lower(stem))
      notes.push_back("a table " + stem + " is there already: the table is named " + name);
    const std::vector<SqliteTable::Column> columns = TableColumns();
    std::vector<std::string> names;
    for (const SqliteTable::Column& c : columns) names.push_back(c.name);
    if (std::string why = table.Begin(name, columns); !why.empty()) return failed(why);
    // The rows made on other threads while this one inserts them; records
    // offered to a table kept up to date go one after another.
    jobs_ = offer_ != nullptr ? 1 : std::min(Jobs(), kTableJobs);
    std::optional<Failure> damage = TableRows(rows);
    if (!table.ok()) return failed(table.reason());
    // A cancel rolls the table back (the table's end) without its indexes.
    if (damage && damage->reason == kExportCancelled) return damage;
    for (const KeyIndex& key : KeyIndexes()) {
      // Text columns compare without regard to case where the key file shows that the key does.
      std::vector<std::pair<std::string, std::string>> on;
      for (std::size_t i : key.columns)
        on.push_back({names[i], key.ignoresCase && columns[i].type == SqlType::Text ? "NOCASE" : ""});
      const std::string index = db.FreeName(name + "_" + key.name);
      std::string note;
      if (std::string why = table.AddIndex(index, on, key.unique, note); !why.empty()) return failed(why);
      if (!note.empty()) notes.push_back(note);
    }
    if (hooks != nullptr && hooks->beforeCommit) {
      // A table read only in part is not kept: the next run would take the
      // records it lacks for deleted ones.
      if (damage) return damage;
      if (std::string why = hooks->beforeCommit(name); !why.empty()) return failed(why);
    }
    if (std::string why = table.Commit(); !why.empty()) return failed(why);
    return damage;
  }

  // The records as a table of a PostgreSQL database (or a script), named
  // after the file, its rows through COPY's stream, the output of this dump.
  std::optional<Failure> ToPostgres(PgOutput& db, PgTable& table, std::vector<std::string>& notes,
                                    const TableHooks* hooks) {
    if (auto f = Open()) return f;
    if (auto f = Prepare(&notes)) return f;
    WithRecordColumn();
    db.StopOn(o_.progress ? &o_.progress->cancel : nullptr);
    auto failed = [&](const std::string& why) {
      return db.Cancelled() ? Failure{1, kExportCancelled} : Failure{3, why};
    };
    using T = PgColumn::Type;
    std::vector<PgColumn> columns = PgColumns();
    if (std::string why = table.Begin(Stem(), columns, notes); !why.empty())
      return table.refused() ? Failure{1, why} : failed(why);
    PgNotes valueNotes;
    CopyRowWriter rows(*out_, o_.codePage, columns, valueBound_, valueNotes, !db.script());
    rows.Start();
    jobs_ = Jobs();
    // Records offered one after another, in record order.
    if (hooks != nullptr && hooks->offer) {
      offer_ = &hooks->offer;
      jobs_ = 1;
    }
    std::optional<Failure> damage = TableRows(rows);
    for (std::string& n : valueNotes.Take()) notes.push_back(std::move(n));
    rows.Finish();
    const bool flushed = out_->Flush();
    if (damage && damage->reason == kExportCancelled) return damage;
    if (!flushed) {
      // Ending the copy reads what the server said before it went (why the connection ended).
      const std::string why = table.EndRows();
      return failed(!why.empty() ? why : out_->reason());
    }
    if (std::string why = table.EndRows(); !why.empty()) return failed(WithCopyRecord(why));
    if (std::string why = table.AddPrimaryKey(); !why.empty()) return failed(why);
    for (const KeyIndex& key : KeyIndexes()) {
      // Text columns compare lower-cased where the key file shows that the key ignores case.
      std::vector<std::pair<std::string, bool>> on;
      for (std::size_t i : key.columns) on.push_back({columns[i].name, key.ignoresCase && columns[i].type == T::Text});
      std::string note;
      if (std::string why = table.AddIndex(key.name, on, key.unique, note); !why.empty()) return failed(why);
      if (!note.empty()) notes.push_back(note);
    }
    if (hooks != nullptr && hooks->beforeCommit) {
      if (damage) return damage;  // a table read in part is not kept
      if (std::string why = hooks->beforeCommit(table.name()); !why.empty()) return failed(why);
    }
    if (std::string why = table.Commit(); !why.empty()) return failed(why);
    return damage;
  }

  // The records in record order, each offered, the rows wanted written to
  // the copy that table has begun.
  std::optional<Failure> KeepCopy(const std::string& fingerprint, const RecordOffer& offer, PgTable& table,
                                  std::vector<std::string>& notes) {
    TableShape shape;
    if (auto f = Describe(shape, nullptr)) return f;
    if (shape.fingerprint != fingerprint) return Fail("the file's layout changed while it was being read");
    order_ = 0;
    offer_ = &offer;
    PgNotes valueNotes;
    CopyRowWriter rows(*out_, o_.codePage, PgColumns(), valueBound_, valueNotes, true);
    rows.Start();
    std::optional<Failure> damage = WithDamage(Rows(rows));
    rows.Finish();
    for (std::string& n : valueNotes.Take()) notes.push_back(std::move(n));
    if (!out_->Flush()) {
      const std::string why = table.EndRows();
      return Failure{3, !why.empty() ? why : out_->reason()};
    }
    return damage;
  }

 private:
  // The table's columns in PostgreSQL: typed by the field's class, the
  // record number the primary key.
  std::vector<PgColumn> PgColumns() const {
    std::vector<PgColumn> columns;
    const std::vector<std::string> names = TableNames();
    using T = PgColumn::Type;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Slot& s = slots_[i];
      PgColumn col{names[i], T::Text, 0, 0, s.kind == Slot::Record};
      if (s.kind == Slot::Record) col.type = T::Integer;
      if (s.kind == Slot::Deleted) col.type = T::Boolean;
      if (s.kind == Slot::Field) {
        const Column& c = columns_[s.column];
        if (c.clock != Clock::None) {
          col.type = c.clock == Clock::Date ? T::Date : T::Time;
        } else if (c.cls == ValueClass::Integer) {
          col.type = c.type == kTypeLong ? T::Integer : T::Smallint;
        } else if (c.cls == ValueClass::Real) {
          col.type = T::Double;
        } else if (c.cls == ValueClass::Decimal) {
          col.type = T::Numeric;
          col.precision = c.sig + c.dec;
          col.scale = c.dec;
        }
      }
      columns.push_back(col);
    }
    return columns;
  }

  // An index a key gets: over the slots that hold its components' columns.
  struct KeyIndex {
    std::string name;  // the key's name without prefix (UTF-8), or KEYn
    std::vector<std::size_t> columns;
    bool ignoresCase = false;  // as the key file shows
    bool unique = false;
  };
  // The indexes of the keys; a key one of whose fields is left out (--fields) gets none.
  std::vector<KeyIndex> KeyIndexes() {
    std::vector<KeyIndex> out;
    for (std::size_t k = 0; k < head_.keys.size(); ++k) {
      const KeyDescriptor& key = head_.keys[k];
      KeyIndex x;
      bool whole = !key.components.empty();
      for (const KeyComponent& comp : key.components) {
        const std::vector<std::size_t> keyColumns = KeyColumns(comp.CompField);
        whole = whole && !keyColumns.empty();
        x.columns.insert(x.columns.end(), keyColumns.begin(), keyColumns.end());
      }
      if (!whole) continue;
      x.name = Utf8(BareFieldName(Clip(key.KeyName)));
      if (x.name.empty()) x.name = "KEY" + std::to_string(k + 1);
      x.ignoresCase = KeyIgnoresCase(k);
      x.unique = (key.KeyFlags & kKeyDuplicates) == 0 && !o_.all;
      out.push_back(std::move(x));
    }
    return out;
  }

  // A server's message on a row of the copy ("COPY CUST, line 3") with the
  // record that row holds, found by walking the rows again up to it.
  std::string WithCopyRecord(const std::string& why) {
    const std::size_t at = why.find(", line ");
    if (at == std::string::npos) return why;
    std::int64_t line = 0;
    for (std::size_t i = at + 7; i < why.size() && why[i] >= '0' && why[i] <= '9' && line < (1LL << 40); ++i)
      line = line * 10 + (why[i] - '0');
    if (line < 1) return why;
    RowFinder finder{line};
    Rows(finder);
    return finder.record == 0 ? why : why + " (record " + std::to_string(finder.record) + ")";
  }

  // A table's rows are found by their record number, chosen columns or not.
  void WithRecordColumn() {
    if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.kind == Slot::Record; }))
      slots_.insert(slots_.begin(), Slot{Slot::Record, 0, "Record"});
  }

  // The file's name without its extension, as the file system names it.
  std::string FileStem() const {
    const std::string stem = FileNameText(NameStem(o_.file));
    return stem.empty() ? "T" : stem;
  }
  // The table's name: the file's stem; SQLite keeps every name that begins
  // "sqlite_" for itself, so such a stem gets a "_" before it.
  std::string Stem() const {
    const std::string stem = FileStem();
    return Lower(stem).rfind("sqlite_", 0) == 0 ? "_" + stem : stem;
  }

  // The table's columns: one per slot, typed by the field's class.
  std::vector<SqliteTable::Column> TableColumns() const {
    std::vector<SqliteTable::Column> columns;
    const std::vector<std::string> names = TableNames();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Slot& s = slots_[i];
      SqlType t = SqlType::Text;
      if (s.kind == Slot::Record || s.kind == Slot::Deleted) t = SqlType::Integer;
      if (s.kind == Slot::Field) {
        const Column& c = columns_[s.column];
        t = c.clock != Clock::None           ? SqlType::Text  // a date or time as text
            : c.cls == ValueClass::Integer ? SqlType::Integer
            : c.cls == ValueClass::Real  ? SqlType::Real
            : c.cls == ValueClass::Decimal ? DecimalSqlType(c.sig, c.dec)
                                           : SqlType::Text;
      }
      columns.push_back({names[i], t, s.kind == Slot::Record});
    }
    return columns;
  }

  // Everything that shapes the rows, as one line of text: the record length,
  // each column's name and type and where its bytes lie and how they are
  // read, the keys, the memo, the code page and the row options.
  std::string Fingerprint(const std::vector<std::pair<std::string, std::string>>& columns) const {
    std::string f = "reclen " + std::to_string(recLen_) + "; codepage " + CodePageName(o_.codePage) +
                    (o_.all ? "; all" : "") + (memoWanted_ ? "; memo " + Utf8(Clip(head_.cfh.MEMNAME)) : "");
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      f += "; " + columns[i].first + " " + columns[i].second;
      if (slots_[i].kind != Slot::Field) continue;
      const Column& c = columns_[slots_[i].column];
      f += " type " + std::to_string(c.type) + " at " + std::to_string(c.offset) + "+" + std::to_string(c.length) +
           " digits " + std::to_string(c.sig) + "." + std::to_string(c.dec) +
           (c.clock == Clock::Date ? " date" : c.clock == Clock::Time ? " time" : "");
    }
    for (const KeyDescriptor& k : head_.keys) {
      f += "; key " + Utf8(Clip(k.KeyName)) + " flags " + std::to_string(k.KeyFlags) + " on";
      for (const KeyComponent& c : k.components) f += " " + std::to_string(c.CompField);
    }
    return f;
  }

 public:

 private:
  // Key k (from 0), as its key file shows it; false without a key file.
  bool KeyIgnoresCase(std::size_t k) {
    const std::string found = LocateFile(KeyFilePath(o_.file, static_cast<int>(k) + 1));
    BinFile keyFile(kKeyPageSize);
    if (found.empty() || keyFile.Open(found, Access::ReadOnlyDenyNone) != 0) return false;
    return KeyCaseOf(head_, head_.keys[k], reader_->data.data(), keyFile, KeyPagesMaskOf(head_.scrambling)) ==
           KeyCase::Ignored;
  }

  int Jobs() const {
    if (o_.limit >= 0) return 1;
    int n = o_.jobs > 0 ? o_.jobs : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 256);
  }

  std::string Utf8(const std::string& bytes) const { return BytesToUtf8(bytes, o_.codePage); }
  static std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

  // The memo file, the columns and the chosen order of them; notes (may be
  // null) get what the user should know of the columns that is no failure.
  std::optional<Failure> Prepare(std::vector<std::string>* notes) {
    const CFH& h = head_.cfh;
    hasMemo_ = HasMemo(h) && !o_.noMemo;
    if (hasMemo_) {
      const std::string derived = MemoFilePath(o_.file);
      memoPath_ = LocateFile(derived);
      if (memoPath_.empty())
        return Fail("missing memo file " + FileNameText(ShortName(derived)) +
                    " (--no-memo exports without the memo column)");
      if (reader_->memo.Open(memoPath_, MemoMaskOf(head_.scrambling)) != 0)
        return Fail("cannot open memo file " + FileNameText(ShortName(memoPath_)) + ": " +
                    SystemReason(reader_->memo.file(), memoPath_) +
                    " (--no-memo exports without the memo column)");
    }
    for (const auto* named : {&o_.dateFields, &o_.timeFields})
      for (const std::string& want : *named)
        if (std::none_of(head_.fields.begin(), head_.fields.end(),
                         [&](const FieldDescriptor& d) { return NameMatches(d.FldName, {want}); }))
          return Failure{2, "no field " + want + " in the file (" +
                                (named == &o_.dateFields ? "--date-field" : "--time-field") + ")"};
    recLen_ = static_cast<std::size_t>(h.RECLEN);
    // A dimensioned field takes one column per element; a group none (its
    // members are columns of their own). The shapes first, to count the columns.
    const std::size_t firstShape = shapes_.size();
    shapes_.reserve(firstShape + head_.fields.size());  // the slots point into it
    std::size_t fieldColumns = 0;
    for (std::size_t i = 0; i < head_.fields.size(); ++i) {
      if (head_.fields[i].FldType == kTypeGroup) continue;
      shapes_.push_back(FieldShape(head_, i));
      fieldColumns += shapes_.back().empty() ? 1 : ElementCount(shapes_.back());
    }
    std::vector<Slot> every;
    every.reserve(fieldColumns + 3);
    columns_.reserve(fieldColumns);
    every.push_back({Slot::Record, 0, "Record"});
    if (o_.all) every.push_back({Slot::Deleted, 0, "Deleted"});
    const std::size_t room = recLen_ - kRecordHeadSize;
    std::size_t nextShape = firstShape;
    for (std::size_t i = 0; i < head_.fields.size(); ++i) {
      const FieldDescriptor& d = head_.fields[i];
      fieldColumn_.push_back(-1);
      if (d.FldType == kTypeGroup) continue;
      const ArrayShape& fieldShape = shapes_[nextShape++];
      const ArrayShape* shape = fieldShape.empty() ? nullptr : &fieldShape;
      const std::size_t elements = shape ? ElementCount(*shape) : 1;
      fieldColumn_.back() = static_cast<int>(columns_.size());
      const std::string name = Clip(d.FldName);
      const ValueClass cls = ClassOf(d.FldType);
      // Digits past a DECIMAL's bytes are read from the blanks after them.
      if (notes && cls == ValueClass::Decimal && PackedDecimalSize(d.FldDecSig, d.FldDecDec) > d.FldLength)
        notes->push_back("field " + Utf8(name) + ": its " + std::to_string(d.FldDecSig + d.FldDecDec) +
                         " digits need " + Bytes(PackedDecimalSize(d.FldDecSig, d.FldDecDec)) +
                         ", the field holds " + std::to_string(d.FldLength) +
                         "; the rest are read from the blanks after it");
      const Clock clock = o_.datesIso && d.FldType == kTypeLong ? ClockOf(i) : Clock::None;
      for (std::size_t e = 0; e < elements; ++e) {
        Column c{cls, d.FldType, d.FldOffset + (shape ? ElementOffset(*shape, e) : 0), d.FldLength,
                 d.FldDecSig, d.FldDecDec, clock, i};
        // Every field and element lies inside the record (CheckHead), so these bounds hold.
        c.offset = std::min<std::size_t>(c.offset, room);
        c.length = std::min<std::size_t>(c.length, room - c.offset);
        every.push_back({Slot::Field, columns_.size(), name, shape, e});
        columns_.push_back(c);
      }
    }
    if (hasMemo_) every.push_back({Slot::Memo, 0, Clip(h.MEMNAME)});
    if (o_.fields.empty()) {
      slots_ = std::move(every);
    } else {
      // A name picks a column, or all the elements of a dimensioned field; an
      // element's name ("NUM_Q[3]") picks that element, then a column of its own.
      for (const std::string& want : o_.fields) {
        auto same = [&](const std::string& bytes) { return Lower(Utf8(bytes)) == Lower(want); };
        const std::size_t before = slots_.size();
        for (int bare = 0; bare < 2 && slots_.size() == before; ++bare) {
          auto nameOf = [&](const Slot& s) { return bare ? BareFieldName(s.name) : s.name; };
          for (const Slot& s : every)
            if ((!bare || s.kind == Slot::Field) && same(nameOf(s))) slots_.push_back(s);
          if (slots_.size() > before) break;
          for (const Slot& s : every) {
            if (s.shape == nullptr || !same(ElementName(nameOf(s), *s.shape, s.element))) continue;
            Slot one = s;
            one.name = ElementName(s.name, *s.shape, s.element);
            one.shape = nullptr;
            one.element = 0;
            slots_.push_back(one);
          }
        }
        if (slots_.size() == before) return Failure{2, "no column " + want + " in the file"};
      }
    }
    memoWanted_ = false;
    valueBound_ = 0;
    for (const Slot& s : slots_) {
      if (s.kind == Slot::Memo) memoWanted_ = true;
      if (s.kind != Slot::Field) {
        valueBound_ += 24;
        continue;
      }
      const Column& c = columns_[s.column];
      valueBound_ += c.cls == ValueClass::Integer   ? 24
                     : c.cls == ValueClass::Real    ? kNumberMax
                     : c.cls == ValueClass::Decimal ? kDecimalTextMax
                                                    : kTextByteMax * c.length + 2;
    }
    order_ = o_.key;
    if (o_.records) {
      order_ = -1;  // the records listed, read as a key's batches are
      return std::nullopt;
    }
    if (o_.key == 0) return std::nullopt;
    walk_ = std::make_unique<KeyOrderWalk>(head_);
    std::string why;
    switch (walk_->Open(o_.file, o_.key, why)) {
      case KeyOrderWalk::Start::Ready: break;
      case KeyOrderWalk::Start::Damaged:
        // The records still come out, in record order, and the damage is named after them.
        keyDamage_ = why + "; the records were written in record order";
        order_ = 0;
        break;
      default: return Fail(why);
    }
    return std::nullopt;
  }

  // Column names as the file holds them (CSV, JSON lines).
  std::vector<RowWriter::ColumnName> Names() const {
    std::vector<RowWriter::ColumnName> names;
    names.reserve(slots_.size());
    for (const Slot& s : slots_) names.push_back({s.name, s.shape, s.element});
    return names;
  }

  // Column names for a table: UTF-8, the fields' names without prefix (an
  // element's as "NUM_Q[3]"), unique without regard to case. Record, Deleted
  // and the memo keep their names; a field that meets one gets a suffix.
  std::vector<std::string> TableNames() const {
    std::vector<std::string> names;
    std::vector<int> rank;
    for (const Slot& s : slots_) {
      const std::string bare = BareFieldName(s.name);
      names.push_back(Utf8(s.kind != Slot::Field ? s.name : s.shape ? ElementName(bare, *s.shape, s.element) : bare));
      rank.push_back(s.kind == Slot::Field ? 1 : 0);
    }
    ClaimColumnNames(names, rank);
    return names;
  }

  // The slots that hold the columns of field f (from 1): the field itself, or
  // a group's members.
  std::vector<std::size_t> KeyColumns(int f) const {
    std::vector<std::size_t> out;
    if (f < 1 || static_cast<std::size_t>(f) > head_.fields.size()) return out;
    const FieldDescriptor& d = head_.fields[static_cast<std::size_t>(f) - 1];
    auto slotOf = [&](std::size_t field) -> std::optional<std::size_t> {
      const int c = fieldColumn_[field];
      for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].kind == Slot::Field && static_cast<int>(slots_[i].column) == c) return i;
      return std::nullopt;
    };
    if (d.FldType != kTypeGroup) {
      if (auto s = slotOf(static_cast<std::size_t>(f) - 1)) out.push_back(*s);
      return out;
    }
    for (std::size_t i = 0; i < head_.fields.size(); ++i) {
      const FieldDescriptor& m = head_.fields[i];
      if (m.FldType == kTypeGroup || i == static_cast<std::size_t>(f) - 1) continue;
      if (m.FldOffset >= d.FldOffset && m.FldOffset + m.FldLength <= d.FldOffset + d.FldLength)
        if (auto s = slotOf(i)) out.push_back(*s);
    }
    return out;
  }

  // The files one thread reads records and memos through.
  struct Reader {
    Reader(const Head& head, std::size_t block) : data(head, block) {}
    RecordSource data;
    MemoSource memo;
  };

  // The rows in record order or in the key's order.
  template <class Sink>
  std::optional<Failure> Rows(Sink& sink) {
    left_ = o_.limit;
    if (order_ != 0) return KeyOrder(sink);
    if (auto fail = RecordRange(sink, *reader_, 1, head_.cfh.NUMRECS, left_, true)) return fail;
    if (!sink.ok() || keyDamage_.empty()) return std::nullopt;
    return Fail(keyDamage_);
  }

  // Records first to last (from 1) through reader r, counting rows off left
  // (unless it is -1) and, when counted, on the progress count.
  template <class Sink>
  std::optional<Failure> RecordRange(Sink& sink, Reader& r, std::int64_t first, std::int64_t last,
                                     std::int64_t& left, bool counted) {
    std::optional<Failure> fail;
    std::int64_t done = 0;
    const std::int64_t per = static_cast<std::int64_t>(std::max<std::size_t>(1, kReadBlock / recLen_));
    const std::int64_t past = r.data.Range(first, last, [&](std::int64_t n, const unsigned char* rec) {
      if (left == 0) return false;
      if ((fail = RowAt(sink, r, n, rec, nullptr, left))) return false;
      // A failed output ends the rows at the end of a block, as a block's rows are written together.
      if (++done % per == 0) {
        if (!sink.ok()) return false;
        if (counted && o_.rowsDone) o_.rowsDone->fetch_add(per, std::memory_order_relaxed);
      }
      return true;
    });
    if (fail) return fail;
    if (past != 0) return Fail(PastEndText(past));
    if (counted && o_.rowsDone && sink.ok()) o_.rowsDone->fetch_add(done % per, std::memory_order_relaxed);
    return std::nullopt;
  }

  // A memo read ahead of its row: its text and the damage that left it empty.
  struct MemoRead {
    bool done = false;
    std::string text;
    std::string damage;
  };

  // The key's entries (or the records listed) in batches: each batch's
  // records are read in file order, then written in the key's order.
  template <class Sink>
  std::optional<Failure> KeyOrder(Sink& sink) {
    // A list of records instead of a key: the list gives the order, and no
    // record it leaves out is missing.
    const std::vector<std::int64_t>* list = order_ < 0 ? o_.records.get() : nullptr;
    std::size_t listed = 0;
    const std::size_t batchMax = std::clamp<std::size_t>(kKeyBatchBytes / recLen_, 1, 1 << 18);
    std::vector<std::int64_t> records;
    RecordBatch batch;
    std::vector<MemoRead> memos;
    // On several threads the batch's records are read by sources of their own.
    std::vector<std::unique_ptr<RecordSource>> sources;
    std::vector<RecordSource*> helpers;
    for (int j = 1; j < jobs_; ++j) {
      auto source = std::make_unique<RecordSource>(head_, kRangeBytes);
      if (source->Open(o_.file, reader_->data.data().mask()) != 0) break;  // fewer threads then
      helpers.push_back(source.get());
      sources.push_back(std::move(source));
    }
    for (;;) {
      if (list) {
        const std::size_t take = std::min(batchMax, list->size() - listed);
        records.assign(list->begin() + static_cast<std::ptrdiff_t>(listed),
                       list->begin() + static_cast<std::ptrdiff_t>(listed + take));
        listed += take;
        if (records.empty()) break;
      } else if (!walk_->Next(records, batchMax, damage_)) {
        break;
      }
      const std::size_t n = records.size();
      reader_->data.Fetch(records.data(), n, batch, helpers);
      if (!list) walk_->NoteDeleted(records, batch, damage_);
      // The memos of these records, also in file order, while they stay few.
      memos.clear();
      if (hasMemo_ && memoWanted_) {
        memos.resize(n);
        std::size_t memoBytes = 0;
        for (std::size_t k = 0; k < batch.sorted.size() && memoBytes < (16u << 20); ++k) {
          const std::size_t i = static_cast<std::size_t>(batch.sorted[k] & 0xFFFFFFFFu);
          if (!batch.held[i] || memos[i].done) continue;
          const unsigned char* rec = batch.at(i);
          if ((rec[0] & kStatusDeleted) != 0) continue;
          MemoRead& m = memos[i];
          m.done = true;
          m.text = reader_->memo.Read(records[i], RecordMemoPointer(rec), m.damage);
          memoBytes += m.text.size();
        }
      }
      // Rows i to end - 1 of the batch, in the key's order; stopped when the
      // limit or a failed output ends them early.
      auto rowsOf = [&](auto& to, Reader& r, std::size_t i, std::size_t end, std::int64_t& left,
                        bool& stopped) -> std::optional<Failure> {
        for (; i < end; ++i) {
          if (left == 0) return stopped = true, std::nullopt;
          if (!batch.held[i]) return Fail(PastEndText(records[i]));
          if (auto fail = RowAt(to, r, records[i], batch.at(i), i < memos.size() && memos[i].done ? &memos[i] : nullptr,
                                left))
            return fail;
          if (!to.ok()) return stopped = true, std::nullopt;
        }
        return std::nullopt;
      };
      // CSV and JSON lines on several threads, in pieces of the batch.
      const std::size_t perPiece = std::max<std::size_t>(1, kRangeBytes / recLen_);
      if constexpr (kInPieces<Sink>) {
        if (jobs_ > 1 && n > perPiece) {
          const std::int64_t pieces = static_cast<std::int64_t>((n + perPiece - 1) / perPiece);
          auto fail = InPieces(sink, jobs_, pieces, [&](Sink& rows, Reader& r, std::int64_t c, std::int64_t& count) {
            const std::size_t from = static_cast<std::size_t>(c) * perPiece, to = std::min(n, from + perPiece);
            std::int64_t unlimited = -1;
            bool stopped = false;  // a memory output takes every row
            count = static_cast<std::int64_t>(to - from);
            return rowsOf(rows, r, from, to, unlimited, stopped);
          });
          if (fail) return fail;
          if (!sink.ok()) return std::nullopt;
          continue;
        }
      }
      bool stopped = false;
      if (auto fail = rowsOf(sink, *reader_, 0, n, left_, stopped)) return fail;
      if (stopped) return std::nullopt;
      if (o_.rowsDone) o_.rowsDone->fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    }
    if (list) return std::nullopt;
    if (std::string end = walk_->Finish(reader_->data, damage_); !end.empty()) return Fail(end);
    return std::nullopt;
  }

  // A table's rows: in record order on jobs_ threads where they can be,
  // with the damage noted on the way and a key file that gave no order named.
  template <class Writer>
  std::optional<Failure> TableRows(Writer& rows) {
    std::optional<Failure> damage;
    if (order_ == 0 && jobs_ > 1) {
      damage = ParallelRecordOrder(rows, jobs_);
      if (!damage && !keyDamage_.empty()) damage = Fail(keyDamage_);
    } else {
      damage = Rows(rows);
    }
    return WithDamage(damage);
  }

  // Record order on several threads, in ranges of records (InPieces).
  template <class Writer>
  std::optional<Failure> ParallelRecordOrder(Writer& writer, int jobs) {
    // Ranges over the records the file holds, and the first it lacks (whose
    // range names the damage, as one thread would).
    const std::int64_t numrecs = std::min<std::int64_t>(head_.cfh.NUMRECS, RecordsHeld(head_) + 1);
    const std::int64_t per = static_cast<std::int64_t>(std::max<std::size_t>(1, kRangeBytes / recLen_));
    const std::int64_t ranges = (numrecs + per - 1) / per;
    if (ranges < 2) return Rows(writer);
    return InPieces(writer, jobs, ranges, [&](Writer& rows, Reader& r, std::int64_t c, std::int64_t& count) {
      const std::int64_t first = 1 + c * per, last = std::min(numrecs, first + per - 1);
      std::int64_t unlimited = -1;
      count = last - first + 1;
      return RecordRange(rows, r, first, last, unlimited, false);
    });
  }

  // Rows on several threads: each renders pieces (render(rows, reader, c,
  // rowCount) piece c of 0 .. pieces - 1) into memory, and the pieces are
  // written in order, so the output is the same as from one thread. The
  // first piece that fails ends the output after its rows. Each thread writes
  // through a copy of writer, and reads through files of its own.
  template <class Writer, class Render>
  std::optional<Failure> InPieces(const Writer& writer, int jobs, std::int64_t ranges, Render render) {
    struct Piece {
      Out out{kRangeBytes * 2};
      std::optional<Failure> fail;
      std::int64_t rows = 0;
    };
    struct Worker {
      Worker(const Head& head, const Writer& writer) : r(head, kRangeBytes), rows(writer) {}
      Reader r;
      Writer rows;
      std::optional<Failure> openFail;
    };
    auto makeWorker = [&]() {
      auto w = std::make_unique<Worker>(head_, writer);
      // Owned and encrypted files read through the same masks as the main thread's.
      if (w->r.data.Open(o_.file, reader_->data.data().mask()) != 0)
        w->openFail = Fail("cannot open: " + SystemReason(w->r.data.data(), o_.file));
      else if (hasMemo_ && w->r.memo.Open(memoPath_, reader_->memo.file().mask()) != 0)
        w->openFail = Fail("cannot open memo file " + FileNameText(ShortName(memoPath_)) + ": " +
                           SystemReason(w->r.memo.file(), memoPath_));
      return w;
    };
    // Piece c rendered through the worker's files and rows; memory that runs out is its failure.
    auto renderPiece = [&](Worker& w, std::int64_t c, Piece& piece) {
      piece.out.Clear();
      w.rows.SetOut(piece.out);
      piece.rows = 0;
      try {
        piece.fail = w.openFail ? w.openFail : render(w.rows, w.r, c, piece.rows);
      } catch (const std::bad_alloc&) {
        piece.fail = Fail("not enough memory");
      }
    };
    std::optional<Failure> result;
    auto deliver = [&](std::int64_t, Piece& piece) {
      const bool handed = HandOn(writer, piece.out.data());
      if (o_.rowsDone) o_.rowsDone->fetch_add(piece.rows, std::memory_order_relaxed);
      if (piece.fail) result = piece.fail;
      return !piece.fail && handed;
    };
    // As many threads as start (a small address space may hold few); with
    // none, this thread renders each piece itself.
    const int started = RunPiecesInOrder(
        jobs, ranges, [] { return std::make_unique<Piece>(); }, makeWorker, renderPiece, deliver);
    if (started == 0 && o_.notes) o_.notes->push_back(kOneThreadNote);
    return result;
  }

  // A piece made on another thread, handed on in order: a tape's rows into
  // its table, other rows to the output. False once that fails.
  template <class Writer>
  bool HandOn(const Writer& writer, std::string_view piece) {
    if constexpr (std::is_same_v<Writer, RowTape>) {
      return writer.Replay(piece);
    } else {
      out_->Put(piece);
      return out_->ok();
    }
  }

  // Damage that spoils a value but not the rest of the export (a memo, a
  // DECIMAL digit, a key entry): the export goes on, and names the damage of
  // the lowest record and how much more there was.
  void Damaged(std::int64_t record, std::string why) { damage_.Note(record, std::move(why)); }
  // The export's failure with the damage noted on the way added to it.
  std::optional<Failure> WithDamage(std::optional<Failure> fail) {
    const std::string why = damage_.Text();
    if (why.empty() || (fail && fail->reason == kExportCancelled)) return fail;
    if (!fail) return Fail(why);
    fail->reason += "; " + why;
    return fail;
  }

  // Writes record n's row (unless it is deleted and not asked for), counting
  // it off left when that is not -1.
  template <class Sink>
  std::optional<Failure> RowAt(Sink& sink, Reader& r, std::int64_t n, const unsigned char* rec,
                               const MemoRead* pre, std::int64_t& left) {
    if (ExportProgress* p = o_.progress) {
      while (p->hold.load(std::memory_order_relaxed) && !p->cancel.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (p->cancel.load(std::memory_order_relaxed)) return Fail(kExportCancelled);
    }
    const bool deleted = (rec[0] & kStatusDeleted) != 0;
    if (deleted && !o_.all) {
      if (offer_ != nullptr) (*offer_)(n, {reinterpret_cast<const char*>(rec), recLen_}, {}, false);
      return std::nullopt;
    }
    // A memo that cannot be read is written empty and named; the row is written all the same.
    std::string_view memo;
    if (hasMemo_ && memoWanted_ && !deleted) {
      if (pre != nullptr) {
        memo = pre->text;
        if (!pre->damage.empty()) Damaged(n, pre->damage);
      } else {
        memo = r.memo.Read(n, RecordMemoPointer(rec), damage_);
      }
    }
    if (offer_ != nullptr && !(*offer_)(n, {reinterpret_cast<const char*>(rec), recLen_}, memo, true)) {
      if (left > 0) --left;
      return std::nullopt;
    }
    const char* data = reinterpret_cast<const char*>(rec) + kRecordHeadSize;
    if constexpr (requires { sink.AtRecord(n); }) sink.AtRecord(n);
    sink.BeginRow(memoWanted_ ? kTextByteMax * memo.size() + 2 : 0);
    for (const Slot& s : slots_) {
      switch (s.kind) {
        case Slot::Record: sink.Integer(n); break;
        case Slot::Deleted: sink.Integer(deleted ? 1 : 0); break;
        case Slot::Memo: sink.Text(memo); break;
        case Slot::Field: {
          const Column& c = columns_[s.column];
          const std::string_view bytes(data + c.offset, c.length);
          switch (c.cls) {
            case ValueClass::Integer:
              if (c.clock != Clock::None)
                Clocked(sink, c.clock, DecodeInteger(c.type, bytes));
              else
                sink.Integer(DecodeInteger(c.type, bytes));
              break;
            case ValueClass::Real: sink.Real(DecodeReal(bytes)); break;
            case ValueClass::Decimal:
              if (PackedDecimalDigitsValid(bytes, c.sig, c.dec)) {
                sink.Decimal(bytes, c.sig, c.dec);
              } else {
                sink.Null();
                Damaged(n, BadDigitText(n, Utf8(Clip(head_.fields[c.field].FldName))));
              }
              break;
            default: sink.Text(ClipBytes(bytes, true)); break;  // trailing NUL bytes pad as blanks do
          }
        }
      }
    }
    sink.EndRow();
    if (left > 0) --left;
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
  template <class Sink>
  static void Clocked(Sink& sink, Clock clock, long long v) {
    char text[16];
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    if (v == 0) {
      sink.Text({});
    } else if (clock == Clock::Date && v >= 4 && v <= 109211 && DateParts(static_cast<long>(v), year, month, day)) {
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
      sink.Text(text);
    } else if (clock == Clock::Time && v >= 1 && v <= 8640000 &&
               TimeParts(static_cast<long>(v), hour, minute, second, hundredths)) {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hour, minute, second, hundredths);
      sink.Text(text);
    } else {
      sink.Integer(v);
    }
  }

  struct Slot {
    enum Kind { Record, Deleted, Field, Memo } kind;
    std::size_t column = 0;  // a field's index in columns_
    std::string name;        // as the file holds it
    const ArrayShape* shape = nullptr;  // a dimensioned field's shape, in shapes_
    std::size_t element = 0;            // and the element (from 0)
  };

  const Options& o_;
  Out* out_;
  std::unique_ptr<Reader> reader_;
  int jobs_ = 1;  // threads that make the rows
  std::unique_ptr<KeyOrderWalk> walk_;  // key order
  std::string memoPath_;
  bool memoWanted_ = false;
  std::vector<Slot> slots_;
  std::vector<int> fieldColumn_;  // each field's (first) index in columns_, -1 for a group
  std::vector<ArrayShape> shapes_;
  std::int64_t left_ = -1;        // rows still to write under --limit
  int order_ = 0;                 // the key whose order is written, 0 for record order
  std::string keyDamage_;         // a key file whose header cannot be read: named after the rows
  Head head_;
  bool hasMemo_ = false;
  struct Column {
    ValueClass cls;
    std::uint8_t type;
    std::size_t offset, length;
    int sig, dec;
    Clock clock = Clock::None;
    std::size_t field = 0;  // its descriptor in head_.fields
  };
  std::vector<Column> columns_;
  std::size_t valueBound_ = 0;
  std::size_t recLen_ = 0;
  DamageLog damage_;
  const RecordOffer* offer_ = nullptr;  // each record before its row (a table kept up to date)
};

}  // namespace

// Memory that runs out (a small address space) ends the file's export with a
// failure, like a read that fails.
std::optional<Failure> ExportFile(const Options& o, Out& out) {
  try {
    Dump dump(o, &out);
    return dump.Run();
  } catch (const std::bad_alloc&) {
    return Failure{1, "not enough memory"};
  }
}

std::optional<Failure> ExportFileToSqlite(const Options& o, SqliteOutput& db, std::vector<std::string>& notes,
                                          const TableHooks* hooks) {
  try {
    Dump dump(o, nullptr);
    return dump.ToSqlite(db, notes, hooks);
  } catch (const std::bad_alloc&) {
    return Failure{3, "not enough memory"};
  }
}

std::optional<Failure> ExportFileToPostgres(const Options& o, PgOutput& db, std::vector<std::string>& notes,
                                            const TableHooks* hooks) {
  try {
    PgTable table(db);
    Out copy(table.stream());
    Dump dump(o, &copy);
    return dump.ToPostgres(db, table, notes, hooks);
  } catch (const std::bad_alloc&) {
    return Failure{3, "not enough memory"};
  }
}

std::optional<Failure> KeepRowsInCopy(const Options& o, const std::string& fingerprint, const RecordOffer& offer,
                                      PgTable& table, std::vector<std::string>& notes) {
  try {
    Out copy(table.stream());
    Dump dump(o, &copy);
    return dump.KeepCopy(fingerprint, offer, table, notes);
  } catch (const std::bad_alloc&) {
    return Failure{3, "not enough memory"};
  }
}

std::optional<Failure> DescribeTable(const Options& o, TableShape& shape, std::vector<std::string>& notes) {
  Dump dump(o, nullptr);
  return dump.Describe(shape, &notes);
}

std::optional<Failure> KeepRows(const Options& o, const std::string& fingerprint, const RecordOffer& offer,
                                RowKeeper& keeper) {
  Dump dump(o, nullptr);
  return dump.Keep(fingerprint, offer, keeper);
}

}  // namespace vsk
