#include "editing/memotext.h"

#include <algorithm>

#include "editing/slots.h"

namespace vsk {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A CR or LF byte that is not part of a CR LF pair is shown as the glyph the
// DOS code pages draw for it, so that the text control does not take it for
// a line break (which would store it as CR LF). No code page here has a byte
// of its own for these two characters.
constexpr std::string_view kLoneCr = "\xE2\x99\xAA";  // U+266A
constexpr std::string_view kLoneLf = "\xE2\x97\x99";  // U+25D9

// One line's bytes as text: the code page's characters, lone CR and LF as
// their glyphs.
std::string LineText(std::string_view bytes, CodePage cp) {
  std::string text;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    text += BytesToUtf8(bytes.substr(start, i - start), cp);
    if (i < bytes.size()) text += bytes[i] == '\r' ? kLoneCr : kLoneLf;
    start = i + 1;
  }
  return text;
}

// One line's text as bytes (the glyphs of CR and LF as those bytes). On a
// character the code page lacks: false, with badIndex its index among the
// line's characters.
bool LineBytes(std::string_view line, CodePage cp, std::string& bytes, std::size_t& badIndex) {
  std::string out;
  std::size_t start = 0, chars = 0;
  for (std::size_t i = 0; i <= line.size();) {
    const bool cr = line.substr(i, kLoneCr.size()) == kLoneCr;
    const bool lf = !cr && line.substr(i, kLoneLf.size()) == kLoneLf;
    if (i < line.size() && !cr && !lf) {
      if (!IsContinuation(line[i])) ++chars;
      ++i;
      continue;
    }
    std::string_view piece = line.substr(start, i - start);
    std::string pieceBytes;
    std::size_t bad = 0;
    if (!Utf8ToBytes(piece, cp, pieceBytes, bad)) {
      std::size_t pieceChars = 0;
      for (char c : piece) pieceChars += IsContinuation(c) ? 0 : 1;
      badIndex = chars - pieceChars + bad;
      return false;
    }
    out += pieceBytes;
    if (i == line.size()) break;
    out += cr ? '\r' : '\n';
    ++chars;
    i += (cr ? kLoneCr : kLoneLf).size();
    start = i;
  }
  bytes = std::move(out);
  return true;
}

// Length in bytes of the line break at text[i], 0 when there is none.
std::size_t LineBreakAt(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
  return 0;
}

}  // namespace

std::string MemoTextFromBytes(std::string_view block, CodePage cp) {
  std::string_view b = block;
  b = b.substr(0, b.find('\0'));
  std::size_t end = b.find_last_not_of(' ');
  b = b.substr(0, end == std::string_view::npos ? 0 : end + 1);
  std::string text;
  std::size_t start = 0;
  while (true) {
    std::size_t crlf = b.find("\r\n", start);
    text += LineText(b.substr(start, crlf == std::string_view::npos ? std::string_view::npos : crlf - start), cp);
    if (crlf == std::string_view::npos) break;
    text += '\n';
    start = crlf + 2;
  }
  return text;
}

std::size_t MemoStoredLength(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t br = LineBreakAt(text, i)) {
      n += 2;
      i += br;
      continue;
    }
    if (!IsContinuation(text[i])) ++n;
    ++i;
  }
  return n;
}

std::string CutMemoText(std::string_view text, std::size_t maxBytes) {
  std::size_t n = 0, i = 0;
  while (i < text.size()) {
    std::size_t step, cost;
    if (std::size_t br = LineBreakAt(text, i)) {
      step = br;
      cost = 2;
    } else {
      step = 1;
      while (i + step < text.size() && IsContinuation(text[i + step])) ++step;
      cost = 1;
    }
    if (n + cost > maxBytes) break;
    n += cost;
    i += step;
  }
  return std::string(text.substr(0, i));
}

std::string MemoLimitMessage(std::size_t maxBytes) {
  return "The memo holds at most " + std::to_string(maxBytes) + " characters.";
}

MemoStore MemoBytesFromText(std::string_view block, std::string_view shownText, std::string_view currentText,
                            CodePage cp, std::size_t maxBytes) {
  MemoStore r;
  if (currentText == shownText) {
    r.ok = true;
    r.bytes = std::string(block);
    return r;
  }
  maxBytes = std::min(maxBytes, block.size());
  std::string bytes;
  std::size_t start = 0, charsBefore = 0;
  for (std::size_t i = 0; i <= currentText.size();) {
    std::size_t br = i < currentText.size() ? LineBreakAt(currentText, i) : 0;
    if (i < currentText.size() && br == 0) {
      ++i;
      continue;
    }
    std::string_view line = currentText.substr(start, i - start);
    std::string lineBytes;
    std::size_t bad = 0;
    if (!LineBytes(line, cp, lineBytes, bad)) {
      // Report the character by its place in the whole text.
      r.message = CodePageMessage("Memo", currentText, charsBefore + bad, cp);
      return r;
    }
    bytes += lineBytes;
    if (i == currentText.size()) break;
    bytes += "\r\n";
    charsBefore += lineBytes.size() + br;
    i += br;
    start = i;
  }
  if (bytes.size() > maxBytes) {
    r.message = MemoLimitMessage(maxBytes);
    return r;
  }
  bytes.resize(block.size(), ' ');
  r.ok = true;
  r.bytes = std::move(bytes);
  r.changed = r.bytes != block;
  return r;
}

}  // namespace vsk
