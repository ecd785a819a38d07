#pragma once
// The record grid of the scanner: one page of rows at a time over a scanned
// file, in record order or in a key's order, and the twenty field columns
// taken from a window of the file's field order that moves ten fields at a
// time. Toolkit-free: the window maps its keys, wheel and scroll bar to these
// calls, shows the rows and columns, and reports the page size, the column
// the user clicked and the widths the user gave the columns.
//
// Rows are rebuilt from the file, never edited in place. A fill reads exactly
// the records it adds, one positioned read per row; in key order it reads one
// key page for each page boundary it crosses, plus one to return to a row's
// page when the scan position stands elsewhere.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/slots.h"
#include "format/scanfile.h"
#include "scanner/columnwidth.h"
#include "runtime/codepage.h"
#include "scanner/find.h"
#include "scanner/gridsizes.h"

namespace vsk {

class Definitions;

// One row of the page. Cells hold the record's display bytes as FormatField
// gives them; screen text comes from Grid::CellText.
struct GridRow {
  std::string label;  // RecordLabel; a record the file does not hold shows its number and "?"
  std::array<std::string, kGridFields> cells;  // cell k - 1 shows the k-th shown field, at most 50 characters
  // The whole text of a cell that is cut or of a dimensioned field; empty
  // for a plain field that its cell shows whole.
  std::array<std::string, kGridFields> tips;
  std::array<bool, kGridFields> cut{};  // the cell holds only the start of its text
  RowPosition position;  // record number and, in key order, key page and entry
  bool unreadable = false;
  bool locked = false;  // unreadable because another program's lock refused the read
};

// A field column (grid column k + 1 for k = 1 to 20) after the column set-up.
struct GridColumn {
  std::string header;  // bytes: the description or the name after its ":"; empty when no field is shown
  int width = 0;       // dialog units; 0 when no field is shown
  bool sized = false;  // the user gave the width (else it is fitted to the field's texts)
  char align = 'L';    // 'L' or 'R'
  int field = 0;       // field number shown, 0 when none
  int mapIndex = 0;    // the field's ColumnMap entry (1 to 20), 0 when none
};

struct FieldButtons {
  bool left = false;   // ?FIELDLEFT
  bool right = false;  // ?FIELDRIGHT
};
struct PageButtons {
  bool left10 = false;   // ?LEFT10
  bool right10 = false;  // ?RIGHT10
};

// The selected rows as tab-separated text: a header line of the column
// headers as shown, then one line per row. refused: more rows than allowed.
struct CopyText {
  std::string text;  // UTF-8
  std::int64_t rows = 0;
  bool refused = false;
};
inline constexpr std::size_t kMaxCopyRows = 100000;

// The list format of the window definition: "Del. Rec #" and "Field 01" to
// "Field 20", 40 dialog units each.
std::string DefaultListFormat();

class Grid {
 public:
  // datnumb: the file's dictionary entry, 0 when it has none (nothing is then
  // read from or written to the dictionary).
  Grid(ScanFile& file, Definitions& definitions, std::int32_t datnumb);

  // --- Page -----------------------------------------------------------------
  // The number of rows the list shows (at least 1). A change rebuilds a page
  // that holds rows.
  void SetPageSize(int rows);
  int pageSize() const { return pageSize_; }

  int rowCount() const { return static_cast<int>(rows_.size()); }
  bool empty() const { return rows_.empty(); }
  const GridRow& row(int i) const { return rows_.at(static_cast<std::size_t>(i - 1)); }  // i from 1
  const std::vector<GridRow>& rows() const { return rows_; }
  // The selected row, from 1; 0 when the grid is empty.
  int selected() const { return selected_; }
  // Selects row i (kept within the page), as a click on it does.
  void Select(int i);
  int ScrollThumb() const { return thumb_; }  // 0 top, 50 inside, 100 bottom
  // Where the scroll bar's thumb stands, 0 to 100: in record order in
  // proportion to the first row's record number, in key order ScrollThumb.
  int ThumbPosition() const;
  // Record order only: the thumb dragged to percent; the page then starts at
  // the record that part of the file holds. False (nothing done) in key order.
  bool DragThumb(int percent);
  // "Record n of N" for the selected row, " (deleted)" after a deleted
  // record's; empty when the grid is empty.
  std::string RecordStatus() const;

  // The row of the current record of the scan position.
  GridRow BuildRow();
  // Fetch up to RowsToFill rows after the last row / before the first row,
  // starting from the scan position. RowsToFill counts down as rows come.
  void FillForward();
  void FillBackward();
  // Rebuilds the page: from the top when the grid is empty, else after the
  // first row's stored position; a page cut short by the end is filled from
  // before it.
  void ResetGrid();
  // Rebuilds the page from the same first record, reading every row again.
  void RefreshGrid();

