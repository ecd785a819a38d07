#include "scanner/grid.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "scanner/definitions.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"
#include "runtime/picture.h"

namespace vsk {

namespace {

constexpr const char* kLabelHeader = "Del. Rec #";


// The label of a row whose record the file does not hold: its number and "?"
// where a record shows "*" or a blank, so it is never mistaken for a record.
std::string UnreadableLabel(RecordKind kind, std::int64_t n) {
  if (kind == RecordKind::DBase) return "?";
  return FormatPicture(static_cast<double>(n), "n_6") + "?";
}

std::string FormatColumn(int width, char align, std::string_view header, std::string_view picture) {
  std::string h(header);
  // "~" closes a header in a list format; a description holding one must not end it early.
  h.erase(std::remove(h.begin(), h.end(), '~'), h.end());
  return std::to_string(std::max(width, 0)) + align + "(2)|M~" + h + "~@" + std::string(picture) + "@";
}

// A field's column width (dialog units, 4 to a character) until the user
// sizes it: a string as wide as its text, a dimensioned field as wide as its
// joined elements (ten characters for a number) but at most
// kArrayColumnChars, any other field the default width.
int DefaultWidth(const FieldEntry& e) {
  const int length = e.descriptor.FldLength;
  const bool text = IsTextType(e.descriptor.FldType);
  if (e.shape.empty()) return text ? 4 * length : kDefaultColumnWidth;
  const std::size_t n = ElementCount(e.shape);
  const std::size_t chars = n * static_cast<std::size_t>(text ? length : 10) + 2 * (n - 1);
  return 4 * static_cast<int>(std::min<std::size_t>(chars, kArrayColumnChars));
}

std::int16_t ClampShort(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// What a column stores as its width: 0 for one the user never sized.
int StoredWidth(const GridColumn& c) { return c.sized ? c.width : 0; }

// A cell without the blanks a picture puts around its value. A text shown
// through a text picture is the field's own bytes: its leading blanks are
// part of the value, and only the padding after it goes.
std::string WithoutBlanks(std::string text, bool ownText = false) {
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (!ownText) text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

}  // namespace

std::string DefaultListFormat() {
  std::string text = FormatColumn(kLabelColumnWidth, 'L', kLabelHeader, "s10");
  for (int k = 1; k <= kGridFields; ++k) {
    char header[16];
    std::snprintf(header, sizeof header, "Field %02d", k);
    text += FormatColumn(kDefaultColumnWidth, 'L', header, "s50");
  }
  return text;
}

Grid::Grid(ScanFile& file, Definitions& definitions, std::int32_t datnumb)
    : file_(file), definitions_(definitions), datnumb_(datnumb) {}

// --- Page ---------------------------------------------------------------------

void Grid::SetPageSize(int rows) {
  rows = std::max(rows, 1);
  if (rows == pageSize_) return;
  pageSize_ = rows;
  if (!rows_.empty()) RefreshGrid();
}

void Grid::Select(int i) {
  if (rows_.empty()) return;
  selected_ = std::clamp(i, 1, rowCount());
}

const FieldEntry* Grid::Entry(int field) const {
  const FieldTable& fields = file_.tables.fields;
  if (field < 1 || static_cast<std::size_t>(field) > fields.size()) return nullptr;
  return &fields[static_cast<std::size_t>(field) - 1];
}

// The map's shown fields in map order, at most 20: the k-th is shown in field
// column k. An entry naming no field of the file is passed over like a hidden one.
std::vector<Grid::Shown> Grid::ShownFields() const {
  std::vector<Shown> shown;
  const ColumnMap& map = file_.tables.columns;
  for (int m = 1; m <= kGridFields && map[m - 1] != 0; ++m) {
    const FieldEntry* e = Entry(map[m - 1]);
    if (e == nullptr || e->shown == 0) continue;
    shown.push_back({m, map[m - 1]});
    if (shown.size() == static_cast<std::size_t>(kGridFields)) break;
  }
  return shown;
}

GridRow Grid::BuildRow() {
  GridRow r;
  const std::int64_t n = file_.position.current;
  const int rc = file_.LoadRecord(n);
  r.position = file_.PutKeyPos();
  if (rc != kRecordLoaded) {
    r.unreadable = true;
    const RunError& e = file_.data().error();
    r.locked = rc == kRecordUnreadable && e.code == kAccessDenied && e.detail.ends_with(kLockedByOther);
    r.label = UnreadableLabel(file_.kind(), n);
    return r;
  }
  r.label = file_.RecordLabel(n);
  std::size_t k = 0;
  for (const Shown& s : ShownFields()) {
    const FieldEntry& e = *Entry(s.field);
    const bool ownText = e.shape.empty() && DescribePicture(e.picture).kind == PictureKind::Text;
    std::string text = WithoutBlanks(file_.FormatField(e), ownText);
    if (!e.shape.empty() || text.size() > kCellSize) r.tips[k] = text;
    // A REAL under a number picture shows rounded (0.001 under @N11.2 as
    // 0.00); its tool tip gives the stored value whole.
    if (e.shape.empty() && e.descriptor.FldType == kTypeReal && DescribePicture(e.picture).kind == PictureKind::Number) {
      FieldEntry plain = e;
      plain.picture.clear();
      std::string whole = WithoutBlanks(vsk::FormatField(file_.clv, plain));
      std::string shown = WithoutBlanks(text);
      shown.erase(std::remove(shown.begin(), shown.end(), ','), shown.end());
      if (TextToNumber(shown) != TextToNumber(whole)) r.tips[k] = std::move(whole);
    }
    if (text.size() > kCellSize) {
      text.resize(kCellSize - 1);  // and the mark of the cut, in CellText
      r.cut[k] = true;
    }
    r.cells[k++] = std::move(text);
  }
  return r;
}

// The scan position at a row's place. A scan position that already stands
// there keeps its key page in memory, so no page is read again.
void Grid::Restore(const RowPosition& p) {
  ScanPosition& s = file_.position;
  if (s.order == ScanOrder::Key && s.page.inFile && s.page.number == p.keyPage && s.entry == p.keyPos &&
      s.current == p.record) {
    s.pagesWalked = 0;  // a new walk, as restoring the position starts one
    s.walkDirection = 0;
    s.fault = KeyFault::None;
    s.faultPage = 0;
    s.faultEntry = 0;
    s.faultRecord = 0;
    return;
  }
  file_.GetKeyPos(p);
}

void Grid::NoteKeyFault() {
  const ScanPosition& p = file_.position;
  if (p.order != ScanOrder::Key || p.fault == KeyFault::None) return;
  keyDamage_ = KeyFaultText(p);
}

std::string Grid::TakeKeyDamage() { return std::exchange(keyDamage_, std::string()); }

void Grid::FillForward() {
  // A walk from the top goes on counting while it pages on from its last row.
  const RowPosition* last = rows_.empty() ? nullptr : &rows_.back().position;
  const bool counting = walkCount_ >= 0 && (walkAtTop_ || (last != nullptr && last->record == walkLast_.record &&
                                                           last->keyPage == walkLast_.keyPage &&
                                                           last->keyPos == walkLast_.keyPos));
  walkAtTop_ = false;
  if (!counting) walkCount_ = -1;
  while (rowsToFill_ > 0) {
    file_.NxtRec();
    NoteKeyFault();
    // The end: the position already stands past the last record (in key
    // order past the last entry), so it is not walked there again. A whole
    // walk that gave fewer entries than the key file's header counts is not
    // shown as complete.
    if (file_.position.at == ScanAt::PastEnd) {
      endReached_ = true;
      const ScanPosition& p = file_.position;
      if (counting && !keyCounted_ && p.order == ScanOrder::Key && p.fault == KeyFault::None &&
          walkCount_ < p.entries && keyDamage_.empty())
        keyDamage_ = "its walk ended after " + std::to_string(walkCount_) + " of the " + std::to_string(p.entries) +
                     " entries its header counts";
      if (counting) keyCounted_ = true;
      return;
    }
    if (rows_.size() >= static_cast<std::size_t>(pageSize_)) rows_.erase(rows_.begin());
    --rowsToFill_;
    rows_.push_back(BuildRow());
    if (counting) {
      ++walkCount_;
      walkLast_ = rows_.back().position;
    }
  }
}

void Grid::FillBackward() {
  while (rowsToFill_ > 0) {
    file_.PreRec();
    NoteKeyFault();
    if (file_.position.at == ScanAt::BeforeFirst) return;
    if (rows_.size() >= static_cast<std::size_t>(pageSize_)) rows_.pop_back();
    --rowsToFill_;
    rows_.insert(rows_.begin(), BuildRow());
  }
}

void Grid::Finish() {
  if (rows_.empty())
    selected_ = 0;
  else
    selected_ = std::clamp(selected_, 1, rowCount());
}

void Grid::ResetGrid() {
  const bool fromTop = rows_.empty();
  if (fromTop)
    file_.GoTop();
  else
    Restore(rows_.front().position);
  walkCount_ = fromTop ? 0 : -1;
  walkAtTop_ = fromTop;
  rows_.clear();
  rowsToFill_ = pageSize_;
  thumb_ = 50;
  FillForward();
  if (!fromTop && rowsToFill_ > 0) {
    // The end came before the page was full: fill it from before its first row.
    if (rows_.empty())
      file_.GoEnd();
    else
      Restore(rows_.front().position);
    thumb_ = 100;
    FillBackward();
  }
  if (rowsToFill_ > 0) thumb_ = 0;
  Finish();
}

int Grid::ThumbPosition() const {
  const bool view = file_.HasView();
  if ((order_ != 0 && !view) || rows_.empty()) return thumb_;
  const std::int64_t records = view ? static_cast<std::int64_t>(file_.view()->size()) : file_.head.cfh.NUMRECS;
  const std::int64_t range = records - rowCount();
  if (range <= 0) return thumb_;
  const std::int64_t first = view ? rows_.front().position.keyPos : rows_.front().position.record;
  return static_cast<int>(std::clamp<std::int64_t>(((first - 1) * 100 + range / 2) / range, 0, 100));
}

bool Grid::DragThumb(int percent) {
  const bool view = file_.HasView();
  if (order_ != 0 && !view) return false;
  ClearRange();  // a jump to anywhere: no side of the page to keep the anchor on
  const std::int64_t records = view ? static_cast<std::int64_t>(file_.view()->size()) : file_.head.cfh.NUMRECS;
  if (records < 1) return true;
  const std::int64_t range = std::max<std::int64_t>(records - pageSize_, 0);
  const std::int64_t first = 1 + (range * std::clamp(percent, 0, 100) + 50) / 100;
  // The page is rebuilt after the record before the first one, as a refresh is.
  GridRow start;
  if (view)
    start.position = file_.ViewPosition(first - 1);
  else
    start.position.record = first - 1;
  rows_.assign(1, start);
  endReached_ = false;
  ResetGrid();
  return true;
}

std::string Grid::RecordStatus() const {
  if (rows_.empty() || selected_ < 1) return {};
  const GridRow& r = rows_[static_cast<std::size_t>(selected_) - 1];
  std::string text = "Record " + std::to_string(r.position.record) + " of " + std::to_string(file_.head.cfh.NUMRECS);
  if (r.locked) text += std::string(" (") + kLockedByOther + ")";
  else if (r.unreadable) text += " (not in the file)";
  else if (!r.label.empty() && r.label.back() == '*') text += " (deleted)";
  if (file_.HasView() && viewMatches_ >= 0) text += " \u2014 " + std::to_string(viewMatches_) + " match";
  return text;
}

void Grid::ShowView(std::shared_ptr<const ScanFile::ViewRows> rows, std::int64_t matches) {
  file_.SetView(std::move(rows));
  viewMatches_ = matches;
  ClearRange();
  Clear();
  RefreshGrid();
}

RowPosition Grid::BasePosition() const {
  if (rows_.empty() || selected_ < 1) return RowPosition{};
  const RowPosition& p = rows_[static_cast<std::size_t>(selected_) - 1].position;
  if (!file_.HasView()) return p;
  const std::int64_t n = static_cast<std::int64_t>(file_.view()->size());
  return p.keyPos >= 1 && p.keyPos <= n ? file_.ViewRow(p) : RowPosition{};
}

void Grid::ClearView() {
  if (!file_.HasView()) return;
  const bool empty = rows_.empty();
  const RowPosition at = BasePosition();
  file_.ClearView();
  viewMatches_ = -1;
  ClearRange();
  if (empty) {
    Clear();
    RefreshGrid();
  } else {
    ShowAt(at);
  }
}

void Grid::RefreshGrid() {
  endReached_ = false;
  if (!rows_.empty()) {
    Restore(rows_.front().position);
    file_.PreRec();
    rows_.front().position = file_.PutKeyPos();
  }
  ResetGrid();
}

void Grid::Clear() { rows_.clear(); }

void Grid::PostSelection() {
  if (selectionPending_) return;
  selectionPending_ = true;
  selectionPost_ = true;
}

bool Grid::TakeSelectionPost() {
  const bool post = selectionPost_;
  selectionPost_ = false;
  return post;
}

void Grid::NewSelection() {
  selectionPending_ = false;
  UpdateFieldButtons();
}

void Grid::ScrollUp() {
  if (rows_.empty()) return;
  if (selected_ > 1) {
    --selected_;
  } else {
    Restore(rows_.front().position);
    rowsToFill_ = 1;
    FillBackward();
    thumb_ = rowsToFill_ > 0 ? 0 : 50;
    selected_ = 1;
  }
  TrackAnchor(-1, false);
  PostSelection();
}

void Grid::ScrollDown() {
  if (rows_.empty()) return;
  if (selected_ < rowCount()) {
    ++selected_;
  } else {
    Restore(rows_.back().position);
    rowsToFill_ = 1;
    FillForward();
    thumb_ = rowsToFill_ > 0 ? 100 : 50;
    selected_ = rowCount();
  }
  TrackAnchor(+1, false);
  PostSelection();
}

void Grid::PageUp() {
  if (rows_.empty()) return;
  Restore(rows_.front().position);
  rowsToFill_ = pageSize_;
  FillBackward();
  if (rowsToFill_ == 0) {
    thumb_ = 50;
  } else {
    selected_ = std::max(selected_ - rowsToFill_, 1);
    thumb_ = 0;
  }
  Finish();
  TrackAnchor(-1, false);
  PostSelection();
}

void Grid::PageDown() {
  if (rows_.empty()) return;
  Restore(rows_.back().position);
  rowsToFill_ = pageSize_;
  FillForward();
  if (rowsToFill_ == 0) {
    thumb_ = 50;
  } else {
    selected_ = std::min(selected_ + rowsToFill_, rowCount());
    thumb_ = 100;
  }
  Finish();
  TrackAnchor(+1, false);
  PostSelection();
}

void Grid::ScrollTop() {
  if (rows_.empty()) return;
  Clear();
  ResetGrid();
  selected_ = rows_.empty() ? 0 : 1;
  thumb_ = 0;
  TrackAnchor(-1, true);
  PostSelection();
}

void Grid::ScrollBottom() {
  if (rows_.empty()) return;
  Clear();
  file_.GoEnd();
  rowsToFill_ = pageSize_;
  FillBackward();
  selected_ = rowCount();
  thumb_ = rowCount() < pageSize_ ? 0 : 100;
  TrackAnchor(+1, true);
  PostSelection();
}

// --- Order --------------------------------------------------------------------

int Grid::SelectOrder(int choice) {
  const int rc = file_.SelectOrder(choice);  // leaves any view
  viewMatches_ = -1;
  order_ = (choice >= 1 && rc == 0) ? choice : 0;
  ClearRange();
  keyDamage_.clear();
  keyCounted_ = false;
  // A key file that exists but whose header cannot be right is damaged, not missing.
  const RunError& keyError = file_.keyFile().error();
  if (choice >= 1 && rc == kRecordNotAvailable && !keyError.detail.empty()) keyDamage_ = keyError.detail;
  Clear();
  RefreshGrid();
  return order_;
}

// --- Columns ------------------------------------------------------------------

void Grid::RebuildColumnMap() {
  if (datnumb_ <= 0) return;  // no definitions: the map the load built stays
  // Entries without a definition keep what the load put there.
  ColumnMap& map = file_.tables.columns;
  for (const FieldDef& d : definitions_.BySequence(datnumb_)) {
    if (d.SEQNUMB < 1) continue;
    if (d.SEQNUMB > kGridFields) break;
    if (d.FLDNUMB >= 1 && d.FLDNUMB <= 32767) map[d.SEQNUMB - 1] = static_cast<std::int16_t>(d.FLDNUMB);
  }
}

// The map of the current column page: the fields whose sequence numbers run
// from (page - 1) x 10 + 1 on, in sequence order, twenty at most.
void Grid::RefillColumnMap() {
  ColumnMap& map = file_.tables.columns;
  map.fill(0);
  const int start = (columnPage_ - 1) * 10 + 1;
  std::size_t i = 0;
  if (datnumb_ <= 0) {
    // Without definitions every field keeps its own number as its place.
    for (int f = start; f <= static_cast<int>(file_.tables.fields.size()) && i < map.size(); ++f)
      map[i++] = static_cast<std::int16_t>(f);
    return;
  }
  for (const FieldDef& d : definitions_.BySequence(datnumb_)) {
    if (d.SEQNUMB < start || d.FLDNUMB < 1 || d.FLDNUMB > 32767) continue;
    map[i++] = static_cast<std::int16_t>(d.FLDNUMB);
    if (i == map.size()) break;
  }
}

void Grid::RefreshFieldTable() {
  if (datnumb_ <= 0) return;
  FieldTable& fields = file_.tables.fields;
  // Each definition updates the entry of its own field number, so a field
  // without a definition does not shift the others. A file whose definitions
  // were all deleted shows no field columns until a scan registers them again.
  const std::vector<FieldDef> defs = definitions_.ByNumber(datnumb_);
  if (defs.empty())
    for (FieldEntry& e : fields) e.shown = 0;
  for (const FieldDef& d : defs) {
    if (d.FLDNUMB < 1 || static_cast<std::size_t>(d.FLDNUMB) > fields.size()) continue;
    FieldEntry& e = fields[static_cast<std::size_t>(d.FLDNUMB) - 1];
    e.picture = d.PICTURE;
    e.shown = static_cast<std::uint8_t>(std::clamp(DefinitionNumber(d.FLDFLG8), 0, 255));
  }
}

void Grid::ColumnSetup() {
  columns_ = {};
  char align = 'L';
  std::size_t k = 0;
  for (const Shown& s : ShownFields()) {
    const FieldEntry& e = *Entry(s.field);
    std::optional<FieldDef> def;
    if (datnumb_ > 0) def = definitions_.Get(datnumb_, s.field);
    std::string text = def && !Clip(def->FLDDESC).empty() ? def->FLDDESC : e.descriptor.FldName;
    text = Clip(text);
    if (const std::size_t colon = text.find(':'); colon != std::string::npos) text = Clip(text.substr(colon + 1, 12));
    const int type = e.descriptor.FldType;
    // A dimensioned field's elements read from the left, whatever their type.
    if (IsTextType(type) || !e.shape.empty())
      align = 'L';
    else if (const FieldTypeTraits* t = FieldTypeOf(type); t && t->code <= kTypeDecimal)
      align = 'R';
    GridColumn& c = columns_[k++];
    c.header = text;
    c.sized = IsSizedWidth(e);
    if (c.sized)
      c.width = e.width;
    else if (measureCell_)
      c.width = FitWidth(e, ScreenText(text), measureCell_, measureHeader_, WideLetter());
    else
      c.width = DefaultWidth(e);
    c.align = align;
    c.field = s.field;
    c.mapIndex = s.mapIndex;
  }
  UpdateFieldButtons();
}

const GridColumn* Grid::Column(int gridColumn) const {
  if (gridColumn < 2 || gridColumn > kGridFields + 1) return nullptr;
  return &columns_[static_cast<std::size_t>(gridColumn) - 2];
}

std::string Grid::ScreenText(std::string_view bytes) const { return BytesToUtf8(bytes, codePage_); }

std::string Grid::CellText(int row, int gridColumn) const {
  if (row < 1 || row > rowCount() || gridColumn < 1 || gridColumn > kGridFields + 1) return {};
  const GridRow& r = rows_[static_cast<std::size_t>(row) - 1];
  if (gridColumn == 1) return ScreenText(r.label);
  const std::size_t k = static_cast<std::size_t>(gridColumn) - 2;
  return ScreenText(r.cells[k]) + (r.cut[k] ? "\u2026" : "");
}

std::string Grid::CellWholeText(int row, int gridColumn) const {
  if (row < 1 || row > rowCount() || gridColumn < 1 || gridColumn > kGridFields + 1) return {};
  const GridRow& r = rows_[static_cast<std::size_t>(row) - 1];
  if (gridColumn == 1) return ScreenText(r.label);
  const std::size_t k = static_cast<std::size_t>(gridColumn) - 2;
  return ScreenText(r.cut[k] ? r.tips[k] : r.cells[k]);
}

std::string Grid::CellTip(int row, int gridColumn) const {
  if (row < 1 || row > rowCount() || gridColumn < 2 || gridColumn > kGridFields + 1) return {};
  return ScreenText(rows_[static_cast<std::size_t>(row) - 1].tips[static_cast<std::size_t>(gridColumn) - 2]);
}

std::string Grid::HeaderText(int gridColumn) const {
  if (gridColumn == 1) return kLabelHeader;
  const GridColumn* c = Column(gridColumn);
  return c ? ScreenText(c->header) : std::string();
}

std::string Grid::ListFormat() const {
  std::string text = FormatColumn(labelWidth_, 'L', kLabelHeader, "s10");
  for (int k = 1; k <= kGridFields; ++k) {
    const GridColumn& c = columns_[static_cast<std::size_t>(k) - 1];
    text += FormatColumn(c.width, c.align, HeaderText(k + 1), "s50");
  }
  return text;
}

void Grid::SetSelectedColumn(int gridColumn) {
  selectedColumn_ = std::clamp(gridColumn, 1, kGridFields + 1);
  UpdateFieldButtons();
}

int Grid::FittedLabelWidth() const {
  if (!measureCell_ || !measureHeader_) return kLabelColumnWidth;
  const std::string widest = FormatPicture(static_cast<double>(std::max<std::int64_t>(file_.head.cfh.NUMRECS, 1)), "n_6");
  return std::max(measureHeader_(kLabelHeader), measureCell_(WithoutBlanks(widest) + "*"));
}

void Grid::SetMeasures(WidthMeasure cell, WidthMeasure header) {
  measureCell_ = std::move(cell);
  measureHeader_ = std::move(header);
  wideLetter_.reset();
}

const std::string& Grid::WideLetter() {
  if (!wideLetter_ || wideLetterPage_ != codePage_) {
    wideLetter_ = WidestLetter(codePage_, measureCell_);
    wideLetterPage_ = codePage_;
  }
  return *wideLetter_;
}

void Grid::SetColumnWidth(int gridColumn, int width) {
  if (gridColumn == 1) {
    labelWidth_ = width;
    return;
  }
  const GridColumn* shown = Column(gridColumn);
  if (!shown || shown->field == 0) return;
  GridColumn& c = columns_[static_cast<std::size_t>(gridColumn) - 2];
  c.width = width;
  c.sized = true;
  FieldTable& fields = file_.tables.fields;
  if (static_cast<std::size_t>(c.field) <= fields.size())
    fields[static_cast<std::size_t>(c.field) - 1].width = ClampShort(width);
}

void Grid::UpdateFieldButtons() {
  const int c = selectedColumn_;
  auto shows = [&](int gridColumn) {
    const GridColumn* col = Column(gridColumn);
    return col != nullptr && col->field != 0;
  };
  fieldButtons_.left = c >= 3 && shows(c);
  fieldButtons_.right = c >= 2 && shows(c + 1);
}

int Grid::LastColumnPage() const { return (static_cast<int>(file_.tables.fields.size()) + 9) / 10 - 1; }

PageButtons Grid::pageButtons() const { return {columnPage_ >= 2, columnPage_ < LastColumnPage()}; }

// Swaps the fields of field columns k and other (1-based), each keeping the
// width of the column it was shown in. The neighbour is the field shown beside
// it, so a hidden field between the two stays where it is.
bool Grid::MoveField(int k, int other, int newSelectedColumn) {
  if (k < 1 || k > kGridFields || other < 1 || other > kGridFields) return false;
  const GridColumn a = columns_[static_cast<std::size_t>(k) - 1];
  const GridColumn b = columns_[static_cast<std::size_t>(other) - 1];
  if (a.field == 0 || b.field == 0) return false;
  ColumnMap& map = file_.tables.columns;
  std::swap(map[static_cast<std::size_t>(a.mapIndex) - 1], map[static_cast<std::size_t>(b.mapIndex) - 1]);
  FieldTable& fields = file_.tables.fields;
  fields[static_cast<std::size_t>(a.field) - 1].width = ClampShort(StoredWidth(a));
  fields[static_cast<std::size_t>(b.field) - 1].width = ClampShort(StoredWidth(b));
  if (datnumb_ > 0) {
    const int base = (columnPage_ - 1) * 10;
    definitions_.PutPlace(datnumb_, a.field, base + b.mapIndex, StoredWidth(a));
    definitions_.PutPlace(datnumb_, b.field, base + a.mapIndex, StoredWidth(b));
  }
  ColumnSetup();
  RefreshGrid();
  selectedColumn_ = newSelectedColumn;
  UpdateFieldButtons();
  return true;
}

bool Grid::MoveFieldLeft() {
  const int c = selectedColumn_;
  if (c < 3) return false;
  return MoveField(c - 1, c - 2, c - 1);
}

bool Grid::MoveFieldRight() {
  const int c = selectedColumn_;
  if (c < 2 || c > kGridFields) return false;
  return MoveField(c - 1, c, c + 1);
}

bool Grid::ScrollFieldsLeft() {
  if (columnPage_ < 2) return false;
  SaveColumnWidths();
  --columnPage_;
  RefillColumnMap();
  ColumnSetup();
  RefreshGrid();
  return true;
}

bool Grid::ScrollFieldsRight() {
  if (columnPage_ >= LastColumnPage()) return false;
  SaveColumnWidths();
  ++columnPage_;
  RefillColumnMap();
  ColumnSetup();
  RefreshGrid();
  return true;
}

void Grid::SaveColumnWidths(std::span<const int> widths) {
  FieldTable& fields = file_.tables.fields;
  std::vector<std::pair<std::int32_t, int>> stored;
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    GridColumn& c = columns_[k];
    if (c.field == 0 || static_cast<std::size_t>(c.field) > fields.size()) continue;
    if (k < widths.size() && widths[k] != c.width) {
      c.width = widths[k];
      c.sized = true;
    }
    fields[static_cast<std::size_t>(c.field) - 1].width = ClampShort(StoredWidth(c));
    stored.emplace_back(c.field, StoredWidth(c));
  }
  if (datnumb_ > 0) definitions_.PutWidths(datnumb_, stored);
}

// --- Change -------------------------------------------------------------------

EditFieldList Grid::BuildEditFieldList() const {
  EditFieldList list;
  for (const Shown& s : ShownFields()) {
    const FieldEntry& e = *Entry(s.field);
    std::string name = e.descriptor.FldName;
    if (datnumb_ > 0) {
      // The form's label holds 16 characters: a description's first 16.
      if (auto def = definitions_.Get(datnumb_, s.field); def && !Clip(def->FLDDESC).empty())
        name = def->FLDDESC.substr(0, 16);
    }
    EditField f;
    f.FldType = e.descriptor.FldType;
    f.FldName = ScreenText(Clip(name));
    f.FldOffset = e.descriptor.FldOffset;
    f.FldLength = e.descriptor.FldLength;
    f.FldDecSig = e.descriptor.FldDecSig;
    f.FldDecDec = e.descriptor.FldDecDec;
    f.Picture = e.picture;
    f.shape = e.shape;
    list.push_back(std::move(f));
  }
  return list;
}

// --- Find and go to ----------------------------------------------------------

std::optional<FindJob> Grid::StartFind(const FindRequest& request) {
  auto matcher = CellMatcher::Make(request, codePage_);
  if (!matcher) return std::nullopt;
  std::vector<const FieldEntry*> fields;
  if (request.field != 0) {
    const FieldEntry* e = Entry(request.field);
    if (e == nullptr) return std::nullopt;
    fields.push_back(e);
  } else {
    for (const Shown& s : ShownFields()) fields.push_back(Entry(s.field));
  }
  RowPosition start;
  if (!rows_.empty() && selected_ >= 1) {
    start = rows_[static_cast<std::size_t>(selected_) - 1].position;
  } else {
    if (request.forward)
      file_.GoTop();
    else
      file_.GoEnd();
    start = file_.PutKeyPos();
  }
  return FindJob(file_, std::move(fields), std::move(*matcher), start, request.forward);
}

GoToJob Grid::StartGoTo(std::int64_t record) { return GoToJob(file_, record); }

void Grid::ShowAt(const RowPosition& p) {
  ClearRange();
  endReached_ = false;
  Restore(p);
  file_.PreRec();
  GridRow before;
  before.position = file_.PutKeyPos();
  rows_.assign(1, before);  // the page is rebuilt from after this row
  ResetGrid();
  selected_ = rows_.empty() ? 0 : 1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RowPosition& r = rows_[i].position;
    if (r.record == p.record && r.keyPage == p.keyPage && r.keyPos == p.keyPos) selected_ = static_cast<int>(i) + 1;
  }
  PostSelection();
}

// --- A range of rows -----------------------------------------------------------

namespace {
bool SamePosition(const RowPosition& a, const RowPosition& b) {
  return a.record == b.record && a.keyPage == b.keyPage && a.keyPos == b.keyPos;
}
// A cell as one field of a tab-separated line: no tabs or line breaks, no
// blanks after its value, and no blanks before it except a field's own
// (BuildRow left only a text's own leading blanks in a cell).
std::string CopyCell(std::string text, bool fieldCell = false) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!fieldCell) text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}
}  // namespace

