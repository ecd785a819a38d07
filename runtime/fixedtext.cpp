#include "runtime/fixedtext.h"

namespace vsk {

std::string Clip(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Pad(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Sub(std::string_view s, long start, long len) {
  if (len <= 0) return {};
  // Unsigned arithmetic so that no start or length can overflow.
  unsigned long count = static_cast<unsigned long>(len);
  unsigned long first = 1;  // 1-based
  if (start < 1) {
    const unsigned long before = 1UL - static_cast<unsigned long>(start);  // characters before position 1
    if (before >= count) return {};
    count -= before;
  } else {
    first = static_cast<unsigned long>(start);
  }
  if (first > s.size()) return {};
  const unsigned long avail = s.size() - (first - 1);
  return std::string(s.substr(first - 1, count < avail ? count : avail));
}

long InStr(std::string_view needle, std::string_view hay, long start) {
  if (start < 1) start = 1;
  if (static_cast<unsigned long>(start) > hay.size() + 1) return 0;
  std::size_t at = hay.find(needle, static_cast<std::size_t>(start - 1));
  if (at == std::string_view::npos) return 0;
  return static_cast<long>(at) + 1;
}

bool IsUpperLetter(unsigned char c) {
  // Only the ASCII letters: the set is the same on every platform and locale,
  // which is all the scroll-thumb alphabet needs.
  return c >= 'A' && c <= 'Z';
}

}  // namespace vsk
