/*
 * Turns array dimensions into byte steps, and flat element numbers into indexes, offsets and
 * printed names. The dims and steps of an ArrayShape run in parallel, and the functions that split
 * an element number peel off the last dimension first, so indexes, offsets and names agree on the
 * order. Negative lengths, counts and steps are treated as 0, or as 1 where a count divides.
 */
#include "format/arrays.h"

#include <algorithm>

#include "runtime/numbers.h"

namespace vsk {

namespace {

// A running product of at most 2^32 times an int dimension stays below 2^63, so capping after each
// multiplication keeps the 64-bit arithmetic from wrapping.
constexpr std::uint64_t kCap = std::uint64_t{1} << 32;

}  // namespace

ArrayShape GaplessShape(const std::vector<int>& dims, int elementLength) {
  ArrayShape s;
  s.dims = dims;
  s.steps.assign(dims.size(), 0);
  std::uint64_t step = static_cast<std::uint64_t>(std::max(elementLength, 0));
  // Works from the last dimension back: dims 3,4 with 5-byte elements give step 5 for the last
  // index and 20 for the first.
  for (std::size_t i = dims.size(); i-- > 0;) {
    s.steps[i] = static_cast<int>(std::min(step, kCap));
    step = std::min(step * static_cast<std::uint64_t>(std::max(dims[i], 0)), kCap);
  }
  return s;
}

ArrayShape ShapeOf(const ArrayDescriptor& a, int elementLength) {
  std::vector<int> dims;
  for (const ArrayDimension& d : a.dims) dims.push_back(d.MaxDim);
  ArrayShape s = GaplessShape(dims, elementLength);
  for (std::size_t i = 0; i < a.dims.size(); ++i)
    if (a.dims[i].LenDim != 0) s.steps[i] = a.dims[i].LenDim;
  return s;
}

std::size_t ElementCount(const ArrayShape& shape) {
  std::uint64_t n = 1;
  for (int d : shape.dims) n = std::min(n * static_cast<std::uint64_t>(std::max(d, 0)), kCap);
  return static_cast<std::size_t>(n);
}

std::vector<int> ElementIndexes(const ArrayShape& shape, std::size_t e) {
  std::vector<int> idx(shape.dims.size(), 0);
  for (std::size_t i = shape.dims.size(); i-- > 0;) {
    // A dimension below 1 counts as 1 here, so the remainder and division never divide by zero.
    const std::size_t d = static_cast<std::size_t>(std::max(shape.dims[i], 1));
    idx[i] = static_cast<int>(e % d);
    e /= d;
  }
  return idx;
}

std::size_t ElementOffset(const ArrayShape& shape, std::size_t e) {
  std::size_t offset = 0;
  for (std::size_t i = shape.dims.size(); i-- > 0;) {
    const std::size_t d = static_cast<std::size_t>(std::max(shape.dims[i], 1));
    // With dims 3,4 and steps 20,5, element 6 adds 2 * 5, then 1 * 20, and begins at byte 30.
    offset += (e % d) * static_cast<std::size_t>(std::max(shape.steps[i], 0));
    e /= d;
  }
  return offset;
}

std::uint64_t ShapeExtent(const ArrayShape& shape, int elementLength) {
  std::uint64_t end = static_cast<std::uint64_t>(std::max(elementLength, 0));
  for (std::size_t i = 0; i < shape.dims.size(); ++i) {
    // A dimension without elements makes the whole extent 0, not one element's length.
    if (shape.dims[i] < 1) return 0;
    // Only the steps up to the last index count: 5-byte elements in dims 3,4 with steps 20,5 end
    // at 5 + 40 + 15 = 60.
    end += static_cast<std::uint64_t>(shape.dims[i] - 1) * static_cast<std::uint64_t>(std::max(shape.steps[i], 0));
  }
  return end;
}

std::string DimText(const ArrayShape& shape) {
  std::string s;
  AppendDimText(s, shape);
  return s;
}

void AppendDimText(std::string& out, const ArrayShape& shape) {
  if (shape.empty()) return;
  out += ",dim(";
  for (std::size_t i = 0; i < shape.dims.size(); ++i) {
    if (i) out += ',';
    AppendInteger(out, shape.dims[i]);
  }
  out += ')';
}

std::string ElementName(std::string_view name, const ArrayShape& shape, std::size_t e) {
  std::string s;
  AppendElementName(s, name, shape, e);
  return s;
}

void AppendElementName(std::string& out, std::string_view name, const ArrayShape& shape, std::size_t e) {
  out += name;
  if (shape.empty()) return;
  out += '[';
  if (shape.dims.size() == 1) {  // the usual array: one index, with no list of them made
    AppendInteger(out, static_cast<long long>(e % static_cast<std::size_t>(std::max(shape.dims[0], 1)) + 1));
  } else {
    const std::vector<int> idx = ElementIndexes(shape, e);
    for (std::size_t i = 0; i < idx.size(); ++i) {
      if (i) out += ',';
      AppendInteger(out, idx[i] + 1);
    }
  }
  out += ']';
}

}  // namespace vsk
