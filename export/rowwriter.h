#pragma once
// Rows of an export as CSV (RFC 4180, CRLF line ends) or JSON lines: values are
// written straight into the output's buffer, texts converted from the file's
// code page to UTF-8.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "export/options.h"
#include "export/output.h"
#include "format/arrays.h"
#include "format/values.h"
#include "runtime/codepage.h"

namespace vsk {

// The most output bytes one input byte of a text can take: three bytes of
// UTF-8, doubled as a CSV quote could be, or a JSON \u00XX escape.
constexpr std::size_t kTextByteMax = 6;
constexpr std::size_t kNumberMax = 400;  // a REAL's plain decimal (1e308 has 309 digits)

// The shortest decimal that reads back as the same double, written out without
// an exponent ("0.1", "222222222.22", "1", "-0.000001"), at out, which has room
// for kNumberMax characters; returns the number written. The same text as
// NumberToText, without building strings on the way.
std::size_t WritePlainReal(char* out, double v);

// The bytes without trailing blanks (and NUL bytes when nulToo).
std::string_view ClipBytes(std::string_view s, bool nulToo);

// Writes rows as CSV or JSON lines.
class RowWriter {
 public:
  RowWriter(Out& out, const Options& o)
      : out_(&out), json_(o.mode == Mode::Jsonl), sep_(o.sep), utf8Table_(Utf8TableOf(o.codePage)) {
    for (char c : {sep_, '"', '\r', '\n'}) special_[static_cast<unsigned char>(c)] = true;
    // Numbers are digits, a sign, a point (and nan or inf): only a separator among those needs a look.
    numbersMayQuote_ = std::string_view("0123456789+-.naif").find(sep_) != std::string_view::npos;
  }

  // One value column: its name (bytes of the code page; SetColumns reads it
  // and keeps nothing of it) and, for an element of a dimensioned field, the
  // field's shape and the element (from 0).
  struct ColumnName {
    std::string_view name;
    const ArrayShape* shape = nullptr;
    std::size_t element = 0;
  };

  bool ok() const { return out_->ok(); }
  // Where the rows go from now on.
  void SetOut(Out& out) { out_ = &out; }

