#include "tools/vskdump/dump.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "format/bytes.h"
#include "format/header.h"
#include "format/keyfile.h"
#include "format/listing.h"
#include "format/memo.h"
#include "format/paths.h"
#include "format/record.h"
#include "format/values.h"
#include "shell/runtime/binfile.h"
#include "shell/runtime/codepage.h"
#include "shell/runtime/errors.h"
#include "shell/runtime/fixedtext.h"
#include "shell/runtime/picture.h"

namespace vsk {

namespace {

constexpr const char* kUsage =
    "usage: vskdump [--csv | --jsonl | --header | --structure] [--key N] [--all] [--sep C] "
    "[--codepage NAME] FILE.DAT\n";

// The data area is read in blocks of about this many bytes, whole records each.
constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kFlushAt = 1 << 20;
// A memo is exported whole up to 1 MB, so that memory stays flat even over a
// memo file whose links run on and on.
constexpr std::size_t kMemoBlocksMax = (1 << 20) / 252 + 1;

enum class Mode { Csv, Jsonl, Header, Structure };

struct Options {
  Mode mode = Mode::Csv;
  bool modeGiven = false;
  int key = 0;
  bool all = false;
  char sep = ',';
  CodePage codePage = CodePage::CP437;
  std::string file;
};

// A failure that ends the run: the reason and the exit code.
struct Failure {
  int code = 1;
  std::string reason;
};

// The system's reason in a driver error's detail, without the path before it.
std::string SystemReason(const std::string& path) {
  std::string detail = LastError().detail;
  if (detail.rfind(path + ": ", 0) == 0) detail.erase(0, path.size() + 2);
  return detail.empty() ? ErrorText(LastError().code) : detail;
}

std::optional<Failure> ParseArgs(const std::vector<std::string>& args, Options& o, bool& help) {
  auto usage = [](std::string why) { return Failure{2, std::move(why)}; };
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
      if (!o.file.empty()) return usage("more than one file named");
      o.file = a;
      continue;
    }
    if (a == "--") {
      endOfOptions = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const std::size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    auto setMode = [&](Mode m) -> std::optional<Failure> {
      if (o.modeGiven && o.mode != m) return usage("only one of --csv, --jsonl, --header and --structure");
      o.mode = m;
      o.modeGiven = true;
      return std::nullopt;
    };
    std::optional<Failure> f;
    if (a == "--help" || a == "-h") {
      help = true;
      return std::nullopt;
    } else if (a == "--csv") {
      f = setMode(Mode::Csv);
    } else if (a == "--jsonl") {
      f = setMode(Mode::Jsonl);
    } else if (a == "--header") {
      f = setMode(Mode::Header);
    } else if (a == "--structure") {
      f = setMode(Mode::Structure);
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--key") {
      if (!takeValue()) return usage("--key needs a key number");
      int k = 0;
      auto r = std::from_chars(value.data(), value.data() + value.size(), k);
      if (r.ec != std::errc{} || r.ptr != value.data() + value.size() || k < 1 || k > 255)
        return usage("--key needs a key number from 1 to 255, not \"" + value + "\"");
      o.key = k;
    } else if (a == "--sep") {
      if (!takeValue()) return usage("--sep needs a character");
      if (value == "\\t") value = "\t";
      if (value.size() != 1 || value[0] == '"' || value[0] == '\r' || value[0] == '\n')
        return usage("--sep needs one character other than a quote, CR or LF");
      o.sep = value[0];
    } else if (a == "--codepage") {
      if (!takeValue()) return usage("--codepage needs a name");
      auto cp = CodePageByName(value);
      if (!cp) {
        std::string known;
        for (const std::string& n : CodePageNames()) known += (known.empty() ? "" : ", ") + n;
        return usage("unknown code page \"" + value + "\" (known: " + known + ")");
      }
      o.codePage = *cp;
    } else {
      return usage("unknown option " + args[i]);
    }
    if (f) return f;
  }
  if (o.file.empty()) return usage("no file named");
  return std::nullopt;
}

// Buffered output with a check of every write. Rows are written straight into
// the buffer: a row first reserves room for the most it can take.
class Out {
 public:
  explicit Out(std::FILE* f) : f_(f), cap_(2 * kFlushAt), buf_(new char[cap_]) {}
  // Room for n more bytes (flushing first when needed); returns where to write.
  char* Reserve(std::size_t n) {
    if (cap_ - len_ < n) {
      Flush();
      if (cap_ < n) {
        cap_ = n;
        buf_.reset(new char[cap_]);
      }
    }
    return buf_.get() + len_;
  }
  void Commit(const char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
  void Append(std::string_view s) {
    char* p = Reserve(s.size());
    std::memcpy(p, s.data(), s.size());
    Commit(p + s.size());
  }
  void MaybeFlush() {
    if (len_ >= kFlushAt) Flush();
  }
  bool Flush() {
    if (len_ > 0 && ok_) {
      ok_ = std::fwrite(buf_.get(), 1, len_, f_) == len_;
      if (!ok_) errno_ = errno;
    }
    len_ = 0;
    if (ok_ && std::fflush(f_) != 0) {
      ok_ = false;
      errno_ = errno;
    }
    return ok_;
  }
  bool ok() const { return ok_; }
  std::string reason() const { return std::strerror(errno_ ? errno_ : EIO); }

 private:
  std::FILE* f_;
  std::size_t cap_;
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
  bool ok_ = true;
  int errno_ = 0;
};

// The most output bytes one input byte of a text can take: three bytes of
// UTF-8, doubled as a CSV quote could be, or a JSON \u00XX escape.
constexpr std::size_t kTextByteMax = 6;
constexpr std::size_t kNumberMax = 400;  // a REAL's plain decimal (1e308 has 309 digits)

// The shortest decimal that reads back as the same double, written out without
// an exponent ("0.1", "222222222.22", "1", "-0.000001"), at out, which has room
// for kNumberMax characters; returns the number written. The same text as
// NumberToText, without building strings on the way.
std::size_t WritePlainReal(char* out, double v) {
  auto literal = [out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return s.size();
  };
  if (std::isnan(v)) return literal("nan");
  if (std::isinf(v)) return literal(v < 0 ? "-inf" : "inf");
  if (v == 0.0) return literal("0");
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx.
  char sci[40];
  const char* const end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[24];
  std::size_t count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && count < sizeof digits) digits[count++] = *p;
  int exp = 0;
  bool negativeExp = false;
  if (p < end) ++p;  // the 'e'
  if (p < end && (*p == '+' || *p == '-')) negativeExp = *p++ == '-';
  for (; p < end; ++p) exp = exp * 10 + (*p - '0');
  if (negativeExp) exp = -exp;
  const int pointAfter = exp + 1;  // digits before the decimal point
  if (pointAfter <= 0) {
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', static_cast<std::size_t>(-pointAfter));
    o += -pointAfter;
    std::memcpy(o, digits, count);
    o += count;
  } else if (static_cast<std::size_t>(pointAfter) >= count) {
    std::memcpy(o, digits, count);
    o += count;
    std::memset(o, '0', static_cast<std::size_t>(pointAfter) - count);
    o += static_cast<std::size_t>(pointAfter) - count;
  } else {
    std::memcpy(o, digits, static_cast<std::size_t>(pointAfter));
    o += pointAfter;
    *o++ = '.';
    std::memcpy(o, digits + pointAfter, count - static_cast<std::size_t>(pointAfter));
    o += count - static_cast<std::size_t>(pointAfter);
  }
  return static_cast<std::size_t>(o - out);
}

// Writes rows as CSV or JSON lines.
class RowWriter {
 public:
  RowWriter(Out& out, const Options& o) : out_(out), json_(o.mode == Mode::Jsonl), sep_(o.sep) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const std::string u = BytesToUtf8(std::string_view(&c, 1), o.codePage);
      utf8Len_[b] = static_cast<unsigned char>(std::min<std::size_t>(u.size(), 4));
      std::memcpy(utf8_[b], u.data(), utf8Len_[b]);
      same_[b] = u == std::string_view(&c, 1);
      special_[b] = c == sep_ || c == '"' || c == '\r' || c == '\n';
    }
    // Numbers are digits, a sign, a point (and nan or inf): only a separator among those needs a look.
    numbersMayQuote_ = std::string_view("0123456789+-.naif").find(sep_) != std::string_view::npos;
    asciiSame_ = true;
    for (int b = 0x20; b <= 0x7E; ++b) asciiSame_ = asciiSame_ && same_[b];
  }

  // The column names (bytes of the code page); for CSV also writes the header
  // row. rowBound is the most bytes a row's values can take, texts aside from
  // those passed to BeginRow.
  void SetColumns(const std::vector<std::string>& namesInCodePage, std::size_t valueBound) {
    std::vector<std::string> names;
    for (const std::string& n : namesInCodePage) {
      std::string utf;
      for (unsigned char b : n) utf.append(utf8_[b], utf8Len_[b]);
      names.push_back(std::move(utf));
    }
    rowBound_ = valueBound + 2 * names.size() + 8;
    if (json_) {
      keys_.clear();
      for (const std::string& n : names) {
        std::string k;
        JsonString(n, k);
        k += ':';
        rowBound_ += k.size();
        keys_.push_back(std::move(k));
      }
      return;
    }
    std::string header;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) header += sep_;
      AppendCsv(names[i], header);
    }
    header += "\r\n";
    out_.Append(header);
  }

  void BeginRow(std::size_t extraBytes) {
    p_ = out_.Reserve(rowBound_ + extraBytes);
    column_ = 0;
    if (json_) *p_++ = '{';
  }
  void EndRow() {
    if (json_) *p_++ = '}';
    if (!json_) *p_++ = '\r';
    *p_++ = '\n';
    out_.Commit(p_);
    out_.MaybeFlush();
  }

  void Integer(long long v) {
    Next();
    char* start = p_;
    p_ = std::to_chars(p_, p_ + 24, v).ptr;
    if (!json_ && numbersMayQuote_) Requote(start);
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
      if (column_) *p_++ = ',';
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

  Out& out_;
  bool json_;
  char sep_;
  char utf8_[256][4] = {};
  unsigned char utf8Len_[256] = {};
  bool same_[256] = {};
  bool special_[256] = {};
  bool numbersMayQuote_ = false;
  bool asciiSame_ = false;  // the code page keeps the bytes 0x20 to 0x7E as they are
  std::vector<std::string> keys_;
  std::size_t rowBound_ = 0;
  std::size_t column_ = 0;
  char* p_ = nullptr;
  std::string scratch_;
};