void Grid::SetExtending(bool on) {
  if (!on) {
    ClearRange();
    return;
  }
  if (anchor_ || rows_.empty() || selected_ < 1) return;
  anchor_ = rows_[static_cast<std::size_t>(selected_) - 1].position;
  anchorSide_ = 0;
}

void Grid::ClearRange() {
  anchor_.reset();
  anchorSide_ = 0;
}

int Grid::AnchorRow() const {
  if (!anchor_) return 0;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (SamePosition(rows_[i].position, *anchor_)) return static_cast<int>(i) + 1;
  return 0;
}

// Pages are contiguous runs of the order, so an anchor that is not on the
// page after a move lies on the side the move left it: behind a move that
// went forward (unless it was still ahead and the move did not jump to the end).
void Grid::TrackAnchor(int direction, bool jump) {
  if (!anchor_) return;
  if (AnchorRow() != 0) {
    anchorSide_ = 0;
    return;
  }
  if (direction > 0) anchorSide_ = (anchorSide_ == +1 && !jump) ? +1 : -1;
  if (direction < 0) anchorSide_ = (anchorSide_ == -1 && !jump) ? -1 : +1;
}

bool Grid::HasRange() const {
  if (!anchor_ || rows_.empty() || selected_ < 1) return false;
  return anchorSide_ != 0 || AnchorRow() != selected_;
}

