/*
 * Turns typed conditions into tests that compare a field either as a double or as the code page
 * bytes the grid shows, and yields sort values by the same split. Make does the parsing, picture
 * reading and folding once; Matches then runs the finished tests on a record, writing only to the
 * caller's scratch. CompareKindOf picks the comparison for filter and sort alike. Tests and
 * SortValue keep pointers to field entries, so the field table must outlive them and stay in
 * place.
 */
#include "scanner/filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "format/fieldtype.h"
#include "format/values.h"
#include "runtime/fixedtext.h"

namespace vsk {

const std::vector<std::string>& FilterOpNames() {
  // Indexed by FilterOp's value: names[5] is "between" as FilterOp::Between is 5, so both lists
  // change together.
  static const std::vector<std::string> names = {"contains",     "equals",  "starts with", "less than",
                                                 "greater than", "between", "is empty"};
  return names;
}

ValueCompare CompareKindOf(const FieldEntry& entry) {
  // A shape settles it before the type is looked at: NumberOf would give one number for the whole
  // field, while the shown text covers what the grid displays.
  if (!entry.shape.empty()) return ValueCompare::Text;
  const PictureInfo picture = DescribePicture(entry.picture);
  if (picture.kind == PictureKind::Text) return ValueCompare::Text;
  switch (entry.descriptor.FldType) {
    case kTypeLong:
    case kTypeReal:
    case kTypeByte:
    case kTypeShort:
    case kTypeDecimal:
    case kTypeDBaseNumeric:
      return ValueCompare::Number;
    default:
      return ValueCompare::Text;
  }
}

void ShownText(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::string& out) {
  FormatFieldInto(clv, entry, picture, out);
  // An all-blank cell gives npos and is cut to nothing, which is what the is-empty test relies on.
  const std::size_t end = out.find_last_not_of(' ');
  out.erase(end == std::string::npos ? 0 : end + 1);
  // A text's own leading blanks are its value; a number's are the picture's.
  if (picture.kind != PictureKind::Text) out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
}

namespace {

// The number a field holds (its first element for an array).
double NumberOf(const CLV& clv, const FieldEntry& entry) {
  const FieldDescriptor& d = entry.descriptor;
  char raw[kFieldTextSize];
  FieldRawInto(clv.RECDATA, d.FldOffset, d.FldLength, raw);
  // A field that yields no number counts as 0, so it passes "equals 0" and sorts among the zeros.
  return FieldNumber(d.FldType, std::string_view(raw, kFieldTextSize), d.FldDecSig, d.FldDecDec, d.FldLength)
      .value_or(0);
}

// A typed value read under the field's picture: a number, a date or a time.
std::optional<double> TypedNumber(const std::string& typed, const FieldEntry& entry, long today) {
  const std::optional<std::string> plain = PictureTextToNumberText(typed, Clip(entry.picture), today);
  if (!plain) return std::nullopt;
  const std::string t = Clip(*plain);
  const std::size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str() + first, &end);
  // strtod stops at the first character it cannot use; unless that is the end of the text, as with
  // "12x", the value is refused rather than cut to 12.
  if (end == t.c_str() + first || *end != '\0') return std::nullopt;
  return v;
}

std::string Folded(std::string bytes, const std::array<unsigned char, 256>& fold) {
  // Through unsigned char, since a byte above 127 would be a negative index where char is signed.
  for (char& c : bytes) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
  return bytes;
}

}  // namespace

