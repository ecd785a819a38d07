/*
 * Keeps one page of a keyed table in memory for a list, with a highlighted row and a scroll thumb
 * from 1 to 100. A movement places the table's cursor by key values or by a stored position, reads
 * rows until the page is full or the range ends, and finishes in select, which works out the thumb
 * and reads the highlighted record back. Cursor and record buffer are shared by these steps, so
 * that read has to come last. start fills the page and the thumb's stops before other movements
 * build on them.
 */
#include "dictionary/browse.h"

#include <algorithm>
#include <cmath>

#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/numbers.h"
#include "runtime/picture.h"
#include "runtime/stops.h"
#include "runtime/globals.h"

namespace vsk {

namespace {

constexpr int kRecordRetrievalError = 35;
// Both the number of stops and the highest thumb position; the stop at index i belongs to position
// i + 1.
constexpr int kStopCount = 100;

bool IsNumber(const ColumnDesc& c) { return c.type != ColumnType::String; }

std::string LeftTrim(std::string s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace

// Change and Delete lose their tilde when there are rows, Select only when selecting is true as
// well. With rows, an offered Select and selecting false, the text ends in "|-|~&Select".
std::string PopupMenuText(bool hasRows, bool offersSelect, bool selecting) {
  std::string text = hasRows ? "&Insert|&Change|&Delete" : "&Insert|~&Change|~&Delete";
  if (offersSelect) text += (hasRows && selecting) ? "|-|&Select" : "|-|~&Select";
  return text;
}

Browse::Browse(KeyedTable& table, std::string tableName, std::vector<BrowseColumn> columns, std::vector<int> orders)
    : table_(table), tableName_(std::move(tableName)), columns_(std::move(columns)), orders_(std::move(orders)) {
  // Kept parallel to columns_. A negative index becomes an empty cell in makeRow, so the cells
  // after it stay in their columns.
  for (const BrowseColumn& c : columns_) columnIndex_.push_back(table_.ColumnIndex(c.field));
}

// The values belong to the leading components of the current key, by place. Nothing is read here,
// so the page changes with the next fill.
void Browse::setRange(std::vector<Value> values) { range_ = std::move(values); }

void Browse::setPageSize(int rows) { pageSize_ = std::max(1, rows); }

int Browse::key() const {
  if (order_ < 0 || order_ >= static_cast<int>(orders_.size())) return orders_.empty() ? 0 : orders_.front();
  return orders_[static_cast<std::size_t>(order_)];
}

int Browse::freeColumn() const {
  const KeyDesc& k = table_.desc().keys[static_cast<std::size_t>(key())];
  if (component() >= static_cast<int>(k.components.size())) return -1;
  return table_.ColumnIndex(k.components[static_cast<std::size_t>(component())]);
}

// Texts are padded to the column width before comparing, so trailing spaces make no difference. An
// empty range accepts every row, and range values beyond the key's components are ignored.
bool Browse::inRange(const Row& r) const {
  const KeyDesc& k = table_.desc().keys[static_cast<std::size_t>(key())];
  for (std::size_t i = 0; i < range_.size() && i < k.components.size(); ++i) {
    const int col = table_.ColumnIndex(k.components[i]);
    if (col < 0 || static_cast<std::size_t>(col) >= r.size()) return false;
    const ColumnDesc& cd = table_.desc().columns[static_cast<std::size_t>(col)];
    if (IsNumber(cd) ? r[col].number != range_[i].number : Pad(r[col].text, cd.width) != Pad(range_[i].text, cd.width))
      return false;
  }
  return true;
}

// Puts the range into the buffer and the remaining key components at their
// lowest or highest values (First, Last), or leaves them as they are (Buffer).
void Browse::prepareBuffer(Seek how) {
  const KeyDesc& k = table_.desc().keys[static_cast<std::size_t>(key())];
  // Clearing keeps values of an earlier record out of the seek. With a key of two components and a
  // range of {5}, First gives 5 and the lowest second value, Last gives 5 and the highest.
  if (how == Seek::First || how == Seek::Last) table_.ClearRecord();
  Row r = table_.CurrentRow();
  for (std::size_t i = 0; i < k.components.size(); ++i) {
    const int col = table_.ColumnIndex(k.components[i]);
    if (col < 0) continue;
    const ColumnDesc& cd = table_.desc().columns[static_cast<std::size_t>(col)];
    if (i < range_.size())
      r[col] = range_[i];
    else if (how == Seek::First)
      r[col] = LowestValue(cd);
    else if (how == Seek::Last)
      r[col] = HighestValue(cd);
  }
  table_.SetRow(std::move(r));
}

int Browse::seek(Seek how, const std::string& position) {
  if (how == Seek::Position) return table_.Reset(key(), position);
  prepareBuffer(how);
  return table_.Set(key());
}

// A row outside the range is reported like the end of the table, so callers handle one kind of
// end. Stopping there is enough because the range covers the leading key components, which keeps
// matching rows together.
int Browse::read(bool forward, BrowseRow& out) {
  const int rc = forward ? table_.Next() : table_.Previous();
  if (rc) return rc;
  if (!inRange(table_.CurrentRow())) return kRecordNotAvailable;
  out = makeRow();
  return kNoError;
}

BrowseRow Browse::makeRow() const {
  BrowseRow row;
  row.record = table_.CurrentRow();
  row.position = table_.Position(key());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const int col = columnIndex_[i];
    if (col < 0 || static_cast<std::size_t>(col) >= row.record.size()) {
      row.cells.emplace_back();
      continue;
    }
    const std::string picture = "@" + columns_[i].picture;
    const ColumnDesc& cd = table_.desc().columns[static_cast<std::size_t>(col)];
    if (IsNumber(cd))
      row.cells.push_back(LeftTrim(FormatPicture(static_cast<double>(row.record[col].number), picture)));
    else
      row.cells.push_back(FormatTextPicture(row.record[col].text, picture));
  }
  return row;
}

bool Browse::fail() {
  failed_ = true;
  StandardMessage(kRecordRetrievalError, tableName_);
  return false;
}

void Browse::clearIfEmpty() {
  // A list without rows leaves no seek values behind in the buffer.
  if (rows_.empty()) table_.ClearRecord();
}

bool Browse::finish(int highlight) {
  if (rows_.empty()) {
    selected_ = -1;
  } else {
    selected_ = std::clamp(highlight, 0, static_cast<int>(rows_.size()) - 1);
  }
  return true;
}

// passOver names the row the cursor was reset to. It is dropped only if it is the first row read,
// and it is not counted; if it has gone, the first row is already a new one and is kept. Reaching
// the end is a success with fewer rows. An error returns false without a message, and the caller
// reports it.
bool Browse::readRows(bool forward, int count, const std::string* passOver, std::vector<BrowseRow>& out) {
  int got = 0;
  bool first = true;
  while (got < count) {
    BrowseRow row;
    const int rc = read(forward, row);
    if (rc == kRecordNotAvailable) break;
    if (rc) return false;
    const bool anchor = first && passOver && row.position == *passOver;
    first = false;
    if (anchor) continue;
    out.push_back(std::move(row));
    ++got;
  }
  return true;
}

bool Browse::neighbour(const std::string& position, bool forward, BrowseRow& next, bool& found) {
  found = false;
  if (table_.Reset(key(), position)) return fail();
  // The first read normally returns the row at position itself and the second its neighbour. If
  // that row has gone, the first read already gives the neighbour.
  for (int i = 0; i < 2; ++i) {
    const int rc = read(forward, next);
    if (rc == kRecordNotAvailable) return true;
    if (rc) return fail();
    if (next.position != position) {
      found = true;
      return true;
    }
  }
  return true;
}

bool Browse::fillFirst() {
  rows_.clear();
  if (int rc = seek(Seek::First); rc) return fail();
  if (!readRows(true, pageSize_, nullptr, rows_)) return fail();
  return finish(0);
}

bool Browse::fillLast() {
  rows_.clear();
  if (int rc = seek(Seek::Last); rc) return fail();
  std::vector<BrowseRow> back;
  const bool ok = readRows(false, pageSize_, nullptr, back);
  // Reading backwards delivers the last row first, so the rows are reversed into key order.
  rows_.assign(std::make_move_iterator(back.rbegin()), std::make_move_iterator(back.rend()));
  if (!ok) return fail();
  return finish(static_cast<int>(rows_.size()) - 1);
}

// Puts the row found by the seek rowsBefore lines down the page where possible. Here rows_ is
// replaced only after the last use of position, so position may refer to a row of the old page.
bool Browse::fillAround(Seek how, const std::string& position, int rowsBefore) {
  std::vector<BrowseRow> forward;
  if (int rc = seek(how, position); rc) {
    if (rc != kRecordNotFound) return fail();
    return fillLast();  // a position that no longer reads: the end of the order
  }
  if (!readRows(true, pageSize_, nullptr, forward)) return fail();
  if (forward.empty()) return fillLast();  // nothing at or after the start

  // Earlier rows fill a page that runs short at the end. With a page of 10, rowsBefore 3 and 4
  // rows forward, want is max(3, 6) = 6; that makes 10 rows, start falls from 3 to 0, and the
  // highlight is at index 6.
  const int want = std::min(pageSize_ - 1, std::max(rowsBefore, pageSize_ - static_cast<int>(forward.size())));
  std::vector<BrowseRow> back;
  if (want > 0) {
    // The forward read has moved the cursor, so it returns to the first row, which is then passed
    // over to keep it from appearing twice.
    if (table_.Reset(key(), forward.front().position)) return fail();
    if (!readRows(false, want, &forward.front().position, back)) return fail();
  }
  std::vector<BrowseRow> all(back.rbegin(), back.rend());
  const int anchor = static_cast<int>(all.size());
  for (BrowseRow& r : forward) all.push_back(std::move(r));
  int start = std::max(0, anchor - std::max(0, rowsBefore));
  start = std::min(start, std::max(0, static_cast<int>(all.size()) - pageSize_));
  const int end = std::min(static_cast<int>(all.size()), start + pageSize_);
  rows_.assign(std::make_move_iterator(all.begin() + start), std::make_move_iterator(all.begin() + end));
  return finish(anchor - start);
}

// Spreads the stops between the free column's values in the first and last rows of the range.
// Without a free column or without rows both lists stay empty, which is not an error. The seeks
// overwrite the record buffer, so select must follow.
bool Browse::buildStops() {
  numberStops_.clear();
  textStops_.clear();
  const int col = freeColumn();
  if (col < 0) return true;
  BrowseRow first, last;
  if (seek(Seek::First)) return fail();
  int rc = read(true, first);
  if (rc == kRecordNotAvailable) return true;
  if (rc) return fail();
  if (seek(Seek::Last)) return fail();
  rc = read(false, last);
  if (rc == kRecordNotAvailable) return true;
  if (rc) return fail();
  const ColumnDesc& cd = table_.desc().columns[static_cast<std::size_t>(col)];
  if (IsNumber(cd)) {
    SetNumberStops(static_cast<double>(first.record[col].number), static_cast<double>(last.record[col].number));
    for (int i = 0; i < kStopCount; ++i) numberStops_.push_back(NextNumberStop());
  } else {
    SetTextStops(first.record[col].text, last.record[col].text, cd.width);
    for (int i = 0; i < kStopCount; ++i) textStops_.push_back(NextTextStop());
  }
  return true;
}

// The ends take precedence: no row before the page gives 1, even if the whole list fits on it, and
// no row after it gives 100. In between, the first stop not below the selected value counts; stops
// of 10, 20 and 30 with a value of 15 give 2.
bool Browse::computeThumb() {
  thumb_ = 1;
  if (rows_.empty()) return true;
  // Whether the order holds an entry before the page and one after it.
  bool before = false, after = false;
  BrowseRow beyond;
  if (!neighbour(rows_.front().position, false, beyond, before)) return false;
  if (!before) return true;
  if (!neighbour(rows_.back().position, true, beyond, after)) return false;
  if (!after) {
    thumb_ = kStopCount;
    return true;
  }
  const int col = freeColumn();
  if (col < 0) return true;
  const Value& v = rows_[static_cast<std::size_t>(selected_)].record[col];
  thumb_ = kStopCount;
  if (!numberStops_.empty()) {
    for (std::size_t i = 0; i < numberStops_.size(); ++i) {
      if (numberStops_[i] >= static_cast<double>(v.number)) {
        thumb_ = static_cast<int>(i) + 1;
        break;
      }
    }
  } else if (!textStops_.empty()) {
    const int width = table_.desc().columns[static_cast<std::size_t>(col)].width;
    const std::string value = Upper(Pad(v.text, static_cast<std::size_t>(width)));
    for (std::size_t i = 0; i < textStops_.size(); ++i) {
      if (Upper(Pad(textStops_[i], static_cast<std::size_t>(width))) >= value) {
        thumb_ = static_cast<int>(i) + 1;
        break;
      }
    }
  } else {
    thumb_ = 1;
  }
  return true;
}

// computeThumb moves the cursor and changes the buffer, so the selected record is read after it.
// An empty list clears the buffer instead.
bool Browse::select(int n) {
  if (rows_.empty()) {
    selected_ = -1;
    thumb_ = 1;
    clearIfEmpty();
    return true;
  }
  selected_ = std::clamp(n, 0, static_cast<int>(rows_.size()) - 1);
  if (!computeThumb()) return false;
  if (table_.Reget(rows_[static_cast<std::size_t>(selected_)].position)) return fail();
  return true;
}

bool Browse::readSelected() {
  if (rows_.empty() || selected_ < 0) return false;
  if (table_.Reget(rows_[static_cast<std::size_t>(selected_)].position)) return fail();
  return true;
}

bool Browse::start(int order, bool fromBuffer) {
  failed_ = false;
  // An order out of bounds is clamped here, while selectOrder ignores it. With fromBuffer, the
  // values already in the table's buffer choose the first row.
  order_ = std::clamp(order, 0, std::max(0, static_cast<int>(orders_.size()) - 1));
  const bool ok = fromBuffer ? fillAround(Seek::Buffer, {}, 0) : fillFirst();
  if (!ok || !buildStops()) return false;
  return select(selected_);
}

bool Browse::selectOrder(int order) {
  if (order < 0 || order >= static_cast<int>(orders_.size())) return true;
  if (order == order_) return true;
  const bool had = !rows_.empty();
  // Taken before order_ changes, so the same record can be found under the new key and kept on its
  // line.
  const std::string position = had ? rows_[static_cast<std::size_t>(selected_)].position : std::string();
  const int h = std::max(0, selected_);
  order_ = order;
  const bool ok = had ? fillAround(Seek::Position, position, h) : fillFirst();
  if (!ok || !buildStops()) return false;
  return select(selected_);
}

bool Browse::lineDown() {
  if (rows_.empty()) return true;
  if (selected_ < static_cast<int>(rows_.size()) - 1) return select(selected_ + 1);
  bool more = false;
  BrowseRow next;
  if (!neighbour(rows_.back().position, true, next, more)) return false;
  if (more) {
    // A full page drops its first row to make room, while a short one grows.
    if (static_cast<int>(rows_.size()) >= pageSize_) rows_.erase(rows_.begin());
    rows_.push_back(std::move(next));
  }
  return select(static_cast<int>(rows_.size()) - 1);
}

bool Browse::lineUp() {
  if (rows_.empty()) return true;
  if (selected_ > 0) return select(selected_ - 1);
  bool more = false;
  BrowseRow prev;
  if (!neighbour(rows_.front().position, false, prev, more)) return false;
  if (more) {
    if (static_cast<int>(rows_.size()) >= pageSize_) rows_.pop_back();
    rows_.insert(rows_.begin(), std::move(prev));
  }
  return select(0);
}

bool Browse::pageDown() {
  if (rows_.empty()) return true;
  const std::string last = rows_.back().position;
  if (table_.Reset(key(), last)) return fail();
  std::vector<BrowseRow> more;
  const bool ok = readRows(true, pageSize_, &last, more);
  // The page slides by the number of rows read: a full page with 3 rows left below moves 3 lines
  // and stays full. The highlight keeps its line unless nothing was read, in which case it goes to
  // the last row.
  for (BrowseRow& row : more) {
    rows_.push_back(std::move(row));
    if (static_cast<int>(rows_.size()) > pageSize_) rows_.erase(rows_.begin());
  }
  if (!ok) return fail();
  return select(more.empty() ? static_cast<int>(rows_.size()) - 1 : selected_);
}

bool Browse::pageUp() {
  if (rows_.empty()) return true;
  const std::string first = rows_.front().position;
  if (table_.Reset(key(), first)) return fail();
  std::vector<BrowseRow> more;
  const bool ok = readRows(false, pageSize_, &first, more);
  // The rows arrive nearest first, so inserting each at the front restores key order.
  for (BrowseRow& row : more) {
    rows_.insert(rows_.begin(), std::move(row));
    if (static_cast<int>(rows_.size()) > pageSize_) rows_.pop_back();
  }
  if (!ok) return fail();
  return select(more.empty() ? 0 : selected_);
}

bool Browse::top() {
  if (!fillFirst()) return false;
  return select(0);
}

bool Browse::bottom() {
  if (!fillLast()) return false;
  return select(static_cast<int>(rows_.size()) - 1);
}

bool Browse::dragThumb(int n) {
  if (n <= 1) return top();
  if (n >= kStopCount) return bottom();
  const int col = freeColumn();
  if (col < 0 || (numberStops_.empty() && textStops_.empty())) return true;
  // The range and the lowest later components go in first, so the seek starts at the first entry
  // for the stop's value. A fractional stop is rounded up: 12.4 becomes 13.
  prepareBuffer(Seek::First);
  Row r = table_.CurrentRow();
  if (!numberStops_.empty())
    r[col].number = static_cast<std::int64_t>(std::ceil(numberStops_[static_cast<std::size_t>(n - 1)]));
  else
    r[col].text = textStops_[static_cast<std::size_t>(n - 1)];
  table_.SetRow(std::move(r));
  if (!fillAround(Seek::Buffer, {}, 0)) return false;
  return select(selected_);
}

bool Browse::locate(char c) {
  if (rows_.empty() || c == ' ') return true;
  const int col = freeColumn();
  if (col < 0) return true;
  // The typed character becomes the free column's value, and the page starts at the first entry at
  // or after it. If there is none, fillAround shows the last page.
  prepareBuffer(Seek::First);
  Row r = table_.CurrentRow();
  if (IsNumber(table_.desc().columns[static_cast<std::size_t>(col)]))
    r[col].number = NumberToInt(TextToNumber(std::string(1, c)));
  else
    r[col].text = std::string(1, c);
  table_.SetRow(std::move(r));
  if (!fillAround(Seek::Buffer, {}, 0)) return false;
  return select(selected_);
}

bool Browse::refresh() {
  if (rows_.empty()) {
    if (!fillFirst()) return false;
    return select(0);
  }
  // The selected row keeps its line where possible. The stops are left as they are; update
  // rebuilds them itself.
  const int h = std::min(std::max(0, selected_), pageSize_ - 1);
  if (!fillAround(Seek::Position, rows_[static_cast<std::size_t>(std::max(0, selected_))].position, h)) return false;
  return select(selected_);
}

std::int32_t Browse::update(std::int32_t request, const Form& form) {
  if (request == kInsertRequest) {
    table_.ClearRecord();
    const KeyDesc& k = table_.desc().keys[static_cast<std::size_t>(key())];
    // The range values are filled in before the form opens, so a new record starts out inside the
    // listed range.
    Row r = table_.CurrentRow();
    for (std::size_t i = 0; i < range_.size() && i < k.components.size(); ++i) {
      const int col = table_.ColumnIndex(k.components[i]);
      if (col >= 0) r[col] = range_[i];
    }
    table_.SetRow(std::move(r));
  } else {
    if (rows_.empty()) return kNoResponse;
    if (table_.Reget(rows_[static_cast<std::size_t>(selected_)].position)) {
      fail();
      return kCancelled;
    }
  }
  const int h = std::max(0, selected_);
  const std::int32_t response = form ? form(request) : kCancelled;

  bool ok = true;
  if (response == kCompleted && (request == kInsertRequest || request == kChangeRequest)) {
    // Around the added or changed entry, which the buffer now holds.
    const std::string position = table_.HasCurrentRecord() ? table_.Position(key()) : std::string();
    ok = position.empty() ? refresh() : fillAround(Seek::Position, position, h);
  } else if (response == kCompleted && request == kDeleteRequest) {
    // The row after the deleted one moves into index h and takes the highlight; if the last row
    // went, the one before it does. With 5 rows and h = 4, a is 3.
    if (h < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + h);
    if (rows_.empty()) {
      ok = fillLast();
    } else {
      const int a = std::min(h, static_cast<int>(rows_.size()) - 1);
      ok = fillAround(Seek::Position, rows_[static_cast<std::size_t>(a)].position, a);
    }
  } else if (!rows_.empty()) {
    selected_ = std::min(h, static_cast<int>(rows_.size()) - 1);
    ok = refresh();
  } else {
    ok = fillFirst();
  }
  // The change may have moved the ends of the range, so the stops are built again. The form's
  // response is returned even if a read fails here.
  if (ok) ok = buildStops();
  if (ok) select(selected_);
  return response;
}

}  // namespace vsk
