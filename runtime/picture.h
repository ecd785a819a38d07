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
#include <string>
#include <string_view>

namespace vsk {

std::string FormatPicture(double value, std::string_view picture);
// Text under an @S (or s14) picture: the first W characters, blank-padded to W.
// Under a number, date or time picture the text shows the number it spells
// (TextToNumber); under an empty or unknown picture it is returned unchanged.
std::string FormatTextPicture(std::string_view text, std::string_view picture);

}  // namespace vsk