std::string_view ClipBytes(std::string_view s, bool nulToo) {
  std::size_t n = s.size();
  // Eight blanks at a time first: string fields often end in long runs of them.
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n >= 8 && std::memcmp(s.data() + n - 8, kBlanks, 8) == 0) n -= 8;
  while (n > 0 && (s[n - 1] == ' ' || (nulToo && s[n - 1] == '\0'))) --n;
  return s.substr(0, n);
}

class Dump {
 public:
  Dump(const Options& o, std::FILE* out) : o_(o), out_(out), rows_(out_, o) {}

  std::optional<Failure> Run() {
    if (!HasDatExtension(o_.file)) return Fail("not a .DAT file");
    if (data_.Open(o_.file, Access::ReadOnlyDenyNone) != 0) return Fail("cannot open: " + SystemReason(o_.file));
    if (ReadHead(data_, head_) != 0) return Fail("cannot read: " + SystemReason(o_.file));
    if (std::string why = CheckHead(head_); !why.empty()) {
      const bool plain = !IsClarion(head_.cfh) || (head_.cfh.ATTRIBUTES & (kAttrOwned | kAttrEncrypted));
      return Fail(plain ? why : "damaged file: " + why);
    }
    switch (o_.mode) {
      case Mode::Header: return Header();
      case Mode::Structure: return Structure();
      default: return Records();
    }
  }

