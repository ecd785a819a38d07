#pragma once
// Formatting by picture, as the run time does it.
//   @N[-][_|0]W[.D]  number: optional leading minus, fill (_ blanks and no grouping,
//                    0 zeros and no grouping), width W, digit grouping with commas
//                    by default, D decimals (rounded half away from zero); right-
//                    aligned in W positions. W counts sign, commas and point.
//   @S W             text cut to W characters (the width is the number in the five
//                    characters after "@S"; a bare "@S" shows nothing)
//   @D1 / d1         date as mm/dd/yy (@D2: mm/dd/yyyy)
//   t3 / @T3         time as h:mm with AM or PM, no blank before it: "1:05PM";
//                    midnight is "12:00AM", noon "12:00PM"
//   n_6, n02, nW     numbers inside texts: n_6 six positions with leading blanks, n02
//                    two digits with leading zeros, n13 thirteen positions grouped
// Pictures are matched without regard to case; the leading "@" may be left out.
// A picture never hides data: a negative number always shows its minus sign
// (a value that rounds to zero shows none), a number wider than its picture is
// shown in full, and zero shows as "0". A date or time of 0 (none) gives an empty
// text; one that the picture cannot show (below 0, a time past 8640000, another
// @D or @T style) and a value under an unknown picture show as the plain number.
#include <optional>
#include <string>
#include <string_view>

namespace vsk {

std::string FormatPicture(double value, std::string_view picture);
// Text under an @S (or s14) picture: the first W characters, blank-padded to W.
// Under a number, date or time picture the text shows the number it spells
// (TextToNumber); under an empty or unknown picture it is returned unchanged.
std::string FormatTextPicture(std::string_view text, std::string_view picture);

// What a picture is, as FormatPicture reads it.
enum class PictureKind { None, Number, Text, Date, Time };
struct PictureInfo {
  PictureKind kind = PictureKind::None;  // None: empty or unknown (values show as plain numbers)
  int width = 0;      // Number: W; Text: W
  int decimals = 0;   // Number: D
  bool grouped = false;  // Number: digits grouped with commas
  bool zeros = false;    // Number: filled with zeros (and not grouped)
  int style = 0;      // Date, Time: the number after D or T
};
PictureInfo DescribePicture(std::string_view picture);
// FormatPicture and FormatTextPicture under a picture read once, appending to
// out: for work that formats one field of many records.
void AppendPicture(double value, const PictureInfo& picture, std::string& out);
void AppendTextPicture(std::string_view text, const PictureInfo& picture, std::string& out);
// True for a picture the run time shows: blank, or a number, text, date (@D1,
// @D2) or time (@T3) picture. "zzz", "@D9" and "@Q" are not.
bool PictureShowable(std::string_view picture);
// Why a picture is refused where the user types one; empty when it is shown.
std::string PictureRefusal(std::string_view picture);

// The value that a text typed under a picture stands for, as plain number
// text for the strict number reading (editing/numbertext.h); nullopt when the
// picture cannot read the text. A plain number is taken under every picture.
//   number: grouped ("1,234.50") or plain digits, blanks around
//   date:   mm/dd/yy, m/d/yyyy or yyyy-mm-dd; a two-digit year takes the
//           century that puts the date after the day 80 years before `today`
//           (a date serial) and at most 20 years after it; an empty text is 0
//           (no date)
//   time:   h:mm or h:mm:ss, with AM or PM or on the 24-hour clock ("4:17PM",
//           "16:17"); an empty text is 0 (no time)
// Texts under other pictures are returned as they are.
std::optional<std::string> PictureTextToNumberText(std::string_view text, std::string_view picture, long today);

}  // namespace vsk
