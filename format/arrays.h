#pragma once
// Dimensioned fields. A field whose descriptor names an array descriptor
// (FldArrNum, from 1) holds several elements of its own length; the field
// descriptor's length is one element's length.
//
// The array descriptors follow the picture descriptors: three 2-byte counts
// (the number of dimensions, a count the reader does not use, the array's
// whole size in bytes), then per dimension its number of elements and the
// bytes one step of its index moves (2 bytes each). In a plain array the
// elements follow each other without gaps, the last index varying fastest,
// and the steps say exactly that.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vsk {

// Bounds a sound head keeps (a head beyond them is refused as damaged): the
// dimensions of one array, and the elements of all dimensioned fields
// together, several times what the longest record can hold.
inline constexpr std::size_t kMaxArrayDims = 255;
inline constexpr std::size_t kMaxElements = std::size_t{1} << 17;

struct ArrayDimension {
  std::uint16_t MaxDim = 0;  // elements along this dimension
  std::uint16_t LenDim = 0;  // bytes one step of this index moves
};

struct ArrayDescriptor {
  static constexpr std::size_t kHeadSize = 6;  // the three counts; 4 bytes per dimension follow
  std::uint16_t NumDims = 0;
  std::uint16_t Count2 = 0;   // not interpreted
  std::uint16_t TotSize = 0;  // bytes of the whole array
  std::vector<ArrayDimension> dims;
};

// A field's elements: how many along each dimension and the bytes one step of
// each index moves. Empty for a plain field, which has one element.
struct ArrayShape {
  std::vector<int> dims;
  std::vector<int> steps;
  bool empty() const { return dims.empty(); }
  bool operator==(const ArrayShape&) const = default;
};

// The shape an array descriptor gives a field of elementLength bytes. A step
// the descriptor leaves 0 is the gapless one.
ArrayShape ShapeOf(const ArrayDescriptor& a, int elementLength);
// The gapless shape of dims for elements of elementLength bytes.
ArrayShape GaplessShape(const std::vector<int>& dims, int elementLength);

// The number of elements (1 for a plain field), capped at 2^32 so that no
// product overflows.
std::size_t ElementCount(const ArrayShape& shape);
// The 0-based indexes of element e (from 0): the last index varies fastest.
std::vector<int> ElementIndexes(const ArrayShape& shape, std::size_t e);
// Where element e begins, in bytes from the field's offset.
std::size_t ElementOffset(const ArrayShape& shape, std::size_t e);
// The bytes from the field's offset to the end of its last element.
std::uint64_t ShapeExtent(const ArrayShape& shape, int elementLength);

// ",dim(566)", ",dim(3,4)"; empty for a plain field.
std::string DimText(const ArrayShape& shape);
void AppendDimText(std::string& out, const ArrayShape& shape);  // the same appended to out
// The name of element e as columns and forms show it: "AN1:NUM_Q[3]",
// "X:CODE[1,2]" (indexes from 1); a plain field's name as it is.
std::string ElementName(std::string_view name, const ArrayShape& shape, std::size_t e);
// The same appended to out (no temporary strings: a header row names every element).
void AppendElementName(std::string& out, std::string_view name, const ArrayShape& shape, std::size_t e);

}  // namespace vsk
