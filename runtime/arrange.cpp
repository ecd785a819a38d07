#include "runtime/arrange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vsk {

namespace {
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

Box FitInside(Box b, Extent ws, Extent minimum) {
  if (ws.width <= 0 || ws.height <= 0) return b;
  b.width = std::max(std::min(b.width, ws.width), minimum.width);
  b.height = std::max(std::min(b.height, ws.height), minimum.height);
  b.x = Clamp(b.x, 0, std::max(ws.width - b.width, 0));
  b.y = Clamp(b.y, 0, std::max(ws.height - b.height, 0));
  return b;
}

Box PlaceNewWindow(Box wanted, const std::vector<Box>& others, Extent ws, int step, Extent minimum) {
  const Box fitted = FitInside(wanted, ws, minimum);
  if (step <= 0) return fitted;
  auto taken = [&](int x, int y) {
    return std::any_of(others.begin(), others.end(), [&](const Box& o) {
      return std::abs(o.x - x) < step / 2 + 1 && std::abs(o.y - y) < step / 2 + 1;
    });
  };
  if (!taken(fitted.x, fitted.y)) return fitted;
  // The window at a free place: as large as wanted, or as the room left
  // there allows, never below its minimum.
  auto at = [&](int x, int y) {
    Box b = fitted;
    b.x = x;
    b.y = y;
    b.width = std::max(std::min(b.width, ws.width - x), minimum.width);
    b.height = std::max(std::min(b.height, ws.height - y), minimum.height);
    return b;
  };
  auto roomAt = [&](int x, int y) {
    return x + std::max(minimum.width, 1) <= ws.width && y + std::max(minimum.height, 1) <= ws.height;
  };
  // Down and right from where it would open, then from the top-left; each
  // pass ends where the room does (others cannot hold more places than they are).
  const int limit = static_cast<int>(others.size()) + 1;
  for (const Box& from : {fitted, Box{}}) {
    for (int k = 0; k <= limit; ++k) {
      const int x = from.x + k * step, y = from.y + k * step;
      if (!roomAt(x, y)) break;
      if (!taken(x, y)) return at(x, y);
    }
  }
  return fitted;
}

std::vector<Box> CascadeBoxes(const std::vector<Extent>& useful, Extent ws, int step) {
  std::vector<Box> out;
  const int n = static_cast<int>(useful.size());
  if (n == 0) return out;
  step = std::max(step, 0);
  out.reserve(useful.size());
  for (int i = 0; i < n; ++i) {
    const Extent& u = useful[static_cast<std::size_t>(i)];
    Box b;
    b.width = std::max(ws.width - (n - 1) * step, std::min(u.width, ws.width));
    b.height = std::max(ws.height - (n - 1) * step, std::min(u.height, ws.height));
    // How many steps fit before the window would leave the workspace.
    const int roomX = step > 0 ? std::max(ws.width - b.width, 0) / step : 0;
    const int roomY = step > 0 ? std::max(ws.height - b.height, 0) / step : 0;
    const int cycle = std::min(roomX, roomY) + 1;
    const int k = i % cycle;
    b.x = k * step;
    b.y = k * step;
    out.push_back(FitInside(b, ws));
  }
  return out;
}

namespace {

// The cells of a grid of `columns` columns over the workspace: full rows
// share the width by the columns, the last row by the windows it holds.
std::vector<Box> TileCells(int n, int columns, Extent ws) {
  std::vector<Box> cells;
  const int rows = (n + columns - 1) / columns;
  for (int i = 0; i < n; ++i) {
    const int row = i / columns, column = i % columns;
    const int inRow = row == rows - 1 ? n - row * columns : columns;
    const int cellW = ws.width / inRow, cellH = ws.height / rows;
    cells.push_back({column * cellW, row * cellH, cellW, cellH});
  }
  return cells;
}

}  // namespace

std::vector<Box> TileBoxes(const std::vector<Extent>& useful, Extent ws) {
  const int n = static_cast<int>(useful.size());
  if (n == 0 || ws.width <= 0 || ws.height <= 0) return {};
  // The shape closest to a square among those whose cells hold the most
  // windows at their useful size (clipped to the workspace); then the most
  // at their useful height, since a window's rows are what it is for and
  // its columns scroll.
  const int square = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  int bestColumns = square, bestFit = -1, bestTall = -1, bestDistance = 0;
  for (int columns = 1; columns <= n; ++columns) {
    const std::vector<Box> cells = TileCells(n, columns, ws);
    int fit = 0, tall = 0;
    for (int i = 0; i < n; ++i) {
      const Extent& u = useful[static_cast<std::size_t>(i)];
      const Box& c = cells[static_cast<std::size_t>(i)];
      const bool wide = c.width >= std::min(u.width, ws.width), high = c.height >= std::min(u.height, ws.height);
      fit += wide && high;
      tall += high;
    }
    const int distance = std::abs(columns - square);
    if (fit > bestFit || (fit == bestFit && (tall > bestTall || (tall == bestTall && distance < bestDistance)))) {
      bestColumns = columns;
      bestFit = fit;
      bestTall = tall;
      bestDistance = distance;
    }
  }
  return TileCells(n, bestColumns, ws);
}

}  // namespace vsk