bool Grid::InRange(int row) const {
  if (row < 1 || row > rowCount()) return false;
  if (!HasRange()) return row == selected_;
  int from = selected_, to = selected_;
  const int a = AnchorRow();
  if (a != 0) {
    from = std::min(a, selected_);
    to = std::max(a, selected_);
  } else if (anchorSide_ < 0) {
    from = 1;
  } else {
    to = rowCount();
  }
  return row >= from && row <= to;
}

CopyText Grid::CopyRange(std::size_t maxRows) {
  CopyText out;
  if (rows_.empty() || selected_ < 1) return out;
  const RowPosition here = rows_[static_cast<std::size_t>(selected_) - 1].position;
  RowPosition first = here, last = here;
  if (HasRange()) {
    const int a = AnchorRow();
    const bool anchorFirst = a != 0 ? a < selected_ : anchorSide_ < 0;
    (anchorFirst ? first : last) = *anchor_;
  }
  // The header line: the columns as shown, in column order.
  std::vector<int> shown{1};
  for (int k = 1; k <= kGridFields; ++k)
    if (columns_[static_cast<std::size_t>(k) - 1].field != 0) shown.push_back(k + 1);
  for (std::size_t i = 0; i < shown.size(); ++i) out.text += (i ? "\t" : "") + CopyCell(HeaderText(shown[i]));
  out.text += '\n';
  // In record order the count is known before anything is read.
  if (file_.position.order == ScanOrder::Record && last.record - first.record + 1 > static_cast<std::int64_t>(maxRows)) {
    out.refused = true;
    out.text.clear();
    return out;
  }
  Restore(first);
  for (std::size_t n = 0;; ++n) {
    if (n >= maxRows) {
      out.refused = true;
      out.text.clear();
      out.rows = 0;
      return out;
    }
    const RowPosition at = file_.PutKeyPos();
    const GridRow r = BuildRow();
    out.text += CopyCell(ScreenText(r.label));
    for (std::size_t i = 1; i < shown.size(); ++i) {
      const std::size_t k = static_cast<std::size_t>(shown[i]) - 2;
      out.text += "\t" + CopyCell(ScreenText(r.cut[k] ? r.tips[k] : r.cells[k]), true);
    }
    out.text += '\n';
    ++out.rows;
    if (SamePosition(at, last)) break;
    file_.NxtRec();
    if (file_.position.at != ScanAt::OnRecord) break;  // the end (a key that changed meanwhile)
  }
  return out;
}

std::vector<std::pair<int, std::string>> Grid::ShownFieldChoices() const {
  std::vector<std::pair<int, std::string>> out;
  int k = 0;
  for (const Shown& s : ShownFields()) out.emplace_back(s.field, HeaderText(2 + k++));
  return out;
}

int Grid::LoadSelectedRecord() {
  if (rows_.empty() || selected_ < 1) return kRecordOutOfRange;
  Restore(rows_[static_cast<std::size_t>(selected_) - 1].position);
  return file_.LoadRecord(file_.position.current);
}

}  // namespace vsk
