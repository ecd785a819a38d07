#pragma once
// The memo editor's text: the text bytes of a memo's blocks (252 a block)
// shown as editable text and stored back, through the file's code page.
//
// Shown: the bytes up to the first NUL (the rest of the block is not text),
// trailing blanks left out, each CR LF pair as one line break ("\n"). A lone
// CR or LF byte shows as its DOS glyph (U+266A, U+25D9), which the text
// control keeps as one character; every other byte goes through the code page.
// Stored: the text's bytes, each line break ("\n", "\r\n" or a lone "\r") as
// CR LF, the two glyphs as the CR and LF bytes, blank-padded to the bytes
// read. A text
// the user did not change stores the block exactly as it was read, so opening
// the memo and pressing OK changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/codepage.h"

namespace vsk {

constexpr std::size_t kMemoTextBytes = 252;

std::string MemoTextFromBytes(std::string_view block, CodePage cp);

// The bytes the text takes in the block: one per character, two per line
// break. The editor keeps this at most kMemoTextBytes.
std::size_t MemoStoredLength(std::string_view text);
// The longest start of the text whose stored length is at most maxBytes (the
// editor shows the cut text, so nothing is dropped unseen).
std::string CutMemoText(std::string_view text, std::size_t maxBytes = kMemoTextBytes);

struct MemoStore {
  bool ok = false;
  bool changed = false;  // false: the block's bytes stay as they are; nothing need be written
  std::string bytes;     // the bytes to write (when ok), as many as block holds
  std::string message;   // why the text was refused
};
// shownText is the text the editor was opened with (MemoTextFromBytes of
// block), currentText the text at OK. A text that stores more than
// maxBytes (at most block's size) is refused with a message saying how many
// characters fit.
MemoStore MemoBytesFromText(std::string_view block, std::string_view shownText, std::string_view currentText,
                            CodePage cp, std::size_t maxBytes = SIZE_MAX);
// "The memo holds at most N characters."
std::string MemoLimitMessage(std::size_t maxBytes);

}  // namespace vsk
