#pragma once
// The browse behaviour shared by the dictionary's list windows (the pick list,
// the field and key lists of PckEdt, the field list window): one page of rows
// over a key order, scrolling, the locator, the scroll thumb over 100 stop
// values, and the calls of the update form with the refill around their
// result. Toolkit-free; a list widget shows the page and forwards the user's
// actions here.
//
// A child list is kept to its range: the leading components of its key are
// held at bound values (the entry's number), compared with each record read.
// Nothing is parsed from text to decide which records belong.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/storage/keyedtable.h"

namespace vsk {

struct BrowseColumn {
  std::string field;    // the table's column
  std::string picture;  // "n6", "s30" (the @ delimiters left out)
};

struct BrowseRow {
  std::vector<std::string> cells;  // formatted with the column pictures (bytes)
  std::string position;            // the record's position in the order's key
  Row record;
};

// The items of a list's pop-up menu: "&Insert|&Change|&Delete", then, for a
// list that offers Select, "|-|&Select". "~" marks a disabled item: Change and
// Delete without rows, Select without rows or when the list was not called to
// select.
std::string PopupMenuText(bool hasRows, bool offersSelect, bool selecting);

class Browse {
 public:
  // Runs the update form for the request and returns its response.
  using Form = std::function<std::int32_t(std::int32_t request)>;

  // tableName: the table as the "Record Retrieval Error" names it ("Qrxfil40").
  // orders: the table's keys that the list's tabs choose, in tab order.
  Browse(KeyedTable& table, std::string tableName, std::vector<BrowseColumn> columns, std::vector<int> orders);

  // Holds the key's leading components at these values in every order.
  void setRange(std::vector<Value> values);
  const std::vector<Value>& range() const { return range_; }

  void setPageSize(int rows);
  int pageSize() const { return pageSize_; }

  // The current order: an index into the orders, -1 before the first fill.
  int order() const { return order_; }
  int key() const;

  const std::vector<BrowseRow>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  int selected() const { return selected_; }  // -1 on an empty page
  // The thumb, 1 to 100.
  int thumb() const { return thumb_; }
  // The order's stop values of the free key component (numbers or texts).
  const std::vector<double>& numberStops() const { return numberStops_; }
  const std::vector<std::string>& textStops() const { return textStops_; }

  // A read failed other than at the end of the table: the "Record Retrieval
  // Error" has been shown and the window should close.
  bool failed() const { return failed_; }

  // Each operation below returns false when a read failed.

  // Opens the list in an order: from the entry in the record buffer when
  // fromBuffer (a select request with an entry in hand), else from the first.
  bool start(int order, bool fromBuffer);
  // A tab chose an order: switched and refilled around the highlighted entry.
  bool selectOrder(int order);

  bool lineUp();
  bool lineDown();
  bool pageUp();
  bool pageDown();
  bool top();
  bool bottom();
  // The thumb dropped at n (1 top, 100 bottom, else from stop n).
  bool dragThumb(int n);
  // A printable key typed into the list; a blank does nothing.
  bool locate(char c);
  // The highlight moved to row n of the page: the record is read back into
  // the buffer and the thumb follows.
  bool select(int n);
  // Reads the highlighted record into the buffer again (other windows share
  // the buffer); false on an empty page or a failed read.
  bool readSelected();
  // Refills the page from its rows' positions, keeping the highlighted entry.
  bool refresh();

  // Insert (the buffer cleared, the range set), Change or Delete (the
  // highlighted record read back) through the form, then the page refilled
  // around the result. Change and Delete on an empty page do nothing (0).
  std::int32_t update(std::int32_t request, const Form& form);

 private:
  enum class Seek { First, Last, Buffer, Position };
  int component() const { return static_cast<int>(range_.size()); }  // the free key component
  int freeColumn() const;
  void prepareBuffer(Seek seek);
  int seek(Seek how, const std::string& position = {});
  int read(bool forward, BrowseRow& out);
  bool inRange(const Row& r) const;
  BrowseRow makeRow() const;
  bool fail();
  // Reads on from where the table stands until count rows are taken or the
  // range ends, appending them to out in reading order. A first row at
  // passOver (the entry a Reset stands on) is passed over and not counted.
  // False when a read failed (not yet reported).
  bool readRows(bool forward, int count, const std::string* passOver, std::vector<BrowseRow>& out);
  // The entry next to position in the order, forward or back, into next;
  // found says whether there is one. False when a read failed (reported).
  bool neighbour(const std::string& position, bool forward, BrowseRow& next, bool& found);
  bool fillFirst();
  bool fillLast();
  // Reads from a start (the anchor, inclusive) forward and back, and keeps the
  // anchor at row rowsBefore where the order allows it.
  bool fillAround(Seek how, const std::string& position, int rowsBefore);
  bool buildStops();
  bool computeThumb();
  bool finish(int highlight);
  void clearIfEmpty();

  KeyedTable& table_;
  std::string tableName_;
  std::vector<BrowseColumn> columns_;
  std::vector<int> columnIndex_;
  std::vector<int> orders_;
  std::vector<Value> range_;
  int pageSize_ = 10;
  int order_ = -1;
  std::vector<BrowseRow> rows_;
  int selected_ = -1;
  int thumb_ = 1;
  std::vector<double> numberStops_;
  std::vector<std::string> textStops_;
  bool failed_ = false;
};

}  // namespace vsk
