#pragma once
// Where windows go in the workspace (the frame's client area, or the screen):
// rectangles in pixels, decided without the toolkit so the rules are tested
// directly. A window always lands where the user can reach its title and
// controls: inside the workspace, and, when new, not on top of another window's
// corner.
#include <vector>

namespace vsk {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

struct Extent {
  int width = 0, height = 0;
};

// Shrinks the box to the workspace (never below minimum), then moves it so
// that as much of it as fits lies inside, its top-left corner always inside.
Box FitInside(Box box, Extent workspace, Extent minimum = {});

// A new window: fitted inside the workspace from where it would open; when
// its top-left corner is within step/2 of another window's, moved down and
// right by steps to a free place (from the workspace's top-left again when
// the steps run out of room), and made smaller, never below its minimum,
// where the room left there is smaller than the window.
Box PlaceNewWindow(Box wanted, const std::vector<Box>& others, Extent workspace, int step, Extent minimum = {});

// Cascade: window i (in the order given) at i steps from the top-left, all of
// the size the workspace leaves after the steps, but never smaller than each
// window's useful size (clipped to the workspace); when the steps run out of
// room they start again at the top-left.
std::vector<Box> CascadeBoxes(const std::vector<Extent>& useful, Extent workspace, int step);

// Tile: the windows side by side in a grid filling the workspace, never one
// over another: of the grid shapes whose cells hold the most windows at their
// useful size (clipped to the workspace), the one with about as many columns
// as rows. A workspace too small for all of them gets cells smaller than use
// rather than windows that hide each other.
std::vector<Box> TileBoxes(const std::vector<Extent>& useful, Extent workspace);

}  // namespace vsk
