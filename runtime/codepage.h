#pragma once
// The one conversion point between a file's bytes and screen text (UTF-8).
// Every byte maps to one character and back, so a text that the user did not
// change converts back to exactly the bytes it came from.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsk {

enum class CodePage {
  CP437, CP850, CP852, CP855, CP857, CP860, CP861, CP863, CP865, CP866,
  CP1250, CP1251, CP1252, ISO8859_1, MAZOVIA
};

// A code page by its name ("CP852", "ISO-8859-1", "MAZOVIA"; without regard
// to case) or, for the numbered ones, its bare number ("852"); nullopt for an
// unknown name.
std::optional<CodePage> CodePageByName(std::string_view name);
// Every code page's name, in the order of the enumeration.
std::vector<std::string> CodePageNames();
// The name shown, stored and accepted: "CP437" ... "ISO-8859-1", "MAZOVIA".
std::string CodePageName(CodePage cp);

// For comparing texts without regard to case: each byte mapped to the byte of
// its character's lower-case form in the same code page, or to itself when the
// code page has no such form.
std::array<unsigned char, 256> LowerCaseBytes(CodePage cp);

std::string BytesToUtf8(std::string_view bytes, CodePage cp);

// A name from the file system (a file's or folder's name) as text: the
// system's own UTF-8, never the data's code page; a byte that is not part of
// valid UTF-8 is written as \xNN.
std::string FileNameText(std::string_view bytes);
// Each byte's character as UTF-8 (1 to 3 bytes): for writers that convert
// many texts. Built once per code page.
struct Utf8Table {
  char bytes[256][4];
  unsigned char length[256];
  bool same[256];        // the byte is its own UTF-8
  bool asciiSame = false;  // so are all of 0x20 to 0x7E
};
const Utf8Table& Utf8TableOf(CodePage cp);
// Converts UTF-8 text to bytes. False when a character has no byte in the code
// page (or the text is not UTF-8); badIndex then holds the character's 0-based
// index among the text's characters, and bytes is left as it was.
bool Utf8ToBytes(std::string_view utf8, CodePage cp, std::string& bytes, std::size_t& badIndex);

}  // namespace vsk
