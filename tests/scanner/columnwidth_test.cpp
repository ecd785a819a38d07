// Widths of grid columns the user has not sized: the widest texts each
// picture gives for the values its field's type holds, and a width that
// holds every value's text.
#include "scanner/columnwidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "format/arrays.h"
#include "format/header.h"
#include "runtime/codepage.h"
#include "runtime/datetime.h"
#include "runtime/fixedtext.h"
#include "runtime/picture.h"

namespace vsk {
namespace {

FieldEntry Entry(int type, int length, const std::string& picture, int sig = 0, int dec = 0) {
  FieldEntry e;
  e.descriptor.FldType = static_cast<std::uint8_t>(type);
  e.descriptor.FldLength = static_cast<std::uint16_t>(length);
  e.descriptor.FldDecSig = static_cast<std::uint8_t>(sig);
  e.descriptor.FldDecDec = static_cast<std::uint8_t>(dec);
  e.picture = Pad(picture, 12);  // stored pictures are blank-padded
  return e;
}

FieldEntry Shaped(FieldEntry e, int elements) {
  e.shape = GaplessShape({elements}, e.descriptor.FldLength);
  return e;
}

// One dialog unit per character: a font where every character is as wide.
int Characters(const std::string& text) { return static_cast<int>(text.size()); }

std::string WithoutBlanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

TEST(ColumnWidth, WidestTextsOfThePicturesInUse) {
  struct Case {
    const char* what;
    FieldEntry entry;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"LONG @N9", Entry(1, 4, "@N9"), {"-2,147,483,648", "2,147,483,647"}},
      {"DECIMAL(11,2) @N-11.2", Entry(8, 6, "@N-11.2", 9, 2), {"-999,999,999.99"}},
      {"DECIMAL(5,2) @N-11.2", Entry(8, 3, "@N-11.2", 3, 2), {"-999.99"}},
      {"SHORT @N6", Entry(6, 2, "@N6"), {"-32,768", "32,767"}},
      {"BYTE @N4", Entry(5, 1, "@N4"), {"255"}},
      {"REAL @N11.2", Entry(2, 8, "@N11.2"), {"-9,999,999,999,999.99"}},
      {"LONG @D1", Entry(1, 4, "@D1"), {"12/31/99"}},
      {"LONG @D2", Entry(1, 4, "@d2"), {"12/31/2099"}},
      {"LONG @T3", Entry(1, 4, "@T3"), {"12:00AM", "12:00PM"}},
      {"STRING(10) @S10", Entry(3, 10, "@S10"), {"0000000000", "NNNNNNNNNN"}},
      {"STRING(80) @S80: a cell's 50", Entry(3, 80, "@S80"), {std::string(50, '0'), std::string(50, 'N')}},
      {"STRING(4) @S10: the field's 4", Entry(3, 4, "@S10"), {"0000", "NNNN"}},
      {"LONG without a picture", Entry(1, 4, ""), {"-2147483648", "2147483647"}},
      {"GROUP", Entry(7, 10, "@N3"), {"::"}},
      {"LONG,dim(2) @N6", Shaped(Entry(1, 4, "@N6"), 2), {"-2,147,483,648, -2,147,483,648", "2,147,483,647, 2,147,483,647"}},
      {"BYTE,dim(100): 40 characters", Shaped(Entry(5, 1, "@N3"), 100), {"255, 255, 255, 255, 255, 255, 255, 255, "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WidestTexts(c.entry), c.texts);
  }
}

// Whatever value the field holds, its cell text fits the fitted width.
TEST(ColumnWidth, EveryValuesTextFitsTheFittedWidth) {
  struct Case {
    const char* what;
    FieldEntry entry;
    double low, high;
    bool whole;
  };
  const Case cases[] = {
      {"LONG @N9", Entry(1, 4, "@N9"), -2147483648.0, 2147483647.0, true},
      {"SHORT @N6", Entry(6, 2, "@N6"), -32768, 32767, true},
      {"BYTE @N4", Entry(5, 1, "@N4"), 0, 255, true},
      {"DECIMAL(11,2) @N-11.2", Entry(8, 6, "@N-11.2", 9, 2), -999999999.99, 999999999.99, false},
      {"LONG @D1", Entry(1, 4, "@D1"), 1, static_cast<double>(DateSerial(12, 31, 9999)), true},
      {"LONG @T3", Entry(1, 4, "@T3"), 1, 8640000, true},
  };
  std::mt19937_64 random(15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int width = FitWidth(c.entry, "H", Characters, Characters);
    std::uniform_real_distribution<double> pick(c.low, c.high);
    std::vector<double> values = {c.low, c.high, 0, -1, 1};
    for (int i = 0; i < 2000; ++i) values.push_back(c.whole ? std::round(pick(random)) : std::round(pick(random) * 100) / 100);
    for (double v : values) {
      if (v < c.low || v > c.high) continue;
      const std::string text = WithoutBlanks(FormatPicture(v, c.entry.picture));
      EXPECT_LE(Characters(text), width) << text;
    }
  }
}

// Text columns fit runs of the code page's widest letter, whichever it is
// in the font: a capital W, an accented capital, a Greek one; never a sign
// or a box-drawing character the case table does not pair.
TEST(ColumnWidth, TextColumnsFitTheCodePagesWidestLetter) {
  // A font where one character (UTF-8) is three units wide, every other one.
  auto wideOnly = [](const std::string& wide) {
    return [wide](const std::string& text) {
      int w = 0;
      for (std::size_t i = 0; i < text.size();) {
        const bool isWide = text.compare(i, wide.size(), wide) == 0;
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        w += isWide ? 3 : continuation ? 0 : 1;
        i += isWide ? wide.size() : 1;
      }
      return w;
    };
  };
  struct Case {
    CodePage cp;
    std::string wide;      // the font's wide character (UTF-8)
    std::string expected;  // the letter found
  };
  const Case cases[] = {
      {CodePage::CP437, "W", "W"},
      {CodePage::CP437, "\u00C9", "\u00C9"},  // É, byte 0x90, paired with é
      {CodePage::CP437, "\u00E9", "\u00E9"},  // é, a small letter
      {CodePage::CP437, "\u2588", "N"},        // the full block is no letter
      {CodePage::CP437, "@", "N"},
      {CodePage::CP1252, "\u0152", "\u0152"},  // Œ, byte 0x8C
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wide);
    EXPECT_EQ(WidestLetter(c.cp, wideOnly(c.wide)), c.expected);
  }
  const FieldEntry name = Entry(3, 4, "@S4");
  EXPECT_EQ(WidestTexts(name, "\u00C9"), (std::vector<std::string>{"0000", "\u00C9\u00C9\u00C9\u00C9"}));
  EXPECT_EQ(FitWidth(name, "H", wideOnly("\u00C9"), Characters, "\u00C9"), 12);
  EXPECT_EQ(FitWidth(name, "H", wideOnly("\u00C9"), Characters), 4) << "fitted to N, the cut that was";
}

TEST(ColumnWidth, TheHeaderCountsAndOldDefaultsAreNotSizes) {
  EXPECT_EQ(FitWidth(Entry(5, 1, "@N4"), "Quantity on hand", Characters, Characters), 16);
  EXPECT_EQ(FitWidth(Entry(5, 1, "@N4"), "Qty", Characters, Characters), 3);

  struct Case {
    FieldEntry entry;
    int width;
    bool sized;
  };
  const Case cases[] = {
      {Entry(1, 4, "@N9"), 0, false},
      {Entry(1, 4, "@N9"), 40, false},     // the old default of a number
      {Entry(1, 4, "@N9"), 41, true},
      {Entry(3, 10, "@S10"), 40, false},   // four times the length
      {Entry(3, 12, "@S12"), 40, true},
      {Entry(3, 12, "@S12"), 48, false},
      {Entry(8, 6, "@N-11.2"), 40, false},
      {Entry(1, 4, "@N9"), -5, false},
  };
  for (const Case& c : cases) {
    FieldEntry e = c.entry;
    e.width = static_cast<std::int16_t>(c.width);
    EXPECT_EQ(IsSizedWidth(e), c.sized) << "type " << int{e.descriptor.FldType} << " width " << c.width;
  }
}

}  // namespace
}  // namespace vsk
