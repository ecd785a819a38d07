#pragma once
// Formatting by picture, as the run time does it.
//   @N[-][_|0]W[.D]  number: optional leading minus, fill (_ blanks and no grouping,
//                    0 zeros), width W, digit grouping with commas by default, D decimals
//   @S W             text cut to W characters
//   @D1 / d1         date as mm/dd/yy
//   t3 / @T3         time as h:mm with AM or PM
//   n_6, n02, nW     numbers inside texts: n_6 six positions with leading blanks, n02
//                    two digits with leading zeros, n13 thirteen positions grouped
// Pictures are matched without regard to case. A picture never hides data: a
// negative number always shows its minus sign, and a number wider than its
// picture is shown in full.
#include <string>
#include <string_view>

namespace vsk {

std::string FormatPicture(double value, std::string_view picture);
// Text under an @S (or s14) picture: the first W characters, blank-padded to W.
std::string FormatTextPicture(std::string_view text, std::string_view picture);

}  // namespace vsk
