#include "editing/packeddecimal.h"

#include <algorithm>
#include <vector>

namespace vsk {

namespace {

int Clamp0(int v) { return v < 0 ? 0 : v; }

// Nibble k (from 1) of the bytes; nibbles past the end count as 0.
int Nibble(std::string_view bytes, std::size_t k) {
  std::size_t i = (k - 1) / 2;
  unsigned char b = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  return (k % 2 == 1) ? (b >> 4) : (b & 0x0F);
}

}  // namespace

std::size_t PackedDecimalSize(int decSig, int decDec) {
  return static_cast<std::size_t>(Clamp0(decSig) + Clamp0(decDec)) / 2 + 1;
}

std::string PackedDecimalText(std::string_view bytes, int decSig, int decDec) {
  const std::size_t s = Clamp0(decSig), d = Clamp0(decDec);
  // N = the S + D digit nibbles read as one whole number (value × 10^D); kept
  // as decimal digits, least significant first, so nibbles above 9 carry over.
  std::vector<int> n;
  for (std::size_t k = 2; k <= s + d + 1; ++k) {
    int carry = Nibble(bytes, k);
    for (int& digit : n) {
      int v = digit * 10 + carry;
      digit = v % 10;
      carry = v / 10;
    }
    while (carry > 0) {
      n.push_back(carry % 10);
      carry /= 10;
    }
  }
  while (n.size() < d + 1) n.push_back(0);  // at least "0" before the point
  std::string intPart, fracPart;
  for (std::size_t i = n.size(); i-- > d;) intPart += static_cast<char>('0' + n[i]);
  for (std::size_t i = d; i-- > 0;) fracPart += static_cast<char>('0' + n[i]);
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size() - 1));
  fracPart.erase(fracPart.find_last_not_of('0') + 1);
  bool zero = intPart == "0" && fracPart.empty();
  std::string text = (Nibble(bytes, 1) != 0 && !zero) ? "-" : "";
  text += intPart;
  if (!fracPart.empty()) text += "." + fracPart;
  return text;
}

PackStatus PackDecimal(const DecimalNumber& n, int decSig, int decDec, std::string& bytes) {
  const long s = Clamp0(decSig), d = Clamp0(decDec);
  // The digits of |n| × 10^D, rounded to a whole number.
  std::string scaled;
  if (!n.IsZero()) {
    long shift = n.exponent + d;  // where the point falls, counted from the digits' end
    if (shift >= 0) {
      if (static_cast<long>(n.digits.size()) + shift > s + d) return PackStatus::OutOfRange;
      scaled = n.digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
      long keep = static_cast<long>(n.digits.size()) + shift;  // digits left of the cut
      bool roundUp = keep >= 0 && n.digits[static_cast<std::size_t>(keep)] >= '5';
      scaled = keep > 0 ? n.digits.substr(0, static_cast<std::size_t>(keep)) : std::string();
      if (roundUp) {
        std::size_t i = scaled.size();
        while (i > 0 && scaled[i - 1] == '9') scaled[--i] = '0';
        if (i == 0) scaled.insert(scaled.begin(), '1');
        else ++scaled[i - 1];
      }
      if (static_cast<long>(scaled.size()) > s + d) return PackStatus::OutOfRange;
    }
  }
  bool zero = scaled.find_first_not_of('0') == std::string::npos;
  std::string digits = std::string(static_cast<std::size_t>(s + d) - scaled.size(), '0') + scaled;

  std::string out(PackedDecimalSize(decSig, decDec), '\0');
  auto put = [&out](std::size_t k, int v) {  // nibble k from 1
    unsigned char& b = reinterpret_cast<unsigned char&>(out[(k - 1) / 2]);
    b = (k % 2 == 1) ? static_cast<unsigned char>((b & 0x0F) | (v << 4))
                     : static_cast<unsigned char>((b & 0xF0) | v);
  };
  put(1, (n.negative && !zero) ? 8 : 0);
  for (std::size_t i = 0; i < digits.size(); ++i) put(i + 2, digits[i] - '0');
  bytes = out;
  return PackStatus::Ok;
}

std::string PackedDecimalLimitText(int decSig, int decDec) {
  const std::size_t s = Clamp0(decSig), d = Clamp0(decDec);
  std::string t = s > 0 ? std::string(s, '9') : std::string("0");
  if (d > 0) t += "." + std::string(d, '9');
  return t;
}

}  // namespace vsk
