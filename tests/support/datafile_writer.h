#pragma once
// Writers of Clarion data files for tests and benchmarks. A file is described
// by its fields, keys and rows; the writer lays the fields out, fills the
// header and descriptors and encodes each row. Independent of the readers in
// format/, so that a reader's mistake cannot hide behind the same mistake here.
//
//   DataFileSpec spec;
//   spec.fields = {Long("CUS:ID"), String("CUS:NAME", 20), Decimal("CUS:BAL", 7, 2)};
//   spec.keys = {{"CUS:BY_ID", {1}}};
//   spec.rows = {Row{1, "ADAMS", "-12.50"}, Row{2, "BAKER", "3.00"}.Deleted()};
//   WriteDataFile(dir.File("CUSTOMER.DAT"), spec);
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/fieldtype.h"

namespace vsk::fixture {

// The field type codes, under the short names the fixtures use.
inline constexpr std::uint8_t kLong = kTypeLong;
inline constexpr std::uint8_t kReal = kTypeReal;
inline constexpr std::uint8_t kString = kTypeString;
inline constexpr std::uint8_t kPicString = kTypePictureString;
inline constexpr std::uint8_t kByte = kTypeByte;
inline constexpr std::uint8_t kShort = kTypeShort;
inline constexpr std::uint8_t kGroup = kTypeGroup;
inline constexpr std::uint8_t kDecimal = kTypeDecimal;

struct FieldSpec {
  std::uint8_t type = kLong;
  std::string name;  // with prefix and colon: "CUS:NAME"
  int length = -1;   // -1: the type's own size (strings and groups must give it)
  int sig = 0;       // DECIMAL: digits before the point
  int dec = 0;       // DECIMAL: digits after the point
  int offset = -1;   // -1: where the previous field ends (a GROUP does not advance it: its members follow inside it)
  std::uint16_t arrNum = 0;  // 0 with dims: the next array descriptor's number
  std::uint16_t picNum = 0;
  std::vector<int> dims;     // a dimensioned field: elements along each dimension (length is one element's)
};

FieldSpec Long(std::string name);
FieldSpec Real(std::string name);
FieldSpec String(std::string name, int length);
FieldSpec PicString(std::string name, int length);
FieldSpec Byte(std::string name);
FieldSpec Short(std::string name);
FieldSpec Group(std::string name, int length);
FieldSpec Decimal(std::string name, int sig, int dec);  // length (sig + dec) / 2 + 1
FieldSpec OfType(std::uint8_t type, std::string name, int length);  // any type code, e.g. 0 or 14
// The field with dimensions: its elements follow each other without gaps, the
// last index varying fastest, and an array descriptor describes them.
FieldSpec Dim(FieldSpec field, std::vector<int> dims);

// One field's value in a row. Numbers go into LONG, SHORT, BYTE, REAL and
// DECIMAL fields; a DECIMAL also takes its exact text ("-123.45"); a text goes
// into a string (blank-padded or cut). Raw gives the field's bytes as they are.
class Value {
 public:
  enum class Kind { None, Int, Real, Text, Raw, List };
  Value() = default;
  Value(int v) : kind_(Kind::Int), int_(v) {}
  Value(long v) : kind_(Kind::Int), int_(v) {}
  Value(long long v) : kind_(Kind::Int), int_(v) {}
  Value(unsigned v) : kind_(Kind::Int), int_(v) {}
  Value(double v) : kind_(Kind::Real), real_(v) {}
  Value(const char* s) : kind_(Kind::Text), text_(s) {}
  Value(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}
  static Value Raw(std::string bytes);
  // A dimensioned field's elements in element order; missing ones are empty.
  static Value List(std::vector<Value> elements);

  Kind kind() const { return kind_; }
  long long asInt() const;
  double asReal() const;
  const std::string& text() const { return text_; }
  const std::vector<Value>& elements() const { return elements_; }

 private:
  Kind kind_ = Kind::None;
  long long int_ = 0;
  double real_ = 0;
  std::string text_;
  std::vector<Value> elements_;
};

struct Row {
  Row() = default;
  Row(std::initializer_list<Value> v) : values(v) {}
  std::vector<Value> values;  // one per field, in field order; missing ones are empty
  bool deleted = false;
  std::optional<std::uint8_t> status;  // default 0x01 active, 0x10 deleted ('*' / ' ' for dBase)
  std::int32_t chain = 0;              // memo pointer of an active record, deleted chain of a deleted one
  std::optional<std::string> data;     // the data area's bytes as given, instead of the values

