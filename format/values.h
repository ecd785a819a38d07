#pragma once
// Field values as the grid, find and the pictures take them: the field's
// text, and the number a numeric picture formats, read through the codec of
// the field's type (format/fieldcodec.h). Texts (STRING, dBase character and
// logical) read as a number where a number is wanted; dBase numeric and date
// fields are texts of digits; a GROUP has no value of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/fieldcodec.h"
#include "format/fieldtype.h"
#include "format/packeddecimal.h"

namespace vsk {

inline constexpr std::size_t kFieldTextSize = 255;

// The field's bytes as the run time takes them: length bytes of data that begin
// at offset (0-based), cut at 255 and blank-padded to 255 characters.
std::string FieldRaw(std::string_view data, std::size_t offset, std::size_t length);
// The same 255 characters written into out, for loops that format many cells.
void FieldRawInto(std::string_view data, std::size_t offset, std::size_t length, char (&out)[kFieldTextSize]);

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
