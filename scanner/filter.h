#pragma once
// Filter conditions on a scan's fields, joined by AND, and the order of a
// sort by one field. Toolkit-free: the scanner window builds the conditions
// from its filter line, and FilterJob (find.h) applies them on all cores.
//
// A condition compares as its field's type does: a number field (LONG, REAL,
// BYTE, SHORT, DECIMAL and the dBase numbers, under any picture but a text
// picture) as numbers, a date or time field (a LONG under a date or time
// picture) as the day or time the user types under that picture, every other
// field as the text the grid shows, in the file's code page, case ignored
// when asked. Contains and starts with always read the text the grid shows;
// is empty holds when that text is empty.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "format/header.h"
#include "format/record.h"
#include "runtime/codepage.h"
#include "runtime/picture.h"

namespace vsk {

enum class FilterOp { Contains, Equals, StartsWith, Less, Greater, Between, IsEmpty };

// The operators as the filter line names them, in FilterOp's order.
const std::vector<std::string>& FilterOpNames();

struct FilterCondition {
  int field = 0;           // field number of the file, from 1
  FilterOp op = FilterOp::Contains;
  std::string value;       // UTF-8, as typed
  std::string upTo;        // Between: the upper bound, as typed
  bool ignoreCase = true;  // texts only
};

// How a field's values compare.
enum class ValueCompare { Number, Text };
ValueCompare CompareKindOf(const FieldEntry& entry);

// A record's value of one field for comparing: its number, or the bytes the
// grid shows (without a picture's blanks), folded when case is ignored.
struct FieldValue {
  double number = 0;
  std::string text;
};

class RecordFilter {
 public:
  // The compiled conditions; a text saying which condition cannot be read
  // ("TOTAL: \"12x\" is not a number") when one cannot.
  static std::variant<RecordFilter, std::string> Make(const std::vector<FilterCondition>& conditions,
                                                      const FieldTable& fields, CodePage cp, long today);
  // Whether the record in clv passes every condition; scratch is reused.
  bool Matches(const CLV& clv, std::string& scratch) const;
  bool empty() const { return tests_.empty(); }

 private:
  struct Test {
    const FieldEntry* entry = nullptr;
    PictureInfo picture;
    FilterOp op = FilterOp::Contains;
    bool number = false;    // compared as numbers
    double low = 0, high = 0;
    std::string text, upTo;  // bytes, folded when case is ignored
    bool fold = false;
  };
  bool Passes(const Test& t, const CLV& clv, std::string& scratch) const;
  std::vector<Test> tests_;
  std::array<unsigned char, 256> fold_{};
};

// The value of one field of the record in clv for a sort (numbers as numbers,
// texts as the grid shows them, folded).
class SortValue {
 public:
  SortValue(const FieldEntry& entry, CodePage cp);
  ValueCompare kind() const { return kind_; }
  void Take(const CLV& clv, FieldValue& out, std::string& scratch) const;

 private:
  const FieldEntry* entry_;
  PictureInfo picture_;
  ValueCompare kind_;
  std::array<unsigned char, 256> fold_{};
};

// The shown text of a field without the blanks a picture puts around it.
void ShownText(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::string& out);

}  // namespace vsk
