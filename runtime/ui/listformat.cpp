/*
 * Converts a list control's format text to column records and back, and carries the widths between
 * those records and a Qt header. The parser is one forward pass with a single position that each
 * step moves on, and it stops at the first text that does not start a column. The two header
 * functions pair columns with sections by index and convert between dialog units and pixels with
 * the same base.
 */
#include "runtime/ui/listformat.h"

#include <QHeaderView>
#include <algorithm>
#include <cctype>

#include "runtime/ui/dialogunits.h"

namespace vsk::ui {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at pos (capped at a million; no width is that big).
int ReadInt(std::string_view s, std::size_t& pos) {
  constexpr long kCap = 1000000;
  // The cap is applied after each digit, so the largest intermediate value is 10000009, which fits
  // a 32-bit long however many digits follow. With no digit at pos the result is 0 and pos stays.
  long v = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    v = std::min(kCap, v * 10 + (s[pos] - '0'));
    ++pos;
  }
  return static_cast<int>(v);
}

bool IsAlign(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c == 'L' || c == 'R' || c == 'C' || c == 'D';
}
}  // namespace

// For "24L(0)|M~Datnumb~@n6@" this gives width 24, align L, indent 0, a right border, resizable,
// header "Datnumb" and picture "n6". Each round reads at least one digit, so the loop ends on
// whatever text it gets.
std::vector<ListColumn> ParseListFormat(std::string_view s) {
  std::vector<ListColumn> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (!IsDigit(s[pos])) break;  // every column starts with its width
    ListColumn c;
    c.width = ReadInt(s, pos);
    if (pos < s.size() && IsAlign(s[pos])) c.align = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos++])));
    if (pos < s.size() && s[pos] == '(') {
      ++pos;
      c.indent = ReadInt(s, pos);
      c.hasIndent = true;
      if (pos < s.size() && s[pos] == ')') ++pos;
    }
    // Modifiers up to the header or the picture.
    while (pos < s.size() && s[pos] != '~' && s[pos] != '@' && !IsDigit(s[pos])) {
      char m = s[pos++];
      if (m == '|') c.rightBorder = true;
      else if (m == 'M' || m == 'm') c.resizable = true;
      else c.modifiers += m;
    }
    if (pos < s.size() && s[pos] == '~') {
      std::size_t end = s.find('~', pos + 1);
      if (end == std::string_view::npos) end = s.size();
      c.header = std::string(s.substr(pos + 1, end - pos - 1));
      c.hasHeader = true;
      pos = end < s.size() ? end + 1 : end;
      // An optional header alignment, e.g. C(0), before the picture.
      std::size_t start = pos;
      // A digit here starts the next column, so the digits of an alignment such as C(0) must be
      // skipped inside their brackets.
      while (pos < s.size() && s[pos] != '@' && !IsDigit(s[pos]) && s[pos] != '~') {
        if (s[pos] == '(') {
          while (pos < s.size() && s[pos] != ')') ++pos;
          if (pos < s.size()) ++pos;
        } else {
          ++pos;
        }
      }
      c.headerAlign = std::string(s.substr(start, pos - start));
    }
    if (pos < s.size() && s[pos] == '@') {
      std::size_t end = s.find('@', pos + 1);
      if (end == std::string_view::npos) end = s.size();
      c.picture = std::string(s.substr(pos + 1, end - pos - 1));
      pos = end < s.size() ? end + 1 : end;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Writes the parts in the order the parser expects them. A negative width is written as 0, because
// a minus sign would end the list on reading.
std::string WriteListFormat(const std::vector<ListColumn>& columns) {
  std::string out;
  for (const ListColumn& c : columns) {
    out += std::to_string(c.width < 0 ? 0 : c.width);
    out += c.align;
    if (c.hasIndent) out += "(" + std::to_string(c.indent) + ")";
    if (c.rightBorder) out += '|';
    if (c.resizable) out += 'M';
    out += c.modifiers;
    if (c.hasHeader) out += "~" + c.header + "~" + c.headerAlign;
    out += "@" + c.picture + "@";
  }
  return out;
}

void ApplyColumnWidths(QHeaderView* header, const std::vector<ListColumn>& columns) {
  if (!header) return;
  const DialogUnitBase base = DialogBase();
  // Only indexes that both sides have are touched.
  const int n = std::min<int>(header->count(), static_cast<int>(columns.size()));
  for (int i = 0; i < n; ++i) {
    // Fixed stops the user's dragging but not resizeSection() below.
    header->setSectionResizeMode(i, columns[i].resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    header->resizeSection(i, DluToPixelsX(columns[i].width, base));
  }
}

void ReadColumnWidths(const QHeaderView* header, std::vector<ListColumn>& columns) {
  if (!header) return;
  const DialogUnitBase base = DialogBase();
  const int n = std::min<int>(header->count(), static_cast<int>(columns.size()));
  for (int i = 0; i < n; ++i) columns[i].width = PixelsToDluX(header->sectionSize(i), base);
}

}  // namespace vsk::ui