  Row& Deleted() { deleted = true; return *this; }
  Row& Status(std::uint8_t s) { status = s; return *this; }
  Row& Memo(std::int32_t firstBlock) { chain = firstBlock; return *this; }
  Row& Data(std::string bytes) { data = std::move(bytes); return *this; }
};

struct KeySpec {
  std::string name;         // "CUS:BY_ID"
  std::vector<int> fields;  // field numbers from 1 (a number without a field is written as given)
  std::uint8_t flags = 0;
  int length = -1;          // -1: the sum of the components' lengths
};

struct DataFileSpec {
  std::vector<FieldSpec> fields;
  std::vector<KeySpec> keys;
  std::vector<Row> rows;
  std::string signature = "C3";
  bool dbase = false;  // dBase records: flag character and data, no chain (signature "DB" unless given otherwise)
  std::uint16_t attributes = 0;
  std::string recordName = "RECORD";
  std::string memoName;        // non-empty: the header names a memo (the has-memo attribute is set too)
  std::string filePrefix = "TST";
  std::string recordPrefix = "TST";
  std::int32_t changeTime = 5862731;  // 4:17 PM
  std::int32_t changeDate = 74105;    // 19 November 2003
  std::vector<std::string> pictures;  // picture descriptors' texts (fields name them by picNum, from 1)
  std::string tablesAfterKeys;        // bytes after the picture and array descriptors, before the data
  int extraRecordBytes = 0;           // bytes behind the last field in each record
  bool nulPaddedNames = false;        // pad names with NUL bytes instead of blanks, as some files do
  // Values for damaged-file tests; unset ones follow from the rest.
  std::optional<std::int32_t> numRecs, numDels, dataStart;
  std::optional<std::int16_t> recLen, numFields;
  std::optional<std::uint8_t> numKeys;
};

// The fields' offsets and lengths as the writer lays them out.
struct Layout {
  std::vector<int> offsets;
  std::vector<int> lengths;    // one element's length for a dimensioned field
  std::vector<int> extents;    // the bytes each field takes: length times its elements
  int dataLength = 0;          // bytes of the data area
  int recordLength = 0;        // RECLEN: 5 + data (1 + data for dBase records)
  std::int64_t dataStart = 0;  // offset of record 1
};
Layout LayOut(const DataFileSpec& spec);

// Packed decimal bytes for an exact text ("-123.45", "7") or a number; the sign
// nibble is 8 for a negative value, as the run time writes it.
std::string EncodeDecimal(std::string_view value, int sig, int dec, int length);
std::string EncodeDecimal(double value, int sig, int dec, int length);

// Encodes rows of one spec (the layout is computed once).
class RecordEncoder {
 public:
  explicit RecordEncoder(const DataFileSpec& spec);
  const Layout& layout() const { return layout_; }
  // Appends the record's bytes (recordLength of them) to out.
  void Encode(const Row& row, std::string& out) const;
  std::string Encode(const Row& row) const;

 private:
  std::vector<FieldSpec> fields_;
  bool dbase_ = false;
  int extraRecordBytes_ = 0;
  Layout layout_;
};

// Header and descriptors (everything before record 1) for numRecs records of which numDels are deleted.
std::string EncodeHead(const DataFileSpec& spec, std::int32_t numRecs, std::int32_t numDels);
// The whole file: head and rows.
std::string BuildDataFile(const DataFileSpec& spec);
void WriteDataFile(const std::string& path, const DataFileSpec& spec);

// Writes a large data file row by row with flat memory; the header's counts are
// filled in by Finish (or the destructor).
class DataFileStream {
 public:
  DataFileStream(const std::string& path, DataFileSpec spec);  // spec.rows is ignored
  ~DataFileStream();
  DataFileStream(const DataFileStream&) = delete;
  DataFileStream& operator=(const DataFileStream&) = delete;
  void Append(const Row& row);
  bool Finish();  // false when a write failed
  const Layout& layout() const { return encoder_.layout(); }

 private:
  void Flush();
  DataFileSpec spec_;
  RecordEncoder encoder_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::int32_t records_ = 0;
  std::int32_t deleted_ = 0;
  bool ok_ = true;
};

// Plain file helpers.
void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);
// Overwrites bytes at a 0-based offset of an existing file.
void PatchFile(const std::string& path, std::int64_t offset, std::string_view bytes);
std::int64_t FileSize(const std::string& path);

}  // namespace vsk::fixture