std::variant<RecordFilter, std::string> RecordFilter::Make(const std::vector<FilterCondition>& conditions,
                                                           const FieldTable& fields, CodePage cp, long today) {
  RecordFilter f;
  f.fold_ = LowerCaseBytes(cp);
  for (const FilterCondition& c : conditions) {
    // Field numbers start at 1: field 3 reads fields[2], and 0 would wrap to a huge index.
    if (c.field < 1 || static_cast<std::size_t>(c.field) > fields.size()) return std::string("no such field");
    const FieldEntry& e = fields[static_cast<std::size_t>(c.field) - 1];
    const std::string name = Clip(e.descriptor.FldName);
    Test t;
    t.entry = &e;
    t.picture = DescribePicture(e.picture);
    t.op = c.op;
    // Contains and starts with need the shown digits, so "contains 5" can find 150 in a number
    // field.
    t.number = CompareKindOf(e) == ValueCompare::Number && c.op != FilterOp::Contains &&
               c.op != FilterOp::StartsWith && c.op != FilterOp::IsEmpty;
    if (t.number) {
      auto low = TypedNumber(c.value, e, today);
      if (!low) return BytesToUtf8(name, cp) + ": \"" + c.value + "\" is not a value of this field";
      t.low = *low;
      if (c.op == FilterOp::Between) {
        auto high = TypedNumber(c.upTo, e, today);
        if (!high) return BytesToUtf8(name, cp) + ": \"" + c.upTo + "\" is not a value of this field";
        t.high = *high;
      }
    } else if (c.op != FilterOp::IsEmpty) {
      std::size_t bad = 0;
      if (!Utf8ToBytes(c.value, cp, t.text, bad) || (c.op == FilterOp::Between && !Utf8ToBytes(c.upTo, cp, t.upTo, bad)))
        return BytesToUtf8(name, cp) + ": the code page cannot hold what was typed";
      // The bounds are folded here once and each cell in Passes, both through fold_; with
      // different tables equal texts would not meet.
      t.fold = c.ignoreCase;
      if (t.fold) {
        t.text = Folded(std::move(t.text), f.fold_);
        t.upTo = Folded(std::move(t.upTo), f.fold_);
      }
    }
    f.tests_.push_back(std::move(t));
  }
  return f;
}

bool RecordFilter::Passes(const Test& t, const CLV& clv, std::string& scratch) const {
  if (t.number) {
    const double v = NumberOf(clv, *t.entry);
    switch (t.op) {
      case FilterOp::Equals: return v == t.low;
      case FilterOp::Less: return v < t.low;
      case FilterOp::Greater: return v > t.low;
      // The bounds may come in either order: 20 and 10 accept 10 to 20, ends included.
      case FilterOp::Between: return v >= std::min(t.low, t.high) && v <= std::max(t.low, t.high);
      default: return false;
    }
  }
  ShownText(clv, *t.entry, t.picture, scratch);
  if (t.op == FilterOp::IsEmpty) return scratch.empty();
  if (t.fold)
    for (char& c : scratch) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
  const std::string_view cell = scratch;
  switch (t.op) {
    case FilterOp::Contains: return cell.find(t.text) != std::string_view::npos;
    case FilterOp::Equals: return cell == t.text;
    // substr stops at the cell's end, so a cell "AB" simply differs from "ABC".
    case FilterOp::StartsWith: return cell.substr(0, t.text.size()) == t.text;
    // Texts compare byte by byte, so "100" is less than "20".
    case FilterOp::Less: return cell < std::string_view(t.text);
    case FilterOp::Greater: return cell > std::string_view(t.text);
    case FilterOp::Between: {
      const std::string_view a = t.text, b = t.upTo;
      // Both ends are included, but a longer text sorts after its own beginning: an upper bound
      // "m" accepts "m" and not "max".
      return cell >= std::min(a, b) && cell <= std::max(a, b);
    }
    default: return false;
  }
}

// Stops at the first failed condition; without conditions each record passes. Threads can share
// one filter as long as each brings its own scratch.
bool RecordFilter::Matches(const CLV& clv, std::string& scratch) const {
  for (const Test& t : tests_)
    if (!Passes(t, clv, scratch)) return false;
  return true;
}

SortValue::SortValue(const FieldEntry& entry, CodePage cp)
    : entry_(&entry), picture_(DescribePicture(entry.picture)), kind_(CompareKindOf(entry)), fold_(LowerCaseBytes(cp)) {}

// Fills only the member that kind() names; the other keeps what out held before.
void SortValue::Take(const CLV& clv, FieldValue& out, std::string& scratch) const {
  if (kind_ == ValueCompare::Number) {
    out.number = NumberOf(clv, *entry_);
    return;
  }
  ShownText(clv, *entry_, picture_, scratch);
  out.text.resize(scratch.size());
  for (std::size_t i = 0; i < scratch.size(); ++i)
    out.text[i] = static_cast<char>(fold_[static_cast<unsigned char>(scratch[i])]);
}

}  // namespace vsk
