/*
 * Finds how wide a grid column must be by building sample texts and measuring them. FitWidth takes
 * the larger of the header's width and the widest sample from WidestTexts, which formats the
 * extreme values of the field's type through its picture and joins the results for a dimensioned
 * field. Text fields are sampled as runs of digits and of one letter, which WidestLetter can
 * choose beforehand. The functions share no state; the font is known only through the measures the
 * caller passes in.
 */
#include "scanner/columnwidth.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "format/arrays.h"
#include "format/fieldcodec.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"
#include "runtime/picture.h"
#include "scanner/gridsizes.h"

namespace vsk {

namespace {


// A double shows fifteen significant digits exactly.
constexpr int kRealDigits = 15;
// A cell shows at most this many characters.
constexpr int kCellCharacters = 50;

// -(10^whole - 10^-decimals): the most negative number with those digits.
double AllNines(int whole, int decimals) {
  // For example, whole 5 and decimals 2 give -(100000 - 0.01) = -99999.99; the minus sign is part
  // of the width to allow for.
  whole = std::clamp(whole, 0, kRealDigits);
  decimals = std::clamp(decimals, 0, kRealDigits);
  return -(std::pow(10.0, whole) - std::pow(10.0, -decimals));
}

// Both ends of the values the field's type holds, as numbers.
std::vector<double> Extremes(const FieldEntry& e, int pictureDecimals) {
  const FieldDescriptor& d = e.descriptor;
  switch (d.FldType) {
    case kTypeLong:
    case kTypeDBaseMemo:
    case kTypeByte:
    case kTypeShort: {
      const IntegerCodec& c = *IntegerCodecOf(d.FldType);
      // With a minimum of 0 the largest value alone is enough; otherwise both ends are tried,
      // because the sign may make the negative one wider.
      if (c.min == 0) return {static_cast<double>(c.max)};
      return {static_cast<double>(c.min), static_cast<double>(c.max)};
    }
    case kTypeDecimal:
    case kTypeDBaseNumeric: return {AllNines(d.FldDecSig, d.FldDecDec)};
    // Digits the picture spends on decimals are taken from the whole part: 2 decimals leave 13
    // whole digits, so the total stays at 15.
    case kTypeReal: return {AllNines(kRealDigits - std::clamp(pictureDecimals, 0, kRealDigits), pictureDecimals)};
    case kTypeString:
    case kTypePictureString:
    case kTypeDBaseCharacter:
    // A text shown through a numeric picture is sampled as one nine per character: length 8 gives
    // -99999999, and length 20 stops at 15 nines.
    case kTypeDBaseLogical: return {AllNines(std::min<int>(d.FldLength, kRealDigits), 0)};
    case kTypeDBaseDate:
    // No sample at all, so the header alone decides the width unless the picture has a fixed
    // sample.
    default: return {};
  }
}

std::string WithoutBlanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

int OldDefaultWidth(const FieldEntry& e) {
  return IsTextType(e.descriptor.FldType) ? 4 * int{e.descriptor.FldLength} : 40;
}

// A string of length 10 has the old default 40, so a stored 40 counts as unsized and 41 as sized.
bool IsSizedWidth(const FieldEntry& e) { return e.width > 0 && e.width != OldDefaultWidth(e); }

namespace {

std::vector<std::string> WidestElementTexts(const FieldEntry& e, const std::string& wideLetter) {
  const std::string pic = Clip(e.picture);
  const PictureInfo info = DescribePicture(pic);
  const bool atS = pic.size() >= 2 && (pic[0] == '@') && (pic[1] == 'S' || pic[1] == 's');
  if (atS || (info.kind == PictureKind::Text && IsTextType(e.descriptor.FldType))) {
    // Raw characters: as many as the picture shows of the field. Capitals and
    // digits are the wide characters of a name or a code.
    int n = std::min(info.width, kCellCharacters);
    // The field's own length also limits the run: "@S30" on a field of length 20 gives 20
    // characters, and length 0 gives no text.
    if (IsTextType(e.descriptor.FldType) || atS) n = std::min<int>(n, std::max<int>(e.descriptor.FldLength, 0));
    if (n <= 0) return {};
    std::string letters;
    for (int i = 0; i < n; ++i) letters += wideLetter;
    // Both runs are returned because which is wider depends on the font.
    return {std::string(static_cast<std::size_t>(n), '0'), std::move(letters)};
  }
  if (e.descriptor.FldType == kTypeGroup) return {"::"};
  switch (info.kind) {
    case PictureKind::Date:
      if (info.style == 1) return {"12/31/99"};
      if (info.style == 2) return {"12/31/2099"};
      break;
    case PictureKind::Time:
      // Both halves of the day are given, as A and P can differ in width.
      if (info.style == 3) return {"12:00AM", "12:00PM"};
      break;
    default: break;
  }
  std::vector<std::string> texts;
  for (double v : Extremes(e, info.decimals)) {
    std::string text = WithoutBlanks(FormatPicture(v, pic));
    if (text.size() > static_cast<std::size_t>(kCellCharacters)) text.resize(static_cast<std::size_t>(kCellCharacters));
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

std::vector<std::string> WidestTexts(const FieldEntry& e, const std::string& wideLetter) {
  // An empty letter would make the letter run empty and measure as nothing, so N stands in.
  std::vector<std::string> texts = WidestElementTexts(e, wideLetter.empty() ? std::string("N") : wideLetter);
  if (e.shape.empty()) return texts;
  // A dimensioned field shows its elements joined by ", ", at most
  // kArrayColumnChars characters of them until the user widens the column.
  const std::size_t n = ElementCount(e.shape);
  // Three elements of "255" become "255, 255, 255" if the limit allows. The loop stops once the
  // limit is reached, so a huge array costs no more than a small one, and the resize trims what
  // the last element added beyond it.
  for (std::string& text : texts) {
    std::string joined;
    for (std::size_t i = 0; i < n && joined.size() < kArrayColumnChars; ++i) joined += (i ? ", " : "") + text;
    if (joined.size() > kArrayColumnChars) joined.resize(kArrayColumnChars);
    text = std::move(joined);
  }
  return texts;
}

std::string WidestLetter(CodePage cp, const WidthMeasure& measure) {
  std::string widest = "N";
  if (!measure) return widest;
  const std::array<unsigned char, 256> lower = LowerCaseBytes(cp);
  std::array<bool, 256> letter{};
  for (int b = 0; b < 256; ++b) {
    // A byte that changes when lowered marks itself and its small form; digits, signs and letters
    // without case stay unmarked.
    if (lower[static_cast<std::size_t>(b)] != b) letter[static_cast<std::size_t>(b)] = letter[lower[static_cast<std::size_t>(b)]] = true;
  }
  // Ten of a letter, so that the measure's rounding does not hide a small difference.
  int most = measure(std::string(10, 'N'));
  for (int b = 0x41; b < 256; ++b) {
    if (!letter[static_cast<std::size_t>(b)]) continue;
    const std::string one = BytesToUtf8(std::string(1, static_cast<char>(b)), cp);
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += one;
    // Only a strictly wider letter replaces the current one, so on a tie N or the earlier byte
    // stays.
    if (const int w = measure(ten); w > most) {
      most = w;
      widest = one;
    }
  }
  return widest;
}

int FitWidth(const FieldEntry& e, const std::string& header, const WidthMeasure& cell, const WidthMeasure& head,
             const std::string& wideLetter) {
  int width = head ? head(header) : 0;
  if (cell) {
    for (const std::string& text : WidestTexts(e, wideLetter)) width = std::max(width, cell(text));
  }
  // The floor of 1 keeps the result positive even when both measures are empty.
  return std::max(width, 1);
}

}  // namespace vsk
