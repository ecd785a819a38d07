#pragma once
// Field values decoded from a record's bytes, by type code:
//   1 LONG, 13 dBase memo   signed 32-bit little-endian
//   2 REAL                  IEEE-754 double, little-endian
//   3, 4, 9, 11             text (read as a number where a number is wanted)
//   5 BYTE                  unsigned 8-bit
//   6 SHORT                 signed 16-bit little-endian
//   7 GROUP                 no value of its own
//   8 DECIMAL               packed decimal, two digits per byte, sign nibble first
//   10 dBase numeric text, 12 dBase date text (yyyymmdd)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/fieldtype.h"
#include "format/packeddecimal.h"

namespace vsk {

inline constexpr std::size_t kFieldTextSize = 255;

// The field's bytes as the run time takes them: length bytes of data that begin
// at offset (0-based), cut at 255 and blank-padded to 255 characters.
std::string FieldRaw(std::string_view data, std::size_t offset, std::size_t length);
// The same 255 characters written into out, for loops that format many cells.
void FieldRawInto(std::string_view data, std::size_t offset, std::size_t length, char (&out)[kFieldTextSize]);

// Fixed-size values; bytes missing from a short field read as blanks, as in a
// blank-padded copy.
std::int32_t DecodeLong(std::string_view bytes);
std::int16_t DecodeShort(std::string_view bytes);
std::uint8_t DecodeByte(std::string_view bytes);
double DecodeReal(std::string_view bytes);

// dBase numeric text: the first sig characters are the integer part, the next
// dec characters the digits after the point; negative when the integer part
// carries a minus sign ("  -0.50" with sig 6, dec 2 is -0.5).
double DecodeDBaseNumeric(std::string_view raw, int sig, int dec);
// dBase date text yyyymmdd as a Clarion date serial.
long DecodeDBaseDate(std::string_view raw);

// The number that a numeric picture formats for a field of this type: none for
// GROUP and for type codes outside 1 to 13. raw is FieldRaw's text.
std::optional<double> FieldNumber(std::uint8_t type, std::string_view raw, int sig, int dec,
                                  std::size_t fieldLength);


}  // namespace vsk
