#include "format/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "format/bytes.h"
#include "runtime/datetime.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"

namespace vsk {

namespace {

// Copies the first n bytes of a field, blank-padded.
template <std::size_t N>
void Fixed(std::string_view bytes, unsigned char (&out)[N]) {
  std::memset(out, ' ', N);
  std::memcpy(out, bytes.data(), std::min(bytes.size(), N));
}

// Nibble k (from 1) of a packed field; 0 past its bytes.
int Nibble(std::string_view bytes, std::size_t k) {
  const std::size_t byte = (k - 1) / 2;
  if (byte >= bytes.size()) return 0;
  const unsigned char b = static_cast<unsigned char>(bytes[byte]);
  return (k % 2 == 1) ? (b >> 4) : (b & 0x0F);
}

}  // namespace

std::string FieldRaw(std::string_view data, std::size_t offset, std::size_t length) {
  std::string raw(kFieldTextSize, ' ');
  if (offset < data.size()) {
    const std::size_t n = std::min({length, kFieldTextSize, data.size() - offset});
    std::memcpy(raw.data(), data.data() + offset, n);
  }
  return raw;
}

std::int32_t DecodeLong(std::string_view bytes) {
  unsigned char b[4];
  Fixed(bytes, b);
  return GetI32(b);
}

std::int16_t DecodeShort(std::string_view bytes) {
  unsigned char b[2];
  Fixed(bytes, b);
  return GetI16(b);
}

std::uint8_t DecodeByte(std::string_view bytes) {
  return bytes.empty() ? static_cast<std::uint8_t>(' ') : static_cast<std::uint8_t>(bytes[0]);
}

double DecodeReal(std::string_view bytes) {
  unsigned char b[8];
  Fixed(bytes, b);
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double DecodeDecimal(std::string_view bytes, int sig, int dec) {
  sig = std::max(sig, 0);
  dec = std::max(dec, 0);
  const bool negative = Nibble(bytes, 1) != 0;
  double intPart = 0;
  for (int k = 2; k <= sig + 1; ++k) intPart = intPart * 10 + Nibble(bytes, k);
  double frac = 0, div = 1;
  for (int k = sig + 2; k <= sig + dec + 1; ++k) {
    frac = frac * 10 + Nibble(bytes, k);
    div *= 10;
  }
  const double value = intPart + frac / div;
  return negative ? 0 - value : value;
}

std::size_t WriteDecimalText(char* out, std::string_view bytes, int sig, int dec) {
  sig = std::clamp(sig, 0, 255);
  dec = std::clamp(dec, 0, 255);
  const std::size_t total = static_cast<std::size_t>(sig + dec);
  // Digit values, most significant first, behind one spare place for a carry
  // out of nibbles above 9 (each place carries at most 1 into the next).
  unsigned char digits[2 * 255 + 1];
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // Digit i is nibble i + 1: the low half of byte i / 2 for odd i, the high half
  // for even i. The field's bytes hold the first `held` digits; the rest are 0.
  const std::size_t held = bytes.empty() ? 0 : std::min(total, 2 * bytes.size() - 1);
  unsigned any = 0, above9 = 0;
  for (std::size_t i = 1; i <= held; ++i) {
    const unsigned v = i % 2 ? b[i / 2] & 0x0F : b[i / 2] >> 4;
    digits[i] = static_cast<unsigned char>(v);
    any |= v;
    above9 |= (v + 6) & 0x10;  // set for 10 to 15
  }
  std::memset(digits + held + 1, 0, total - held);
  const bool carries = above9 != 0;
  digits[0] = 0;
  if (carries) {
    int carry = 0;
    for (std::size_t i = total; i > 0; --i) {
      const int v = digits[i] + carry;
      digits[i] = static_cast<unsigned char>(v % 10);
      carry = v / 10;
    }
    digits[0] = static_cast<unsigned char>(carry);
  }
  const std::size_t intEnd = total - static_cast<std::size_t>(dec) + 1;  // digits[0, intEnd) before the point
  // A carry keeps the value, so it is non-zero exactly when a digit was.
  std::size_t n = 0;
  if (any != 0 && Nibble(bytes, 1) != 0) out[n++] = '-';
  std::size_t first = 0;
  while (first + 1 < intEnd && digits[first] == 0) ++first;
  for (std::size_t i = first; i < intEnd; ++i) out[n++] = static_cast<char>('0' + digits[i]);
  if (dec > 0) {
    out[n++] = '.';
    for (std::size_t i = intEnd; i <= total; ++i) out[n++] = static_cast<char>('0' + digits[i]);
  }
  return n;
}

void AppendDecimalText(std::string& out, std::string_view bytes, int sig, int dec) {
  char text[kDecimalTextMax];
  out.append(text, WriteDecimalText(text, bytes, sig, dec));
}

double DecodeDBaseNumeric(std::string_view raw, int sig, int dec) {
  sig = std::clamp(sig, 0, static_cast<int>(raw.size()));
  dec = std::clamp(dec, 0, static_cast<int>(raw.size()) - sig);
  const std::string_view intText = raw.substr(0, static_cast<std::size_t>(sig));
  const bool negative = intText.find('-') != std::string_view::npos;
  double value = std::fabs(TextToNumber(intText));
  double frac = 0, div = 1;
  for (int i = 0; i < dec; ++i) {
    const char c = raw[static_cast<std::size_t>(sig + i)];
    frac = frac * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
    div *= 10;
  }
  value += frac / div;
  return negative ? 0 - value : value;
}

long DecodeDBaseDate(std::string_view raw) {
  auto part = [&](long start, long len) {
    return static_cast<int>(NumberToInt(TextToNumber(Sub(raw, start, len))));
  };
  return DateSerial(part(5, 2), part(7, 2), part(1, 4));
}

std::optional<double> FieldNumber(std::uint8_t type, std::string_view raw, int sig, int dec,
                                  std::size_t fieldLength) {
  switch (type) {
    case 1:
    case 13: return DecodeLong(raw);
    case 2: return DecodeReal(raw);
    case 3:
    case 4:
    case 9:
    case 11: return TextToNumber(raw);
    case 5: return DecodeByte(raw);
    case 6: return DecodeShort(raw);
    case 8: return DecodeDecimal(raw.substr(0, std::min(fieldLength, raw.size())), sig, dec);
    case 10: return DecodeDBaseNumeric(raw, sig, dec);
    case 12: return static_cast<double>(DecodeDBaseDate(raw));
    default: return std::nullopt;  // GROUP and codes without a type
  }
}

ValueClass ClassOf(std::uint8_t type) {
  switch (type) {
    case 1:
    case 5:
    case 6:
    case 13: return ValueClass::Integer;
    case 2: return ValueClass::Real;
    case 8: return ValueClass::Decimal;
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
    case 12: return ValueClass::Text;
    case 7: return ValueClass::Group;
    default: return ValueClass::Unknown;
  }
}

}  // namespace vsk
