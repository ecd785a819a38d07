#include "sqlite/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "format/arrays.h"
#include "format/bytes.h"
#include "format/columnnames.h"
#include "format/fieldcodec.h"
#include "format/packeddecimal.h"
#include "format/values.h"
#include "runtime/datetime.h"
#include "runtime/fixedtext.h"

namespace vsk::sql {

namespace {

// 'text' or "text" without its quotes (doubled quotes inside read as one);
// other text as it is.
std::string Unquote(std::string s) {
  auto trim = [](std::string& t) {
    const std::size_t a = t.find_first_not_of(" \t\r\n");
    const std::size_t b = t.find_last_not_of(" \t\r\n");
    t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  trim(s);
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) {
    const char q = s.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      out += s[i];
      if (s[i] == q && i + 2 < s.size() && s[i + 1] == q) ++i;
    }
    return out;
  }
  return s;
}

bool YesNo(const std::string& value, bool& out) {
  const std::string v = Lower(value);
  if (v == "yes" || v == "1" || v == "on" || v == "true") return out = true, true;
  if (v == "no" || v == "0" || v == "off" || v == "false") return out = false, true;
  return false;
}

// A LONG field whose picture in the file is a date or time picture.
Clock ClockOf(const Head& head, std::size_t i) {
  std::string pic = Upper(FieldPicture(head, i));
  pic.erase(0, pic.find_first_not_of(' '));
  if (pic.rfind("@D", 0) == 0) return Clock::Date;
  if (pic.rfind("@T", 0) == 0) return Clock::Time;
  return Clock::None;
}

// How a DECIMAL of sig + dec digits is stored: exact as an integer when it has
// no fraction digits and at most 18 digits, as a REAL when it has at most 15
// digits in all, else as its exact text (as vskdump's tables store it).
SqlType DecimalType(int sig, int dec) {
  if (dec == 0 && sig <= 18) return SqlType::Integer;
  if (sig + dec <= 15) return SqlType::Real;
  return SqlType::Text;
}

}  // namespace

const char* SqlTypeName(SqlType t) {
  switch (t) {
    case SqlType::Integer: return "INTEGER";
    case SqlType::Real: return "REAL";
    case SqlType::Blob: return "BLOB";
    default: return "TEXT";
  }
}

std::string ParseTableArguments(const std::vector<std::string>& args, TableOptions& o) {
  bool havePath = false;
  for (const std::string& arg : args) {
    // name=value, unless the = lies inside quotes (a path may hold one).
    std::size_t eq = std::string::npos;
    char quote = 0;
    for (std::size_t i = 0; i < arg.size() && eq == std::string::npos; ++i) {
      if (quote) {
        if (arg[i] == quote) quote = 0;
      } else if (arg[i] == '\'' || arg[i] == '"') {
        quote = arg[i];
      } else if (arg[i] == '=') {
        eq = i;
      }
    }
    if (eq == std::string::npos) {
      if (havePath) return "clarion takes one file; " + arg + " is a second one";
      o.path = Unquote(arg);
      havePath = true;
      continue;
    }
    const std::string name = Lower(Unquote(arg.substr(0, eq)));
    const std::string value = Unquote(arg.substr(eq + 1));
    if (name == "file" || name == "path") {
      if (havePath) return "clarion takes one file; " + value + " is a second one";
      o.path = value;
      havePath = true;
    } else if (name == "codepage") {
      const auto cp = CodePageByName(value);
      if (!cp) return "unknown code page " + value;
      o.codePage = *cp;
    } else if (name == "dates") {
      const std::string v = Lower(value);
      if (v == "iso")
        o.datesIso = true;
      else if (v == "numbers" || v == "no")
        o.datesIso = false;
      else
        return "dates takes iso or numbers, not " + value;
    } else if (name == "deleted") {
      if (!YesNo(value, o.deleted)) return "deleted takes yes or no, not " + value;
    } else if (name == "memo") {
      if (!YesNo(value, o.memo)) return "memo takes yes or no, not " + value;
    } else {
      return "unknown option " + name + " (clarion takes a file, codepage, dates, deleted and memo)";
    }
  }
  if (!havePath || o.path.empty())
    return "no data file: CREATE VIRTUAL TABLE name USING clarion('FILE.DAT' [, codepage='CP850'] [, dates='iso'] "
           "[, deleted='yes'] [, memo='no'])";
  return {};
}