  void ScrollUp();
  void ScrollDown();
  void PageUp();
  void PageDown();
  void ScrollTop();
  void ScrollBottom();

  // A run of scroll commands asks for one new-selection event: TakeSelectionPost
  // is true once until NewSelection handles it.
  bool TakeSelectionPost();
  // The new-selection event: updates the field buttons for the selected column.
  void NewSelection();

  // --- Order ----------------------------------------------------------------
  // choice 0 is "Record #", k the k-th key. A key whose file is missing or
  // unreadable leaves record order, silently. Rebuilds the page from the top.
  // Returns the order in effect.
  int SelectOrder(int choice);
  int order() const { return order_; }

  // --- Views ----------------------------------------------------------------
  // A view over the current order: a filter's matching rows or a sort's
  // order (rows of the order beneath, as PutKeyPos gave them). The page then
  // shows its rows from the top; find, go to, copy and the Change path work
  // on it. matches: a filter's count for the status ("Record n of N — M
  // match"), -1 for a view that is no filter's.
  void ShowView(std::shared_ptr<const ScanFile::ViewRows> rows, std::int64_t matches);
  // Back to the order beneath, at the selected row's record.
  void ClearView();
  bool HasView() const { return file_.HasView(); }
  // The file's keys, as its head declares them.
  const std::vector<KeyDescriptor>& keys() const { return file_.head.keys; }
  // The selected row's position in the order beneath the view (its own
  // position without a view); the top when the grid is empty.
  RowPosition BasePosition() const;
  // Why the key file in use (or the one just refused) is damaged, once: a
  // header that cannot be right, or a walk that met a page outside the file or
  // pages linked in a cycle. Empty when there is nothing new to report.
  std::string TakeKeyDamage();

  // --- Columns --------------------------------------------------------------
  // The scanner's start: ColumnMap entry FIE:SEQNUMB := FIE:FLDNUMB for the
  // file's definitions with sequence numbers 1 to 20; other entries keep what
  // the load put there.
  void RebuildColumnMap();
  // Field table from the definitions: picture and shown flag (FIE:FLDFLG8).
  // The length stays the file's own, which bounds every read and write.
  void RefreshFieldTable();
  // Headers, widths and alignment of the field columns from the map and the
  // field table; hidden fields take no column.
  void ColumnSetup();
  const std::array<GridColumn, kGridFields>& columns() const { return columns_; }
  // gridColumn counts the label column as 1; field column k is grid column k + 1.
  const GridColumn* Column(int gridColumn) const;

  // How wide texts are in the grid's font and in its header's, for the
  // widths of columns the user has not sized. Without them such columns take
  // the old default width (OldDefaultWidth).
  void SetMeasures(WidthMeasure cell, WidthMeasure header);
  // The label column's width before the user sizes it: its header and the
  // label of the file's last record, marked deleted; the old default without
  // measures.
  int FittedLabelWidth() const;

  // Screen text of a cell (gridColumn 1: the label) and of a header. A cell
  // cut at 50 characters ends with "…", so a cut never passes for a value.
  std::string CellText(int row, int gridColumn) const;
  std::string HeaderText(int gridColumn) const;
  // A cell's tool tip: the whole text of a cut cell or of a dimensioned
  // field; empty otherwise.
  std::string CellTip(int row, int gridColumn) const;
  // What a copy of the cell takes: its whole text, never the cut one.
  std::string CellWholeText(int row, int gridColumn) const;
  // Any bytes of the scanned file as screen text (the structure listing's
  // lines, say), through the grid's code page.
  std::string ScreenText(std::string_view bytes) const;
  void SetCodePage(CodePage cp) { codePage_ = cp; }
  CodePage codePage() const { return codePage_; }

  // The list's current format text (the "List" setting), with the widths the
  // user gave the columns.
  std::string ListFormat() const;

  // The column the user last clicked (1 = the label column).
  void SetSelectedColumn(int gridColumn);
  int selectedColumn() const { return selectedColumn_; }
  // A width the user gave a column (dialog units), as the window reports it.
  // It goes into the field's table entry at once, so that every later column
  // set-up (a move, Format, a new order) keeps it.
  void SetColumnWidth(int gridColumn, int width);
  FieldButtons fieldButtons() const { return fieldButtons_; }
  PageButtons pageButtons() const;

