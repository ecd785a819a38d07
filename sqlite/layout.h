#pragma once
// The columns of a data file as an SQL table, and their values read from a
// record's bytes: the names and types vskdump's SQLite tables have (Record,
// Deleted when deleted records are shown, the fields without their prefix, an
// element of a dimensioned field as NAME[1,2], the memo last), and the same
// value in every column. Toolkit-free and without SQLite: the extension binds
// these values to SQLite's results.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/sqlquote.h"
#include "format/fieldtype.h"
#include "format/header.h"
#include "runtime/codepage.h"

namespace vsk::sql {

enum class SqlType { Integer, Real, Text, Blob };
const char* SqlTypeName(SqlType t);

// What CREATE VIRTUAL TABLE ... USING clarion(...) asks for.
struct TableOptions {
  std::string path;
  CodePage codePage = CodePage::CP437;
  bool datesIso = false;  // LONG fields with a date or time picture as text
  bool deleted = false;   // deleted records too, with a Deleted column
  bool memo = true;       // the memo column, when the header names a memo
};
// Reads the arguments after the module's name: a path (quoted), then
// name=value options. Empty, or why the arguments cannot be taken.
std::string ParseTableArguments(const std::vector<std::string>& args, TableOptions& o);

enum class Clock { None, Date, Time };

struct Column {
  enum Kind { Record, Deleted, Field, Memo, Raw } kind = Field;
  std::string name;  // UTF-8, unique without regard to ASCII case
  SqlType type = SqlType::Text;
  // A field's element:
  int field = -1;  // index into the head's fields
  ValueClass cls = ValueClass::Text;
  std::uint8_t code = 0;  // the field's type code
  std::size_t offset = 0, length = 0;  // in the record's data area
  int sig = 0, dec = 0;
  Clock clock = Clock::None;
  bool element = false;  // one element of a dimensioned field
};

struct Layout {
  std::vector<Column> columns;  // the hidden raw column last
  int recordLength = 0;
  bool hasMemo = false;
};
Layout MakeLayout(const Head& head, const TableOptions& o);
// The CREATE TABLE statement that declares the layout to SQLite.
std::string DeclareTable(const Layout& layout);
// What of the head decides the columns and where their bytes lie: two heads
// with the same signature give the same table.
std::string LayoutSignature(const Head& head);

// A value as SQLite holds it, compared as SQLite compares values without a
// collation (NULL, then numbers, then texts by their bytes, then blobs).
struct SqlValue {
  enum Kind { Null, Int, Real, Text, Blob } kind = Null;
  std::int64_t i = 0;
  double d = 0;
  std::string t;
};
int CompareSql(const SqlValue& a, const SqlValue& b);

// The value of a field column of a record (the record's whole bytes, its
// head included); texts converted from the code page to UTF-8 through utf8.
SqlValue FieldValue(const Column& c, const unsigned char* record, const Utf8Table& utf8);
// The bytes without trailing blanks and NUL bytes, as UTF-8.
std::string ClippedText(std::string_view bytes, const Utf8Table& utf8);

}  // namespace vsk::sql
