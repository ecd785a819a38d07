/*
 * Scales between dialog units and pixels by the measured width and height of a font. DialogBase
 * measures, the four axis functions convert single values through RoundToInt, and the rectangle
 * and size overloads apply those to each component.
 */
#include "runtime/ui/dialogunits.h"

#include <QApplication>
#include <QFontMetricsF>
#include <cmath>
#include <limits>

namespace vsk::ui {

namespace {
int RoundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  // Half the int range leaves room to add two results, such as a rectangle's x and width, without
  // overflow.
  constexpr double kMax = std::numeric_limits<int>::max() / 2;
  if (v > kMax) return static_cast<int>(kMax);
  if (v < -kMax) return static_cast<int>(-kMax);
  return static_cast<int>(std::lround(v));
}
}  // namespace

DialogUnitBase DialogBase() { return DialogBase(QApplication::font()); }

DialogUnitBase DialogBase(const QFont& font) {
  QFontMetricsF fm(font);
  DialogUnitBase b;
  // A font reporting zero keeps the struct's default, which the pixel-to-unit functions divide by.
  if (fm.averageCharWidth() > 0) b.charWidth = fm.averageCharWidth();
  if (fm.height() > 0) b.charHeight = fm.height();
  return b;
}

// With charWidth 7, 50 units give 87.5, rounded to 88; PixelsToDluX(88) gives 50.3, so 50 again.
int DluToPixelsX(double dlu, const DialogUnitBase& base) { return RoundToInt(dlu * base.charWidth / 4.0); }
int DluToPixelsY(double dlu, const DialogUnitBase& base) { return RoundToInt(dlu * base.charHeight / 8.0); }
int PixelsToDluX(int px, const DialogUnitBase& base) { return RoundToInt(px * 4.0 / base.charWidth); }
int PixelsToDluY(int px, const DialogUnitBase& base) { return RoundToInt(px * 8.0 / base.charHeight); }

QRect DluToPixels(const QRect& r, const DialogUnitBase& b) {
  return QRect(DluToPixelsX(r.x(), b), DluToPixelsY(r.y(), b), DluToPixelsX(r.width(), b),
               DluToPixelsY(r.height(), b));
}
QRect PixelsToDlu(const QRect& r, const DialogUnitBase& b) {
  return QRect(PixelsToDluX(r.x(), b), PixelsToDluY(r.y(), b), PixelsToDluX(r.width(), b),
               PixelsToDluY(r.height(), b));
}
QSize DluToPixels(const QSize& s, const DialogUnitBase& b) {
  return QSize(DluToPixelsX(s.width(), b), DluToPixelsY(s.height(), b));
}

}  // namespace vsk::ui
