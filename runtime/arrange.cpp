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

std::vector<Box> TileBoxes(const std::vector<Extent>& useful, Extent ws) {
  std::vector<Box> out;
  const int n = static_cast<int>(useful.size());
  if (n == 0 || ws.width <= 0 || ws.height <= 0) return out;
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + columns - 1) / columns;
  out.reserve(useful.size());
  for (int i = 0; i < n; ++i) {
    const int row = i / columns, column = i % columns;
    // The last row shares the width among the windows it holds.
    const int inRow = row == rows - 1 ? n - row * columns : columns;
    const int cellW = ws.width / inRow, cellH = ws.height / rows;
    const Extent& u = useful[static_cast<std::size_t>(i)];
    Box b{column * cellW, row * cellH, cellW, cellH};
    b.width = std::max(b.width, std::min(u.width, ws.width));
    b.height = std::max(b.height, std::min(u.height, ws.height));
    out.push_back(FitInside(b, ws));
  }
  return out;
}

}  // namespace vsk
