#pragma once
// Dialog units: sizes and positions in the program's window definitions and in
// stored placements are in dialog units of the application font. One
// horizontal unit is a quarter of the font's average character width, one
// vertical unit an eighth of its character height.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vsk::ui {

struct DialogUnitBase {
  double charWidth = 8;   // average character width in pixels
  double charHeight = 16; // character height in pixels
};

// The base of the given font (the application font when none is given).
DialogUnitBase DialogBase();
DialogUnitBase DialogBase(const QFont& font);

// Conversions, rounded to the nearest whole unit or pixel.
int DluToPixelsX(double dlu, const DialogUnitBase& base = DialogBase());
int DluToPixelsY(double dlu, const DialogUnitBase& base = DialogBase());
int PixelsToDluX(int px, const DialogUnitBase& base = DialogBase());
int PixelsToDluY(int px, const DialogUnitBase& base = DialogBase());

QRect DluToPixels(const QRect& dlu, const DialogUnitBase& base = DialogBase());
QRect PixelsToDlu(const QRect& px, const DialogUnitBase& base = DialogBase());
QSize DluToPixels(const QSize& dlu, const DialogUnitBase& base = DialogBase());

}  // namespace vsk::ui