Layout MakeLayout(const Head& head, const TableOptions& o) {
  Layout layout;
  const CFH& h = head.cfh;
  layout.recordLength = h.RECLEN;
  layout.hasMemo = HasMemo(h) && o.memo;
  const auto utf8 = [&](const std::string& bytes) { return BytesToUtf8(bytes, o.codePage); };
  std::vector<Column>& cols = layout.columns;
  cols.push_back(Column{Column::Record, "Record", SqlType::Integer});
  if (o.deleted) cols.push_back(Column{Column::Deleted, "Deleted", SqlType::Integer});
  const std::size_t room = static_cast<std::size_t>(std::max(0, h.RECLEN - static_cast<int>(kRecordHeadSize)));
  for (std::size_t i = 0; i < head.fields.size(); ++i) {
    const FieldDescriptor& d = head.fields[i];
    if (d.FldType == kTypeGroup) continue;
    const ArrayShape shape = FieldShape(head, i);
    const std::size_t elements = shape.empty() ? 1 : ElementCount(shape);
    const std::string bare = BareFieldName(Clip(d.FldName));
    Column c;
    c.kind = Column::Field;
    c.field = static_cast<int>(i);
    c.cls = ClassOf(d.FldType);
    c.code = d.FldType;
    c.sig = d.FldDecSig;
    c.dec = d.FldDecDec;
    c.clock = o.datesIso && d.FldType == kTypeLong ? ClockOf(head, i) : Clock::None;
    c.type = c.clock != Clock::None            ? SqlType::Text
             : c.cls == ValueClass::Integer   ? SqlType::Integer
             : c.cls == ValueClass::Real      ? SqlType::Real
             : c.cls == ValueClass::Decimal   ? DecimalType(c.sig, c.dec)
                                              : SqlType::Text;
    c.element = !shape.empty();
    for (std::size_t e = 0; e < elements; ++e) {
      c.offset = std::min<std::size_t>(d.FldOffset + (shape.empty() ? 0 : ElementOffset(shape, e)), room);
      c.length = std::min<std::size_t>(d.FldLength, room - c.offset);
      c.name = utf8(shape.empty() ? bare : ElementName(bare, shape, e));
      cols.push_back(c);
    }
  }
  if (layout.hasMemo) cols.push_back(Column{Column::Memo, utf8(Clip(h.MEMNAME)), SqlType::Text});
  cols.push_back(Column{Column::Raw, "raw", SqlType::Blob});
  // Names unique without regard to case, as the export's tables name them:
  // Record, Deleted and the memo keep theirs, a field that meets one (or an
  // earlier field) gets _2, _3, ...; a field without a name is F and its
  // place. The hidden column gives way to all of them.
  std::vector<std::string> names;
  std::vector<int> rank;
  for (const Column& c : cols) {
    names.push_back(c.name);
    rank.push_back(c.kind == Column::Field ? 1 : c.kind == Column::Raw ? 2 : 0);
  }
  ClaimColumnNames(names, rank);
  for (std::size_t i = 0; i < cols.size(); ++i) cols[i].name = std::move(names[i]);
  return layout;
}

std::string DeclareTable(const Layout& layout) {
  std::string sql = "CREATE TABLE x(";
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    const Column& c = layout.columns[i];
    if (i) sql += ", ";
    sql += QuoteIdentifier(c.name);
    sql += ' ';
    sql += SqlTypeName(c.type);
    if (c.kind == Column::Raw) sql += " HIDDEN";
  }
  return sql + ")";
}

std::string LayoutSignature(const Head& head) {
  const CFH& h = head.cfh;
  std::string s;
  auto num = [&s](long long v) { s += std::to_string(v) + ","; };
  num(h.RECLEN);
  num(h.DATASTART);
  num(h.ATTRIBUTES & (kAttrOwned | kAttrEncrypted | kAttrMemo));
  s += h.MEMNAME + "|";
  for (const FieldDescriptor& d : head.fields) {
    num(d.FldType);
    s += d.FldName + "|";
    num(d.FldOffset);
    num(d.FldLength);
    num(d.FldDecSig);
    num(d.FldDecDec);
    num(d.FldArrNum);
    num(d.FldPicNum);
  }
  for (const std::string& p : head.pictures) s += p + "|";
  for (const ArrayDescriptor& a : head.arrays) {
    num(a.NumDims);
    for (const ArrayDimension& d : a.dims) num(d.MaxDim * 65536LL + d.LenDim);
  }
  for (const KeyDescriptor& k : head.keys) {
    s += k.KeyName + "|";
    num(k.KeyFlags);
    num(k.KeyLength);
    for (const KeyComponent& c : k.components) num((c.CompField * 65536LL + c.CompOffset) * 256 + c.CompLength);
  }
  return s;
}

