#pragma once
// Fixed-length, blank-padded texts. Positions count from 1.
#include <string>
#include <string_view>

namespace vsk {

std::string Clip(std::string_view s);                    // trailing blanks removed
std::string Pad(std::string_view s, std::size_t width);  // blank-padded, or cut, to width
std::string Upper(std::string_view s);                   // ASCII letters upper-cased
std::string Lower(std::string_view s);                   // ASCII letters lower-cased
// Characters start..start+len-1 (1-based); parts outside the text are left out.
std::string Sub(std::string_view s, long start, long len);
// 1-based position of needle in hay at or after start, 0 when absent.
long InStr(std::string_view needle, std::string_view hay, long start = 1);
// The run time's upper-case letter test for one character: "A" to "Z" only,
// so the set is the same on every platform, locale and code page.
bool IsUpperLetter(unsigned char c);

}  // namespace vsk
