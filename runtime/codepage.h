#pragma once
// The one conversion point between a file's bytes and screen text (UTF-8).
// Every byte maps to one character and back, so a text that the user did not
// change converts back to exactly the bytes it came from.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsk {

enum class CodePage { CP437, CP850, CP1252, Latin1 };

// "CP437", "IBM437", "437", "CP850", "IBM850", "850", "CP1252", "WINDOWS-1252",
// "1252", "LATIN1", "ISO-8859-1" (without regard to case); nullopt for an unknown name.
std::optional<CodePage> CodePageByName(std::string_view name);
std::vector<std::string> CodePageNames();

std::string BytesToUtf8(std::string_view bytes, CodePage cp);
// Converts UTF-8 text to bytes. False when a character has no byte in the code
// page (or the text is not UTF-8); badIndex then holds the character's 0-based
// index among the text's characters, and bytes is left as it was.
bool Utf8ToBytes(std::string_view utf8, CodePage cp, std::string& bytes, std::size_t& badIndex);

}  // namespace vsk
