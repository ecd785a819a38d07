#pragma once
// The grid's sizes that find and the column widths share with it: how many
// field columns it has, how many characters a cell holds, and the widths
// columns start at.
#include <cstddef>

namespace vsk {

inline constexpr int kGridFields = 20;      // field columns of the grid
inline constexpr std::size_t kCellSize = 50;  // characters of a cell
inline constexpr int kLabelColumnWidth = 40;  // "Del. Rec #", dialog units
inline constexpr int kDefaultColumnWidth = 40;
inline constexpr std::size_t kArrayColumnChars = 40;  // a dimensioned field's column is at most this wide by default

}  // namespace vsk
