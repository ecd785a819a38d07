#include "format/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/datetime.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"

namespace vsk {


void FieldRawInto(std::string_view data, std::size_t offset, std::size_t length, char (&out)[kFieldTextSize]) {
  std::memset(out, ' ', kFieldTextSize);
  if (offset < data.size()) {
    const std::size_t n = std::min({length, kFieldTextSize, data.size() - offset});
    std::memcpy(out, data.data() + offset, n);
  }
}

std::string FieldRaw(std::string_view data, std::size_t offset, std::size_t length) {
  char raw[kFieldTextSize];
  FieldRawInto(data, offset, length, raw);
  return std::string(raw, kFieldTextSize);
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
    case kTypeLong:
    case kTypeDBaseMemo: return DecodeLong(raw);
    case kTypeReal: return DecodeReal(raw);
    case kTypeString:
    case kTypePictureString:
    case kTypeDBaseCharacter:
    case kTypeDBaseLogical: return TextToNumber(raw);
    case kTypeByte: return DecodeByte(raw);
    case kTypeShort: return DecodeShort(raw);
    case kTypeDecimal: return DecodeDecimal(raw.substr(0, std::min(fieldLength, raw.size())), sig, dec);
    case kTypeDBaseNumeric: return DecodeDBaseNumeric(raw, sig, dec);
    case kTypeDBaseDate: return static_cast<double>(DecodeDBaseDate(raw));
    default: return std::nullopt;  // GROUP and codes without a type
  }
}

}  // namespace vsk
