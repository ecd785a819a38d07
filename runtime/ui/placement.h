#pragma once
// Window placement: a window's position, size and maximised state, kept in the
// settings file in the section named after its procedure, under "XPosit",
// "YPosit", "Width", "Height" (dialog units) and "Maximize" ("Yes" or "No").
//
// Restore rules: an XPosit of 0 (missing, or saved at the left edge) restores
// nothing, not even "Maximize". A window that is maximised now keeps its size
// and only takes "Maximize". Otherwise a zero YPosit, Width or Height skips the
// move; a window the user cannot resize keeps its own size. "Maximize" = "Yes"
// maximises the window (its normal size is the stored one, so un-maximising
// brings that size back); anything else makes sure it is not maximised.
#include <string>

#include "runtime/profile.h"

class QWidget;

namespace vsk::ui {

// The stored entries of one section, numbers already read.
struct StoredPlacement {
  long x = 0, y = 0, width = 0, height = 0;
  std::string maximize;
};

// What a restore does to a window (toolkit-free, so the rules are tested directly).
struct PlacementPlan {
  bool touch = false;     // false: leave the window entirely alone
  bool move = false;      // move and size to x, y, width, height (dialog units)
  long x = 0, y = 0, width = 0, height = 0;
  bool maximize = false;  // when touch: maximise (true) or make sure it is normal
};

// currentWidth/currentHeight: the window's size now, in dialog units.
PlacementPlan PlanRestore(const StoredPlacement& stored, bool maximisedNow, bool resizable,
                          long currentWidth, long currentHeight);

StoredPlacement ReadPlacement(const Profile& profile, const std::string& section);
void WritePlacement(Profile& profile, const std::string& section, bool maximised, long x, long y,
                    long width, long height);

// True when the section holds a placement that a restore would apply (XPosit not 0).
bool HasPlacement(const Profile& profile, const std::string& section);

// The window a placement applies to is a top-level window (its geometry on the
// screen), or an MDI sub-window (its geometry in the MDI area). Positions are
// the window's geometry (client area for top-level windows).
// A window can be resized unless its minimum and maximum sizes are equal.
bool IsResizable(const QWidget* window);
void RestorePlacement(QWidget* window, const std::string& section, Profile& profile = AppProfile());
void SavePlacement(QWidget* window, const std::string& section, Profile& profile = AppProfile());

// A window that has just opened: an MDI sub-window moves inside the visible
// workspace and off the corners of the sub-windows already there, starting
// from its stored placement (stored) or else from the workspace's top-left;
// a top-level window moves inside its screen. A maximised window is left alone.
void PlaceOpenedWindow(QWidget* window, bool stored);
// A top-level window moved (and, when larger, shrunk) inside its screen's
// available area; centred over its parent first when centre is set. A dialog
// is first made as wide as its title needs (WidenForTitle).
void FitOnScreen(QWidget* window, bool centre = false);
// A dialog at least as wide as the window manager's title bar needs for its
// title, the program's name the manager adds and the bar's buttons, so that
// no title is cut ("Scanner Screen Options — Veskor 2.2").
void WidenForTitle(QWidget* window);
// The width that takes, in pixels.
int TitleWidth(const QWidget* window);

}  // namespace vsk::ui
