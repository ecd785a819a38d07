/*
 * Keeps window geometry in a settings profile and brings windows back to a visible place.
 * Restoring reads the stored numbers, lets PlanRestore() decide without touching a widget, and
 * then applies the plan; saving does the reverse from the window's normal geometry. Stored values
 * are dialog units, while the code that fits windows to a screen or workspace works in pixels. A
 * freshly opened window goes through PlaceOpenedWindow(), which treats MDI sub-windows and
 * top-level windows differently.
 */
#include "runtime/ui/placement.h"

#include <QFontMetrics>

#include <QApplication>

#include <QDialog>

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "runtime/arrange.h"
#include "runtime/numbers.h"
#include "runtime/ui/dialogunits.h"

namespace vsk::ui {

namespace {
long ReadNumber(const Profile& p, const std::string& section, const char* key) {
  // Damaged values must not become absurd geometries; a screen is far smaller.
  constexpr double kLimit = 1000000;
  double v = TextToNumber(p.Get(section, key, "0"));
  // The clamp comes before the conversion, so a value read as 5000000 becomes 1000000 and later
  // fits the int casts in RestorePlacement().
  return static_cast<long>(NumberToInt(std::clamp(v, -kLimit, kLimit)));
}
}  // namespace

// Each early return leaves the plan as far as it is decided. With x 12, y 8 and width 0, a
// resizable window gets touch without move, while a fixed one now 200 by 100 is moved to 12, 8 and
// keeps 200 by 100.
PlacementPlan PlanRestore(const StoredPlacement& s, bool maximisedNow, bool resizable,
                          long currentWidth, long currentHeight) {
  PlacementPlan plan;
  if (s.x == 0) return plan;
  plan.touch = true;
  plan.maximize = s.maximize == "Yes";
  if (maximisedNow || s.y == 0) return plan;
  long w = currentWidth, h = currentHeight;
  if (resizable) {
    if (s.width == 0 || s.height == 0) return plan;
    w = s.width;
    h = s.height;
  }
  plan.move = true;
  plan.x = s.x;
  plan.y = s.y;
  plan.width = w;
  plan.height = h;
  return plan;
}

StoredPlacement ReadPlacement(const Profile& p, const std::string& section) {
  StoredPlacement s;
  s.x = ReadNumber(p, section, "XPosit");
  s.y = ReadNumber(p, section, "YPosit");
  s.width = ReadNumber(p, section, "Width");
  s.height = ReadNumber(p, section, "Height");
  s.maximize = p.Get(section, "Maximize", "");
  return s;
}

void WritePlacement(Profile& p, const std::string& section, bool maximised, long x, long y,
                    long width, long height) {
  p.Put(section, "Maximize", maximised ? "Yes" : "No");
  p.Put(section, "XPosit", std::to_string(x));
  p.Put(section, "YPosit", std::to_string(y));
  p.Put(section, "Width", std::to_string(width));
  p.Put(section, "Height", std::to_string(height));
}

bool HasPlacement(const Profile& p, const std::string& section) {
  return ReadNumber(p, section, "XPosit") != 0;
}

bool IsResizable(const QWidget* w) { return w->minimumSize() != w->maximumSize(); }

void RestorePlacement(QWidget* w, const std::string& section, Profile& profile) {
  if (!w) return;
  const DialogUnitBase base = DialogBase();
  // The present size goes into the plan in the same unit as the stored one.
  const QRect now = PixelsToDlu(w->geometry(), base);
  PlacementPlan plan = PlanRestore(ReadPlacement(profile, section), w->isMaximized(), IsResizable(w),
                                   now.width(), now.height());
  if (!plan.touch) return;
  // The move comes before maximising, so that the stored rectangle becomes the normal geometry the
  // window returns to.
  if (plan.move) {
    QRect px = DluToPixels(QRect(int(plan.x), int(plan.y), int(plan.width), int(plan.height)), base);
    // Going from pixels to dialog units and back can round, which would change a fixed size by a
    // pixel or so.
    if (!IsResizable(w)) px.setSize(w->size());  // its own size, exactly
    w->setGeometry(px);
  }
  if (plan.maximize) {
    // showMaximized() would also show a hidden window, so for one not yet visible only the state
    // is set.
    if (w->isVisible()) w->showMaximized();
    else w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  } else if (w->isMaximized()) {
    if (w->isVisible()) w->showNormal();
    else w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
  }
}

void SavePlacement(QWidget* w, const std::string& section, Profile& profile) {
  if (!w) return;
  // Read before anything else, because the showNormal() call further down clears the state.
  const bool maximised = w->isMaximized();
  QRect g = w->geometry();
  if (w->isWindow()) {
    // A top-level window keeps its normal geometry while maximised or minimised.
    if ((maximised || w->isMinimized()) && w->normalGeometry().isValid()) g = w->normalGeometry();
  } else if (maximised || w->isMinimized()) {
    // An MDI sub-window must be brought back to read its normal geometry.
    w->showNormal();
    // A sub-window saved while maximised or minimised is left in its normal state, so this belongs
    // at closing time.
    g = w->geometry();
  }
  const QRect d = PixelsToDlu(g, DialogBase());
  WritePlacement(profile, section, maximised, d.x(), d.y(), d.width(), d.height());
}

namespace {
Box ToBox(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect ToRect(const Box& b) { return QRect(b.x, b.y, b.width, b.height); }
Extent ToExtent(const QSize& s) { return {s.width(), s.height()}; }
}  // namespace

int TitleWidth(const QWidget* w) {
  if (!w) return 0;
  QString title = w->windowTitle();
  const QString program = QGuiApplication::applicationDisplayName();
  // The manager's addition is counted only when the title does not already end with the program's
  // name.
  if (!program.isEmpty() && !title.endsWith(program)) title += QStringLiteral(" \u2014 ") + program;
  // Title bars draw in a bold face of about the application's size; their
  // icon and three buttons take about four bar heights.
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics m(bold);
  // With a text 180 pixels wide and a font height of 16 this gives 180 + 4 * 24 + 16 = 292.
  return m.horizontalAdvance(title) + 4 * (m.height() + 8) + 16;
}

void WidenForTitle(QWidget* w) {
  if (!w || !w->isWindow() || !qobject_cast<QDialog*>(w)) return;
  const int needed = TitleWidth(w);
  if (w->minimumWidth() == w->maximumWidth()) {
    // A window of a fixed size keeps one, as wide as its title.
    if (w->width() < needed) w->setFixedWidth(needed);
    return;
  }
  // The window's own maximum wins over the title: with 292 needed and a maximum of 250, the result
  // is 250.
  const int least = std::min(needed, w->maximumWidth());
  // Raising the minimum as well keeps the user from shrinking the window below its title later.
  if (w->minimumWidth() < least) w->setMinimumWidth(least);
  if (w->width() < least) w->resize(least, w->height());
}

void FitOnScreen(QWidget* w, bool centre) {
  if (!w || !w->isWindow() || w->isMaximized() || w->isFullScreen()) return;
  // This can change the width, so it has to run before the geometry is read.
  WidenForTitle(w);
  QWidget* parent = w->parentWidget() ? w->parentWidget()->window() : nullptr;
  QRect g = w->geometry();
  if (centre && parent) g.moveCenter(parent->geometry().center());
  // No screen is found when the centre lies off all of them, for instance after a monitor was
  // removed. The parent's screen is then used, and after that the window's own.
  QScreen* screen = QGuiApplication::screenAt(g.center());
  if (!screen && parent) screen = parent->screen();
  if (!screen) screen = w->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame around the client area: its title bar must stay reachable.
  const QSize frame = w->frameGeometry().size() - w->geometry().size();
  // The room left for the client area, never below 1 even when the frame is larger than the screen
  // area.
  const QSize room(std::max(area.width() - frame.width(), 1), std::max(area.height() - frame.height(), 1));
  const QPoint inset = w->geometry().topLeft() - w->frameGeometry().topLeft();
  // Shifts to coordinates in which 0, 0 is the client position whose frame touches the area's
  // top-left corner. With the area at 0, 30 and an inset of 4, 28, a window at 4, 58 becomes 0, 0.
  // The shift is undone after the fitting.
  Box b = ToBox(g.translated(-area.topLeft() - inset));
  b = FitInside(b, ToExtent(room), ToExtent(w->minimumSize()));
  const QRect fitted = ToRect(b).translated(area.topLeft() + inset);
  if (fitted != w->geometry()) w->setGeometry(fitted);
}

void PlaceOpenedWindow(QWidget* w, bool stored) {
  if (!w || w->isMaximized() || w->isMinimized()) return;
  auto* sub = qobject_cast<QMdiSubWindow*>(w);
  if (!sub) {
    FitOnScreen(w);
    return;
  }
  QMdiArea* area = sub->mdiArea();
  if (!area) return;
  std::vector<Box> others;
  for (QMdiSubWindow* o : area->subWindowList()) {
    // Hidden and minimised sub-windows do not cover a title bar the user needs, so they take no
    // part.
    if (o == sub || o->isHidden() || o->isMinimized()) continue;
    others.push_back(ToBox(o->geometry()));
  }
  // One step is a title bar's height, so each title stays visible.
  const int step = std::max(sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub), 16) + 4;
  // Without a stored place, new windows go down the workspace's diagonal
  // from its top-left, each below the title bars of those before it.
  Box from = ToBox(sub->geometry());
  // Only the position is reset; the window keeps the size it opened with.
  if (!stored) from.x = from.y = 0;
  const Box b = PlaceNewWindow(from, others, ToExtent(area->viewport()->size()), step, ToExtent(sub->minimumSize()));
  if (ToRect(b) != sub->geometry()) sub->setGeometry(ToRect(b));
}

}  // namespace vsk::ui
