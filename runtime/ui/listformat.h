#pragma once
// List format texts: the column layout of a list control, one column after the
// other, e.g. "24L(0)|M~Datnumb~@n6@60L(0)|M~Datdesc~@s30@".
//   24       width in dialog units
//   L        alignment: L left, R right, C centred, D decimal
//   (0)      indent (optional)
//   |        a border at the column's right      M  the user may resize the column
//   ~Text~   the column header                  @n6@  the column's picture
// Any other modifier letters are kept as written, so a format read and
// written back is the same text. Parsing never fails: what cannot be read as a
// column ends the list.
#include <string>
#include <string_view>
#include <vector>

class QHeaderView;

namespace vsk::ui {

struct ListColumn {
  int width = 0;          // dialog units
  char align = 'L';
  int indent = 0;
  bool hasIndent = false;
  bool rightBorder = false;
  bool resizable = false;
  std::string modifiers;  // other modifier characters, in their order
  std::string header;
  bool hasHeader = false;
  std::string headerAlign;  // a header alignment written after the header, e.g. "C(0)"
  std::string picture;      // without the @ delimiters, e.g. "n6"
};

std::vector<ListColumn> ParseListFormat(std::string_view text);
std::string WriteListFormat(const std::vector<ListColumn>& columns);

// Qt side: widths in dialog units of the application font.
// Sets the header's section widths (and whether the user may resize them) from
// the columns; sections beyond the columns are left alone.
void ApplyColumnWidths(QHeaderView* header, const std::vector<ListColumn>& columns);
// Stores the header's current section widths into the columns.
void ReadColumnWidths(const QHeaderView* header, std::vector<ListColumn>& columns);

}  // namespace vsk::ui