  // The column names; for CSV also writes the header row (unless headerRow
  // is false), an element's column
  // headed as ElementName gives it ("NAME[1,2]"). In JSON lines a dimensioned
  // field is one key holding an array, nested for several dimensions: its
  // elements' columns follow each other, from element 0. valueBound is the
  // most bytes a row's values can take, texts aside from those passed to
  // BeginRow.
  void SetColumns(const std::vector<ColumnName>& columns, std::size_t valueBound, bool headerRow = true) {
    auto utf8 = [this](std::string_view bytes) {
      std::string utf;
      for (unsigned char b : bytes) utf.append(utf8_[b], utf8Len_[b]);
      return utf;
    };
    rowBound_ = valueBound + 2 * columns.size() + 8;
    if (json_) {
      // The text before each value (a key, or the commas and brackets between
      // the elements of an array); tail_ closes the row.
      keys_.clear();
      std::size_t open = 0;  // brackets the previous column left open
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnName& c = columns[i];
        std::string k;
        if (!c.shape || c.element == 0) {
          k.append(open, ']');
          open = 0;
          if (i) k += ',';
          JsonString(utf8(c.name), k);
          k += ':';
          if (c.shape) k.append(c.shape->dims.size(), '[');
        } else {
          // Brackets close and open again where an index other than the
          // last rolls over to its first element.
          const std::vector<int> idx = ElementIndexes(*c.shape, c.element);
          std::size_t rolled = 0;
          while (rolled + 1 < idx.size() && idx[idx.size() - 1 - rolled] == 0) ++rolled;
          k.append(rolled, ']');
          k += ',';
          k.append(rolled, '[');
        }
        if (c.shape) open = c.shape->dims.size();
        rowBound_ += k.size();
        keys_.push_back(std::move(k));
      }
      tail_.assign(open, ']');
      tail_ += '}';
      rowBound_ += tail_.size();
      return;
    }
    // An element's column is its field's name, converted and checked once for
    // all the elements, and its indexes ("[3]", "[1,2]"): ASCII, which most
    // code pages keep as it is.
    std::string header, field, index, utf;
    const ArrayShape* fieldShape = nullptr;
    bool plain = false;  // the field's name and any indexes go in as they are
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) header += sep_;
      const ColumnName& c = columns[i];
      if (!c.shape) {
        AppendCsv(utf8(c.name), header);
        continue;
      }
      if (c.shape != fieldShape || c.element == 0) {
        field = utf8(c.name);
        fieldShape = c.shape;
        // Indexes are digits in brackets, with commas between several.
        plain = asciiSame_ && !NeedsQuotes(field) && !NeedsQuotes("0123456789[]") &&
                (c.shape->dims.size() < 2 || !special_[static_cast<unsigned char>(',')]);
      }
      if (plain) {
        AppendElementName(header, field, *c.shape, c.element);
        continue;
      }
      index.clear();
      AppendElementName(index, {}, *c.shape, c.element);
      utf = field;
      for (unsigned char b : index) utf.append(utf8_[b], utf8Len_[b]);
      AppendCsv(utf, header);
    }
    header += "\r\n";
    if (headerRow) out_->Append(header);
  }

  void BeginRow(std::size_t extraBytes) {
    p_ = out_->Reserve(rowBound_ + extraBytes);
    column_ = 0;
    if (json_) *p_++ = '{';
  }
  void EndRow() {
    if (json_) {
      std::memcpy(p_, tail_.data(), tail_.size());
      p_ += tail_.size();
    } else {
      *p_++ = '\r';
    }
    *p_++ = '\n';
    out_->Commit(p_);
    out_->MaybeFlush();
  }

  void Integer(long long v) {
    Next();
    char* start = p_;
    p_ = std::to_chars(p_, p_ + 24, v).ptr;
    if (!json_ && numbersMayQuote_) Requote(start);
  }
  // A value the file holds damaged: empty in CSV, null in JSON lines.
  void Null() {
    Next();
    if (json_) {
      std::memcpy(p_, "null", 4);
      p_ += 4;
    }
  }
  void Decimal(std::string_view bytes, int sig, int dec) {
    Next();
    char* start = p_;
    p_ += WriteDecimalText(p_, bytes, sig, dec);
    if (!json_ && numbersMayQuote_) Requote(start);
  }
  void Real(double v) {
    if (json_ && !std::isfinite(v)) {
      Next();
      std::memcpy(p_, "null", 4);
      p_ += 4;
      return;
    }
    Next();
    char* start = p_;
    p_ += WritePlainReal(p_, v);
    if (!json_ && numbersMayQuote_) Requote(start);
  }
  // Bytes of the file's code page.
  void Text(std::string_view bytes) {
    Next();
    char* start = p_;
    if (json_) {
      *p_++ = '"';
      for (unsigned char b : bytes) {
        if (same_[b] && b >= 0x20 && b != '"' && b != '\\') {
          *p_++ = static_cast<char>(b);
        } else if (!same_[b]) {
          std::memcpy(p_, utf8_[b], utf8Len_[b]);
          p_ += utf8Len_[b];
        } else {
          p_ = Escape(b, p_);
        }
      }
      *p_++ = '"';
      return;
    }
    bool quote = false;
    std::size_t i = 0;
    // Eight bytes at a time, then the last piece, while they are printable
    // ASCII that needs no quotes.
    if (asciiSame_) {
      const std::size_t n = bytes.size();
      for (std::uint64_t w; i + 8 <= n; i += 8, p_ += 8) {
        std::memcpy(&w, bytes.data() + i, 8);
        if (!PlainCsvWord(w)) break;
        std::memcpy(p_, &w, 8);
      }
      if (i < n && n - i < 8 && PlainCsvWord(PieceWord(bytes.data() + i, n - i))) {
        std::memcpy(p_, bytes.data() + i, n - i);
        p_ += n - i;
        i = n;
      }
    }
    for (unsigned char b : bytes.substr(i)) {
      if (same_[b]) {
        *p_++ = static_cast<char>(b);
        quote = quote || special_[b];
      } else {
        std::memcpy(p_, utf8_[b], utf8Len_[b]);
        p_ += utf8Len_[b];
      }
    }
    if (quote) Requote(start);
  }

 private:
  void Next() {
    if (json_) {
      const std::string& k = keys_[column_];
      std::memcpy(p_, k.data(), k.size());
      p_ += k.size();
    } else if (column_) {
      *p_++ = sep_;
    }
    ++column_;
  }

  // True when none of the word's eight bytes lies outside 0x20..0x7E or is a
  // quote or the separator (tests on all bytes at once).
  bool PlainCsvWord(std::uint64_t w) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    const bool below = ((w - kOnes * 0x20) & ~w & kHigh) != 0;
    const bool above = (((w + kOnes * (127 - 0x7E)) | w) & kHigh) != 0;
    return !below && !above && !hasZero(w ^ (kOnes * '"')) &&
           !hasZero(w ^ (kOnes * static_cast<unsigned char>(sep_)));
  }

  // The 1 to 7 bytes at s as one word for PlainCsvWord: read as overlapping
  // whole loads, so the word holds those bytes only (some twice).
  static std::uint64_t PieceWord(const char* s, std::size_t n) {
    if (n >= 4) {
      std::uint32_t lo, hi;
      std::memcpy(&lo, s, 4);
      std::memcpy(&hi, s + n - 4, 4);
      return lo | (std::uint64_t{hi} << 32);
    }
    if (n >= 2) {
      std::uint16_t lo, hi;
      std::memcpy(&lo, s, 2);
      std::memcpy(&hi, s + n - 2, 2);
      const std::uint64_t half = lo | (std::uint64_t{hi} << 16);
      return half | (half << 32);
    }
    return static_cast<unsigned char>(s[0]) * 0x0101010101010101ull;
  }

  bool NeedsQuotes(std::string_view v) const {
    for (char c : v)
      if (special_[static_cast<unsigned char>(c)]) return true;
    return false;
  }

  // Writes v at p_ as a quoted CSV value (RFC 4180: quotes doubled).
  void Quoted(std::string_view v) {
    *p_++ = '"';
    for (char c : v) {
      if (c == '"') *p_++ = '"';
      *p_++ = c;
    }
    *p_++ = '"';
  }
  // Quotes the value written since start when it needs it.
  void Requote(char* start) {
    const std::string_view v(start, static_cast<std::size_t>(p_ - start));
    if (!NeedsQuotes(v)) return;
    scratch_.assign(v);
    p_ = start;
    Quoted(scratch_);
  }

  static char* Escape(unsigned char c, char* p) {
    switch (c) {
      case '"': *p++ = '\\'; *p++ = '"'; break;
      case '\\': *p++ = '\\'; *p++ = '\\'; break;
      case '\n': *p++ = '\\'; *p++ = 'n'; break;
      case '\r': *p++ = '\\'; *p++ = 'r'; break;
      case '\t': *p++ = '\\'; *p++ = 't'; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        *p++ = '\\';
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0x0F];
        break;
      }
    }
    return p;
  }

  static void JsonString(std::string_view v, std::string& o) {
    o += '"';
    for (char ch : v) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == '"' || c == '\\') {
        char b[8];
        o.append(b, static_cast<std::size_t>(Escape(c, b) - b));
      } else {
        o += ch;
      }
    }
    o += '"';
  }

  void AppendCsv(std::string_view v, std::string& o) const {
    if (!NeedsQuotes(v)) {
      o += v;
      return;
    }
    o += '"';
    for (char c : v) {
      if (c == '"') o += '"';
      o += c;
    }
    o += '"';
  }

  Out* out_;
  bool json_;
  char sep_;
  // Each byte's character as UTF-8, shared by every writer of the code page.
  const Utf8Table& utf8Table_;
  const char (&utf8_)[256][4] = utf8Table_.bytes;
  const unsigned char (&utf8Len_)[256] = utf8Table_.length;
  const bool (&same_)[256] = utf8Table_.same;  // the byte is its own UTF-8
  bool special_[256] = {};
  bool numbersMayQuote_ = false;
  const bool asciiSame_ = utf8Table_.asciiSame;  // the code page keeps the bytes 0x20 to 0x7E as they are
  std::vector<std::string> keys_;  // JSON: the text before each value
  std::string tail_;               // JSON: the text that closes a row
  std::size_t rowBound_ = 0;
  std::size_t column_ = 0;
  char* p_ = nullptr;
  std::string scratch_;
};

}  // namespace vsk