  Out& out() { return out_; }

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
    hasMemo_ = HasMemo(h);
    if (hasMemo_) {
      const std::string derived = MemoFilePath(o_.file);
      const std::string found = LocateFile(derived);
      if (found.empty()) return Fail("missing memo file " + ShortName(derived));
      if (memo_.Open(found, Access::ReadOnlyDenyNone) != 0)
        return Fail("cannot open memo file " + ShortName(found) + ": " + SystemReason(found));
    }
    std::vector<std::string> names{"Record"};
    if (o_.all) names.push_back("Deleted");
    recLen_ = static_cast<std::size_t>(h.RECLEN);
    valueBound_ = 2 * 24;  // record number and deleted flag
    for (const FieldDescriptor& d : head_.fields) {
      if (d.FldType == 7) continue;  // a group's members are columns of their own
      Column c{ClassOf(d.FldType), d.FldType, d.FldOffset, d.FldLength, d.FldDecSig, d.FldDecDec};
      // Every field lies inside the record (CheckHead), so these bounds hold.
      c.offset = std::min<std::size_t>(c.offset, recLen_ - 5);
      c.length = std::min<std::size_t>(c.length, recLen_ - 5 - c.offset);
      valueBound_ += c.cls == ValueClass::Integer   ? 24
                     : c.cls == ValueClass::Real    ? kNumberMax
                     : c.cls == ValueClass::Decimal ? kDecimalTextMax
                                                    : kTextByteMax * c.length + 2;
      columns_.push_back(c);
      names.push_back(Clip(d.FldName));
    }
    if (hasMemo_) names.push_back(Clip(h.MEMNAME));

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
    if (StartKeyOrder(pos_, key_, head_.keys[static_cast<std::size_t>(o_.key) - 1].KeyLength, h.NUMRECS) != 0)
      return Fail("damaged key file " + keyName_ + ": its header page cannot be read");
    rows_.SetColumns(names, valueBound_);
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
    GoTop(pos_, key_);
    for (;;) {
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
    return std::nullopt;
  }

