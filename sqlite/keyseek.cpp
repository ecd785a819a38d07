#include "sqlite/keyseek.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "format/packeddecimal.h"

namespace vsk::sql {

namespace {

void BigEndian(std::uint64_t v, std::size_t n, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * (n - 1 - i))) & 0xFF);
}

// The whole number at or below v within [lo, hi]; exact when v is one.
long long FloorIn(const SqlValue& v, long long lo, long long hi, bool& exact) {
  long double x;
  if (v.kind == SqlValue::Int) {
    x = static_cast<long double>(v.i);
    exact = true;
  } else {
    x = std::floor(static_cast<long double>(v.d));
    exact = x == static_cast<long double>(v.d);
  }
  if (x < lo) return exact = false, lo;
  if (x > hi) return exact = false, hi;
  return static_cast<long long>(x);
}

bool PrintableAscii(const std::string& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

bool KeyOrderAgrees(const Column& c, bool keyKeepsCase) {
  if (c.kind != Column::Field || c.element || c.clock != Clock::None) return false;
  switch (c.code) {
    case kTypeLong: return c.length == 4;
    case kTypeShort: return c.length == 2;
    case kTypeByte: return c.length == 1;
    case kTypeReal: return c.length == 8;
    case kTypeDecimal:
      return c.type != SqlType::Text && c.dec <= 15 &&
             c.length == PackedDecimalSize(c.sig, c.dec);
    case kTypeString:
    case kTypePictureString: return keyKeepsCase && c.length > 0;
    default: return false;
  }
}

bool LowerKeyBytes(const Column& c, const SqlValue& v, bool followed, std::string& bytes, bool& exact) {
  bytes.clear();
  exact = false;
  const bool number = v.kind == SqlValue::Int || (v.kind == SqlValue::Real && !std::isnan(v.d));
  switch (c.code) {
    case kTypeLong:
    case kTypeShort:
    case kTypeByte: {
      if (!number) return false;
      const int n = static_cast<int>(c.length);
      const long long lo = c.code == kTypeByte ? 0 : n == 2 ? INT16_MIN : INT32_MIN;
      const long long hi = c.code == kTypeByte ? 255 : n == 2 ? INT16_MAX : INT32_MAX;
      const long long x = FloorIn(v, lo, hi, exact);
      if (c.code == kTypeByte) {
        bytes += static_cast<char>(x);
        return true;
      }
      const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
      BigEndian((static_cast<std::uint64_t>(x) & ((sign << 1) - 1)) ^ sign, static_cast<std::size_t>(n), bytes);
      return true;
    }
    case kTypeReal: {
      if (!number) return false;
      double x = v.kind == SqlValue::Int ? static_cast<double>(v.i) : v.d;
      exact = v.kind == SqlValue::Real || static_cast<long double>(x) == static_cast<long double>(v.i);
      // -0 and 0 are one value to SQLite but two to the key: from -0.
      if (x == 0) {
        x = -0.0;
        exact = false;
      }
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      bits = (bits >> 63) ? ~bits : bits ^ (std::uint64_t{1} << 63);
      BigEndian(bits, 8, bytes);
      return true;
    }
    case kTypeDecimal: {
      if (!number) return false;
      const int digits = c.sig + c.dec;
      long double scale = 1;
      for (int i = 0; i < c.dec; ++i) scale *= 10;
      long double limit = 1;
      for (int i = 0; i < digits; ++i) limit *= 10;
      limit -= 1;
      long double x = v.kind == SqlValue::Int ? static_cast<long double>(v.i) * scale
                                              : static_cast<long double>(v.d) * scale;
      long double f = std::floor(x);
      exact = f == x;
      // A REAL that is the double nearest to a decimal (as the column gives
      // them: digits over a power of ten) is that decimal.
      if (!exact && v.kind == SqlValue::Real && std::fabs(x) < 1e18L) {
        const long double r = std::round(x);
        if (static_cast<double>(static_cast<double>(r) / static_cast<double>(scale)) == v.d) f = r, exact = true;
      }
      if (f < -limit) f = -limit, exact = false;
      if (f > limit) f = limit, exact = false;
      const bool negative = f < 0 || f == 0;  // zero from its negative form, which sorts first
      if (f == 0) exact = false;
      unsigned long long mag = static_cast<unsigned long long>(std::fabs(f));
      // Sign nibble, the digits, a spare nibble when they leave one.
      std::string nibbles(c.length * 2, '\0');
      nibbles[0] = negative ? 0 : 8;
      for (int i = digits; i >= 1; --i) {
        const int d = static_cast<int>(mag % 10);
        mag /= 10;
        nibbles[static_cast<std::size_t>(i)] = static_cast<char>(negative ? 9 - d : d);
      }
      for (std::size_t i = static_cast<std::size_t>(digits) + 1; i < nibbles.size(); ++i)
        nibbles[i] = static_cast<char>(negative ? 9 : 0);
      for (std::size_t i = 0; i < c.length; ++i)
        bytes += static_cast<char>((nibbles[2 * i] << 4) | nibbles[2 * i + 1]);
      return true;
    }
    case kTypeString:
    case kTypePictureString: {
      if (v.kind != SqlValue::Text || !PrintableAscii(v.t)) return false;
      std::string t = v.t;
      exact = true;
      // A record's text is clipped, so it never ends in a blank.
      while (!t.empty() && t.back() == ' ') t.pop_back(), exact = false;
      if (t.size() > c.length) t.resize(c.length), exact = false;
      bytes = t;
      bytes.resize(c.length, followed && exact ? ' ' : '\0');
      return true;
    }
    default: return false;
  }
}

void SeekKey(ScanPosition& pos, BinFile& keyFile, const std::string& seek) {
  auto compare = [&](const KeyPageEntry& e) {
    return std::memcmp(e.key.data(), seek.data(), std::min(e.key.size(), seek.size()));
  };
  // The entries above the leaves carry the last key of their child (as the
  // files written here do) or its first; which one, the first child read
  // shows, and a descent by the wrong one is made again by the other.
  enum class Carries { Unknown, Last, First } carries = Carries::Unknown;
  const std::int64_t levels = std::min<std::int64_t>(pos.levels, std::max<std::int64_t>(pos.pagesInFile - 1, 1));
  for (int attempt = 0; attempt < 2; ++attempt) {
    pos.pagesWalked = 0;
    pos.walkDirection = 0;
    pos.fault = KeyFault::None;
    pos.faultPage = 0;
    std::int32_t p = pos.root;
    std::string parentKey;
    bool again = false;
    for (std::int64_t level = 0; level < levels && !again; ++level) {
      ReadKeyPage(pos, keyFile, p);
      const auto& entries = pos.page.entries;
      // A child whose first and last keys differ tells which its parent's entry carries.
      if (level > 0 && carries == Carries::Unknown && !entries.empty() &&
          entries.front().key != entries.back().key) {
        if (entries.back().key == parentKey) {
          carries = Carries::Last;
        } else if (entries.front().key == parentKey) {
          carries = Carries::First;
          again = attempt == 0;
          break;
        }
      }
      if (level + 1 == levels || entries.empty()) break;
      std::size_t j;
      if (carries == Carries::First) {
        // The last child whose first key lies below seek.
        j = 0;
        while (j + 1 < entries.size() && compare(entries[j + 1]) < 0) ++j;
      } else {
        // The first child whose last key is not below seek (else the last).
        j = 0;
        while (j + 1 < entries.size() && compare(entries[j]) < 0) ++j;
      }
      parentKey = entries[j].key;
      const std::int32_t child = entries[j].value;
      if (child == p) break;
      p = child;
    }
    if (!again) break;
  }
  // From the leaf reached, forward to the first entry not below seek.
  pos.entry = 0;
  pos.current = 0;
  pos.at = ScanAt::BeforeFirst;
  for (;;) {
    NxtRec(pos, keyFile);
    if (pos.at != ScanAt::OnRecord) return;
    if (seek.empty() || compare(pos.page.entries[static_cast<std::size_t>(pos.entry) - 1]) >= 0) return;
  }
}

}  // namespace vsk::sql