int CompareSql(const SqlValue& a, const SqlValue& b) {
  auto rank = [](const SqlValue& v) {
    switch (v.kind) {
      case SqlValue::Null: return 0;
      case SqlValue::Int:
      case SqlValue::Real: return 1;
      case SqlValue::Text: return 2;
      default: return 3;
    }
  };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 1) {
    if (a.kind == SqlValue::Int && b.kind == SqlValue::Int) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    // A long double holds every 64-bit integer exactly.
    const long double x = a.kind == SqlValue::Int ? static_cast<long double>(a.i) : a.d;
    const long double y = b.kind == SqlValue::Int ? static_cast<long double>(b.i) : b.d;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const int c = std::memcmp(a.t.data(), b.t.data(), std::min(a.t.size(), b.t.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.t.size() < b.t.size() ? -1 : a.t.size() > b.t.size() ? 1 : 0;
}

std::string ClippedText(std::string_view bytes, const Utf8Table& utf8) {
  std::size_t n = bytes.size();
  while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0')) --n;
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    out.append(utf8.bytes[b], utf8.length[b]);
  }
  return out;
}

SqlValue FieldValue(const Column& c, const unsigned char* record, const Utf8Table& utf8) {
  const unsigned char* b = record + kRecordHeadSize + c.offset;
  const std::string_view bytes(reinterpret_cast<const char*>(b), c.length);
  SqlValue v;
  switch (c.cls) {
    case ValueClass::Integer: {
      const long long n = DecodeInteger(c.code, bytes);
      if (c.clock == Clock::None) {
        v.kind = SqlValue::Int;
        v.i = n;
        return v;
      }
      // 0 is no date or time (an empty text); a value outside the run time's
      // range stays a number.
      int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
      char text[24];
      v.kind = SqlValue::Text;
      if (n == 0) return v;
      if (c.clock == Clock::Date && n >= 4 && n <= 109211 && DateParts(static_cast<long>(n), year, month, day)) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        v.t = text;
      } else if (c.clock == Clock::Time && n >= 1 && n <= 8640000 &&
                 TimeParts(static_cast<long>(n), hour, minute, second, hundredths)) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hour, minute, second, hundredths);
        v.t = text;
      } else {
        v.kind = SqlValue::Int;
        v.i = n;
      }
      return v;
    }
    case ValueClass::Real: {
      const double d = DecodeReal(bytes);
      // SQLite has no infinity or NaN that reads back: NULL stands for them.
      if (std::isfinite(d)) {
        v.kind = SqlValue::Real;
        v.d = d;
      }
      return v;
    }
    case ValueClass::Decimal: {
      char text[kDecimalTextMax];
      const std::size_t n = WriteDecimalText(text, bytes, c.sig, c.dec);
      switch (c.type) {
        case SqlType::Integer: {
          long long x = 0;
          bool negative = false;
          for (std::size_t i = 0; i < n; ++i) {
            if (text[i] == '-') negative = true;
            if (text[i] >= '0' && text[i] <= '9') x = x * 10 + (text[i] - '0');
          }
          v.kind = SqlValue::Int;
          v.i = negative ? -x : x;
          return v;
        }
        case SqlType::Real: {
          // At most 15 digits: the digits as an integer over a power of ten,
          // both exact in a double, so one rounding gives the nearest double.
          long long digits = 0;
          bool negative = false;
          for (std::size_t i = 0; i < n; ++i) {
            if (text[i] == '-') negative = true;
            if (text[i] >= '0' && text[i] <= '9') digits = digits * 10 + (text[i] - '0');
          }
          static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
          const double x = static_cast<double>(digits) / kTens[std::clamp(c.dec, 0, 15)];
          v.kind = SqlValue::Real;
          v.d = negative ? -x : x;
          return v;
        }
        default:
          v.kind = SqlValue::Text;
          v.t.assign(text, n);
          return v;
      }
    }
    default:
      // Trailing NUL bytes pad as blanks do.
      v.kind = SqlValue::Text;
      v.t = ClippedText(bytes, utf8);
      return v;
  }
}

}  // namespace vsk::sql
