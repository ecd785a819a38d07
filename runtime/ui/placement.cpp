#include "runtime/ui/placement.h"

#include <QWidget>
#include <algorithm>

#include "runtime/numbers.h"
#include "runtime/ui/dialogunits.h"

namespace vsk::ui {

namespace {
long ReadNumber(const Profile& p, const std::string& section, const char* key) {
  // Damaged values must not become absurd geometries; a screen is far smaller.
  constexpr double kLimit = 1000000;
  double v = TextToNumber(p.Get(section, key, "0"));
  return static_cast<long>(NumberToInt(std::clamp(v, -kLimit, kLimit)));
}
}  // namespace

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
  const QRect now = PixelsToDlu(w->geometry(), base);
  PlacementPlan plan = PlanRestore(ReadPlacement(profile, section), w->isMaximized(), IsResizable(w),
                                   now.width(), now.height());
  if (!plan.touch) return;
  if (plan.move) {
    QRect px = DluToPixels(QRect(int(plan.x), int(plan.y), int(plan.width), int(plan.height)), base);
    if (!IsResizable(w)) px.setSize(w->size());  // its own size, exactly
    w->setGeometry(px);
  }
  if (plan.maximize) {
    if (w->isVisible()) w->showMaximized();
    else w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  } else if (w->isMaximized()) {
    if (w->isVisible()) w->showNormal();
    else w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
  }
}

void SavePlacement(QWidget* w, const std::string& section, Profile& profile) {
  if (!w) return;
  const bool maximised = w->isMaximized();
  QRect g = w->geometry();
  if (w->isWindow()) {
    // A top-level window keeps its normal geometry while maximised or minimised.
    if ((maximised || w->isMinimized()) && w->normalGeometry().isValid()) g = w->normalGeometry();
  } else if (maximised || w->isMinimized()) {
    // An MDI sub-window must be brought back to read its normal geometry.
    w->showNormal();
    g = w->geometry();
  }
  const QRect d = PixelsToDlu(g, DialogBase());
  WritePlacement(profile, section, maximised, d.x(), d.y(), d.width(), d.height());
}

}  // namespace vsk::ui
