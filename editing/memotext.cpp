#include "editing/memotext.h"

#include "editing/slots.h"

namespace vsk {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length in bytes of the line break at text[i], 0 when there is none.
std::size_t LineBreakAt(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
  return 0;
}

}  // namespace

std::string MemoTextFromBytes(std::string_view block, CodePage cp) {
  std::string_view b = block.substr(0, kMemoTextBytes);
  b = b.substr(0, b.find('\0'));
  std::size_t end = b.find_last_not_of(' ');
  b = b.substr(0, end == std::string_view::npos ? 0 : end + 1);
  std::string text;
  std::size_t start = 0;
  while (true) {
    std::size_t crlf = b.find("\r\n", start);
    text += BytesToUtf8(b.substr(start, crlf == std::string_view::npos ? std::string_view::npos : crlf - start), cp);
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

MemoStore MemoBytesFromText(std::string_view block, std::string_view shownText, std::string_view currentText,
                            CodePage cp) {
  MemoStore r;
  if (currentText == shownText) {
    r.ok = true;
    r.bytes = std::string(block.substr(0, kMemoTextBytes));
    return r;
  }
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
    if (!Utf8ToBytes(line, cp, lineBytes, bad)) {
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
  if (bytes.size() > kMemoTextBytes) {
    r.message = "The memo holds at most " + std::to_string(kMemoTextBytes) + " characters.";
    return r;
  }
  bytes.resize(kMemoTextBytes, ' ');
  r.ok = true;
  r.bytes = std::move(bytes);
  r.changed = r.bytes != block.substr(0, kMemoTextBytes);
  return r;
}

}  // namespace vsk
