#pragma once
// A data file read into columns for the Python module: the file's head, the
// column plan that an options set asks for, and the records read on all
// cores into pieces of typed cells. Toolkit-free and free of Python: the
// binding (module.cpp) turns the pieces into NumPy arrays and Python objects.
//
// The reasons given for a file that cannot be read, or read only in part, are
// the texts vskdump gives for the same file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/arrays.h"
#include "format/header.h"
#include "format/keyorder.h"
#include "format/recordsource.h"
#include "runtime/binfile.h"
#include "runtime/codepage.h"

namespace vsk::python {

// Why a file cannot be read, or why a read ended early.
enum class FailureKind {
  Open,         // the system would not open the data file
  NotDataFile,  // not a Clarion data file
  Damaged,      // a damaged data, key or memo file
  MissingMemo,  // the header names a memo file that is not there
  MissingKey,   // the key file of the order asked for is not there
  Compressed,   // records compressed in a layout nobody here knows
  Argument,     // an option that names nothing in the file
};
struct Failure {
  FailureKind kind = FailureKind::Damaged;
  std::string reason;
};

// What a column's cells hold.
enum class Cell {
  UInt8,     // BYTE
  Int16,     // SHORT
  Int32,     // LONG
  Int64,     // DECIMAL without fraction of at most 18 digits; the record number
  Float64,   // REAL; DECIMAL read as floats
  Date,      // LONG date: int64 in the options' date unit, kNotATime for none
  Time,      // LONG time since midnight: int64 in the options' time unit
  Decimal,   // DECIMAL as its exact text ("-12.50"); a value that cannot be read is kNoDecimal
  Text,      // bytes of the file's code page, trailing blanks and NULs clipped
  Bool,      // the Deleted flag
};
// The value of a date or time cell that holds none (0, or outside the run
// time's range): NumPy's NaT.
inline constexpr std::int64_t kNotATime = INT64_MIN;
// The text of a Decimal cell whose digits cannot be read (a nibble above 9):
// None in Python. As a float such a value is NaN, as an int64 0.
inline constexpr char kNoDecimal = '?';
std::size_t CellWidth(Cell c);  // bytes of a fixed-size cell; 0 for Decimal and Text

// Units of the dates and times handed out.
enum class DateUnit { Days, Nanoseconds };
enum class TimeUnit { Milliseconds, Nanoseconds };

struct ReadOptions {
  int key = 0;           // 0: record order; k: the order of key file k
  bool deleted = false;  // deleted records too, and the Deleted column
  bool memo = true;      // the memo column (the memo file must then be there)
  bool clocks = true;    // LONG dates and times as dates and times, not numbers
  std::vector<std::string> dateFields, timeFields;  // by name, with or without prefix, any case
  bool decimalsAsFloat = false;
  DateUnit dateUnit = DateUnit::Nanoseconds;
  TimeUnit timeUnit = TimeUnit::Nanoseconds;
  std::int64_t limit = -1;           // at most this many rows; -1: all
  std::vector<std::string> columns;  // the columns chosen, in their order; empty: all
  // The records asked for by number (from 1), in this order, instead of an
  // order: deleted ones included whatever `deleted` says.
  std::optional<std::vector<std::int64_t>> records;
  int jobs = 0;  // threads; 0: as many as the machine has cores
};

// One column of the plan: a field (all its elements, or one), the memo, or
// the Deleted flag. The record number is always read, as the index.
struct Column {
  enum Kind { Field, Memo, Deleted } kind = Field;
  std::string name;      // UTF-8: the field's name without prefix, unique in the plan
  std::string fullName;  // UTF-8: the field's name as the file holds it
  Cell cell = Cell::Text;
  std::vector<int> dims;                  // a dimensioned field kept whole: its elements per dimension
  std::vector<std::string> elementNames;  // and its elements' names, "NUM_Q[1]" ...
  std::vector<std::size_t> offsets;       // each element's offset in the data area
  std::size_t length = 0;                 // one element's bytes
  std::uint8_t type = 0;
  int sig = 0, dec = 0;
  std::size_t elements() const { return offsets.empty() ? 1 : offsets.size(); }
};

// The failure that ends a read (if any) with the damage that spoilt values
// or entries but not the rows around them (a memo or a value read empty, a
// key entry named twice) after it, as vskdump names them.
std::optional<Failure> WithDamage(std::optional<Failure> fail, const DamageLog& notes);

// The rows one piece of the work read, column by column.
struct Piece {
  std::size_t rows = 0;
  std::vector<std::int64_t> record;
  struct Cells {
    std::vector<unsigned char> fixed;  // rows x elements cells of CellWidth bytes
    std::vector<char> bytes;           // Text and Decimal: the cells' bytes one after another
    std::vector<std::uint64_t> ends;   // and where each cell ends in them
  };
  std::vector<Cells> columns;  // as the plan's columns
  DamageLog damage;
};

struct Table {
  std::vector<Column> columns;
  std::vector<Piece> pieces;  // in order; together they hold the rows
  std::size_t rows = 0;
  std::optional<Failure> damage;  // damage met on the way
  bool stopped = false;           // the rows stop where it was found (else only values were spoilt)
};

// A data file opened for reading; its methods may run on several threads at
// once (each read opens its own files).
class DataSource {
 public:
  // Opens the file and reads its head; a file that cannot be read as a data
  // file fails with vskdump's reason.
  static std::optional<Failure> Open(const std::string& path, CodePage cp, std::unique_ptr<DataSource>& out);

  const Head& head() const { return head_; }
  const std::string& path() const { return path_; }
  CodePage codePage() const { return cp_; }
  std::string Utf8(const std::string& bytes) const { return BytesToUtf8(bytes, cp_); }
  // The bytes without trailing blanks, as UTF-8.
  std::string Name(const std::string& bytes) const;

  // The plan of the columns o asks for (a name that picks nothing fails as
  // an Argument with vskdump's reason).
  std::optional<Failure> Plan(const ReadOptions& o, std::vector<Column>& columns) const;
  // Reads the rows o asks for. A failure before any row (a missing memo or
  // key file, an option that names nothing) is returned; damage met on the
  // way ends the rows and is kept in table.damage.
  std::optional<Failure> Read(const ReadOptions& o, Table& table) const;
  // The record numbers in the order of key k (from 1), deleted records
  // included and each record once; the damage that ended the walk early, and
  // the entries that named a record again (and the active records it never
  // named) on notes.
  std::optional<Failure> KeyOrder(int k, std::vector<std::int64_t>& records, std::optional<Failure>& damage,
                                  DamageLog& notes) const;
  // Whether key k's text compares without regard to case: "ignored", "kept"
  // or "unknown" (no key file, or entries that do not show it).
  std::string KeyCaseText(int k) const;
  // The picture text of field i, as the file holds it.
  std::string Picture(std::size_t i) const { return FieldPicture(head_, i); }

 private:
  // KeyOrder through walk, which a read in key order keeps for its rows' damage.
  std::optional<Failure> WalkKey(KeyOrderWalk& walk, int k, std::vector<std::int64_t>& records,
                                 std::optional<Failure>& damage, DamageLog& notes) const;

  std::string path_;
  CodePage cp_ = CodePage::CP437;
  Head head_;
  BinFile::Mask dataMask_;
  BinFile::Mask memoMask_;
};

}  // namespace vsk::python