  std::optional<Failure> Row(std::int64_t n, const unsigned char* rec) {
    const bool deleted = (rec[0] & kStatusDeleted) != 0;
    if (deleted && !o_.all) return std::nullopt;
    // The memo first: a memo that cannot be read stops before its row.
    std::string_view memo;
    if (hasMemo_ && !deleted) {
      const std::int32_t p = GetI32(rec + 1);
      if (p != 0) {
        std::int64_t bad = 0;
        if (ReadMemoText(memo_, p, memoText_, bad, kMemoBlocksMax) != 0) {
          if (memoText_.size() >= kMemoBlocksMax * kMemoTextSize)
            return Fail("the memo of record " + std::to_string(n) + " is longer than 1 MB");
          return Fail("damaged memo file: block " + std::to_string(bad) + " of the memo of record " +
                      std::to_string(n) + " could not be read");
        }
        memo = ClipBytes(memoText_, true);
      }
    }
    const char* data = reinterpret_cast<const char*>(rec) + 5;
    rows_.BeginRow(hasMemo_ ? kTextByteMax * memo.size() + 2 : 0);
    rows_.Integer(n);
    if (o_.all) rows_.Integer(deleted ? 1 : 0);
    for (const Column& c : columns_) {
      const std::string_view bytes(data + c.offset, c.length);
      switch (c.cls) {
        case ValueClass::Integer: rows_.Integer(IntegerOf(c, bytes)); break;
        case ValueClass::Real: rows_.Real(RealOf(c, bytes)); break;
        case ValueClass::Decimal: rows_.Decimal(bytes, c.sig, c.dec); break;
        default: rows_.Text(ClipBytes(bytes, false)); break;
      }
    }
    if (hasMemo_) rows_.Text(memo);
    rows_.EndRow();
    return std::nullopt;
  }

  struct Column;
  // A field that holds its type's whole size is read straight from the
  // record; a shorter one (a damaged descriptor) as the decoders read it.
  static long long IntegerOf(const Column& c, std::string_view bytes) {
    const unsigned char* b = Bytes(bytes);
    switch (c.type) {
      case 5: return c.length >= 1 ? b[0] : DecodeByte(bytes);
      case 6: return c.length >= 2 ? GetI16(b) : DecodeShort(bytes);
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
  Out out_;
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
  };
  std::vector<Column> columns_;
  std::size_t valueBound_ = 0;
  std::size_t recLen_ = 0;
  std::string keyName_;
  std::string memoText_;
};

// A reason may quote names as the file holds them: shown through the code
// page, with control bytes written as \xNN, so it stays one line of text.
std::string PrintableReason(const std::string& reason, CodePage cp) {
  std::string out;
  for (char c : BytesToUtf8(reason, cp)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int VskDump(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options o;
  bool help = false;
  if (auto f = ParseArgs(args, o, help)) {
    std::fprintf(err, "vskdump: %s\n%s", f->reason.c_str(), kUsage);
    return f->code;
  }
  if (help) {
    std::fputs(kUsage, out);
    return 0;
  }
  Dump dump(o, out);
  const std::optional<Failure> f = dump.Run();
  const bool written = dump.out().Flush();
  if (f) {
    std::fprintf(err, "vskdump: %s: %s\n", o.file.c_str(), PrintableReason(f->reason, o.codePage).c_str());
    return f->code;
  }
  if (!written) {
    std::fprintf(err, "vskdump: write error: %s\n", dump.out().reason().c_str());
    return 1;
  }
  return 0;
}

}  // namespace vsk
