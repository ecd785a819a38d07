#pragma once
// How wide a grid column is before the user sizes it: as wide as the widest
// text its field's picture can give for the values the field's type holds,
// and as its header. Toolkit-free: the window hands in how wide a text is in
// the grid's font (and in the header's), in dialog units.
#include <functional>
#include <string>
#include <vector>

#include "format/header.h"
#include "runtime/codepage.h"

namespace vsk {

// The width of a screen text (UTF-8) in dialog units, margins included.
using WidthMeasure = std::function<int(const std::string& text)>;

// The width a column had before widths were fitted: four times the length for
// STRING and STRING-with-picture fields, 40 for the others. Older dictionary
// entries hold it for every column, so a stored width equal to it counts as
// not sized by the user.
int OldDefaultWidth(const FieldEntry& e);
// A width the user gave the column: above 0 and not the old default.
bool IsSizedWidth(const FieldEntry& e);

// The widest texts (without blanks) the field's picture gives for the values
// the field's type can hold: both ends of a LONG, SHORT or BYTE, every digit
// of a DECIMAL, fifteen significant digits of a REAL or of a number in a
// text, the longest date or time; an "@S" picture its width of characters.
// A dimensioned field's elements joined, up to the width its column has by
// default.
// Raw characters are fitted as runs of digits and of `wideLetter` (a
// capital by default, WidestLetter in a window).
std::vector<std::string> WidestTexts(const FieldEntry& e, const std::string& wideLetter = "N");

// The widest letter of the code page as the measure finds it (UTF-8): the
// letters are the bytes the code page's case table pairs, capitals and small
// letters alike, so a file of accented or Greek capitals gets columns wide
// enough for them.
std::string WidestLetter(CodePage cp, const WidthMeasure& measure);

// The column's fitted width: the widest of those texts and the header.
int FitWidth(const FieldEntry& e, const std::string& header, const WidthMeasure& cell, const WidthMeasure& head,
             const std::string& wideLetter = "N");

}  // namespace vsk