  // Moves the selected column's field one place left / right; false when
  // refused (no field there, or no shown field beside it). The two fields keep
  // their columns' widths; their new places and widths go to the dictionary.
  bool MoveFieldLeft();
  bool MoveFieldRight();

  // Ten fields left / right; false when refused at the first or last page.
  bool ScrollFieldsLeft();
  bool ScrollFieldsRight();
  int ColumnPage() const { return columnPage_; }

  // Each shown field's column width into its field table entry and FIE:FLDCHOI.
  // widths[k - 1] is field column k's width; with no widths, those of the
  // columns as they stand. A column the user never sized stores 0, so that it
  // is fitted again the next time.
  void SaveColumnWidths(std::span<const int> widths = {});

  // --- Find and go to ------------------------------------------------------
  // A find from the selected row (from the top or the end on an empty page) in
  // the current order; nullopt when nothing can match (an empty text, one
  // with a character the code page lacks, or a field that is not the file's).
  std::optional<FindJob> StartFind(const FindRequest& request);
  // A go to record n in the current order; Found at once in record order.
  GoToJob StartGoTo(std::int64_t record);
  // Rebuilds the page from the row a job landed on (filled from before it near
  // the end) and selects that row.
  void ShowAt(const RowPosition& p);
  // --- A range of rows ----------------------------------------------------
  // Several rows, also across pages, are selected as a range of positions in
  // the current order, from an anchor row to the selected row. SetExtending
  // (true) before a move or a Select that extends the range (Shift) sets the
  // anchor at the selected row unless one is set; (false) drops the range.
  // A new order, find and go to drop it too.
  void SetExtending(bool on);
  bool HasRange() const;  // more than the selected row
  // Row i of the page lies inside the range (only the selected row without one).
  bool InRange(int row) const;
  // The range's rows (the selected row alone without one), in the current
  // order, as the grid shows them.
  CopyText CopyRange(std::size_t maxRows = kMaxCopyRows);

  // The shown fields in column order: (field number, screen header).
  std::vector<std::pair<int, std::string>> ShownFieldChoices() const;

  // --- Change ---------------------------------------------------------------
  // The edit form's fields: the shown fields in column order, the description
  // replacing the name when it is not blank.
  EditFieldList BuildEditFieldList() const;
  // Restores the scan position from the selected row and loads its record:
  // LoadRecord's result, or kRecordOutOfRange when the grid is empty.
  int LoadSelectedRecord();

 private:
  struct Shown {
    int mapIndex;  // 1..20
    int field;     // 1..fields
  };
  std::vector<Shown> ShownFields() const;
  const FieldEntry* Entry(int field) const;
  void Restore(const RowPosition& p);
  void Clear();
  void Finish();  // keeps the selection within the page
  void PostSelection();
  void UpdateFieldButtons();
  bool MoveField(int from, int to, int newSelectedColumn);
  void RefillColumnMap();
  int LastColumnPage() const;
  void ClearRange();
  int AnchorRow() const;  // the anchor's row on the page, 0 when it is not on it
  void TrackAnchor(int direction, bool jump);

  ScanFile& file_;
  Definitions& definitions_;
  std::int32_t datnumb_;
  std::vector<GridRow> rows_;
  int pageSize_ = 20;
  int selected_ = 0;
  int rowsToFill_ = 0;
  int thumb_ = 0;
  bool endReached_ = false;
  bool selectionPending_ = false;
  bool selectionPost_ = false;
  int order_ = 0;
  std::string keyDamage_;
  std::int64_t viewMatches_ = -1;
  void NoteKeyFault();
  // Entries a walk from the top of the key's order has given, paged down
  // without a step back (-1 once it stepped otherwise), to the row walkLast_;
  // at its end they are counted against the key file's header, once an order.
  std::int64_t walkCount_ = -1;
  bool walkAtTop_ = false;
  RowPosition walkLast_;
  bool keyCounted_ = false;
  int columnPage_ = 1;
  int selectedColumn_ = 1;
  int labelWidth_ = kLabelColumnWidth;
  std::array<GridColumn, kGridFields> columns_{};
  WidthMeasure measureCell_;
  WidthMeasure measureHeader_;
  // The code page's widest letter in the cell font, found once per code page.
  const std::string& WideLetter();
  std::optional<std::string> wideLetter_;
  CodePage wideLetterPage_ = CodePage::CP437;
  FieldButtons fieldButtons_;
  CodePage codePage_ = CodePage::CP437;
  std::optional<RowPosition> anchor_;
  int anchorSide_ = 0;  // the anchor off the page: -1 before it, +1 after it
};

}  // namespace vsk
