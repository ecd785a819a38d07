/*
 * Turns the bytes of a record's data area into the texts an edit form shows, and turns edited
 * texts back into bytes. FillSlots makes the slots from the data area, the form changes each
 * slot's currentText, and ApplySlots encodes the slots whose current text differs from the shown
 * text into a copy of the data. Both directions choose text, pictured or plain numeric handling
 * with the same tests, so a slot is stored in the form in which it was shown. A refusal travels
 * back as a message in SlotStore and ends up in SlotsResult. No state is kept between calls.
 */
#include "editing/slots.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cstring>

#include "runtime/numbertext.h"
#include "format/fieldcodec.h"
#include "runtime/datetime.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"
#include "runtime/picture.h"

namespace vsk {

namespace {

// A field's bytes are taken into a 255-character work text before decoding.
constexpr int kWorkText = 255;

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

bool IsTextPicture(std::string_view picture) { return Upper(Sub(Clip(picture), 1, 2)) == "@S"; }

// W of an "@S" picture: characters 3 to 7 read as a number, truncated.
int TextPictureWidth(std::string_view picture) {
  std::int64_t w = NumberToInt(TextToNumber(Sub(Clip(picture), 3, 5)));
  // The clamp comes before the cast, so a huge number in the picture cannot overflow the int:
  // "@S300" gives 255.
  return static_cast<int>(std::clamp<std::int64_t>(w, 0, kWorkText));
}

// How many of the field's bytes a text slot shows and stores.
int TextSlotWidth(const EditField& f) {
  // A 40-byte field under "@S12" gives 12, a 300-byte field without such a picture gives 255, and
  // a negative length gives 0.
  int width = Clamp(f.FldLength, 0, kWorkText);
  if (IsTextPicture(f.Picture)) width = std::min(width, TextPictureWidth(f.Picture));
  return width;
}

// The picture alone can make a slot text: a LONG under "@S4" shows and stores its four bytes as
// characters. Callers therefore test this before any decoding by type.
bool IsTextSlot(const EditField& f) {
  return IsTextPicture(f.Picture) || f.FldType == kTypeString || f.FldType == kTypePictureString;
}

// n bytes from the field's start: the field's own bytes (no more than its
// length), then blanks; bytes outside `data` are blanks too.
std::string FieldBytes(const EditField& f, std::string_view data, int n) {
  std::string out(static_cast<std::size_t>(std::max(n, 0)), ' ');
  // When n is more than the field's length, the rest stays blank instead of taking in the next
  // field's bytes. A negative length copies nothing.
  int own = std::min(n, f.FldLength);
  for (int i = 0; i < own; ++i) {
    long pos = static_cast<long>(f.FldOffset) + i;
    if (pos >= 0 && pos < static_cast<long>(data.size())) out[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(pos)];
  }
  return out;
}

// A numeric slot under a number, date or time picture that the run time
// shows: its text is the value as the grid shows it, without the blanks.
bool IsPicturedSlot(const EditField& f) {
  if (IsTextSlot(f) || !TakesSlot(f.FldType) || !PictureShowable(f.Picture)) return false;
  const PictureKind kind = DescribePicture(f.Picture).kind;
  return kind == PictureKind::Number || kind == PictureKind::Date || kind == PictureKind::Time;
}

// Blanks inside the text stay; a text of blanks alone becomes empty.
std::string WithoutBlanks(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string FieldWords(const EditField& f) { return "Field \"" + Clip(f.FldName) + "\""; }

// What a pictured slot takes, for the message that refuses a text.
std::string PictureWords(const EditField& f) {
  switch (DescribePicture(f.Picture).kind) {
    case PictureKind::Date: return " takes a date such as 03/29/03, 3/29/2003 or 2003-03-29, or a day number.";
    case PictureKind::Time: return " takes a time such as 4:17PM or 16:17, or a plain number.";
    default: return " takes a number.";
  }
}

SlotStore Refuse(std::string message) {
  SlotStore s;
  s.message = std::move(message);
  return s;
}

SlotStore Stored(std::string bytes) {
  SlotStore s;
  s.ok = true;
  s.bytes = std::move(bytes);
  return s;
}

SlotStore TextBytes(const EditField& f, std::string_view text, CodePage cp) {
  // The width counts bytes in the file's code page, so the text is converted before it is
  // measured; its UTF-8 form can be longer.
  const std::size_t width = static_cast<std::size_t>(TextSlotWidth(f));
  std::string bytes;
  std::size_t bad = 0;
  if (!Utf8ToBytes(text, cp, bytes, bad)) return Refuse(CodePageMessage(FieldWords(f), text, bad, cp));
  if (bytes.size() > width) {
    // Only blanks may be cut off. With width 3, "abc  " is stored as "abc", while "abc d" is
    // refused.
    if (bytes.find_first_not_of(' ', width) != std::string::npos)
      return Refuse(FieldWords(f) + " holds at most " + std::to_string(width) + " characters.");
    bytes.resize(width);
  }
  // The padding overwrites what a longer old text left behind: "ab" typed over "abcdef" in a slot
  // of width 6 stores "ab" and four blanks.
  bytes.resize(width, ' ');
  return Stored(std::move(bytes));
}

SlotStore WholeBytes(const EditField& f, std::string_view text) {
  // The codec is used without a test, so this may be called only for the integer types, as the
  // switch in SlotBytesFromText does.
  const IntegerCodec& c = *IntegerCodecOf(f.FldType);
  if (f.FldLength < static_cast<int>(c.size))
    return Refuse(FieldWords(f) + " is shorter than its type and cannot be changed.");
  auto n = ParseNumberText(text);
  std::optional<std::int64_t> v;
  if (n) v = WholeNumberIn(*n, c.min, c.max);
  // Reached both for text that is no number and for a number that is not whole or is out of range,
  // so one message covers them all.
  if (!v)
    return Refuse(FieldWords(f) + " takes a whole number from " + std::to_string(c.min) + " to " + std::to_string(c.max) + ".");
  return Stored(*EncodeInteger(f.FldType, *v));
}

SlotStore RealBytes(const EditField& f, std::string_view text) {
  if (f.FldLength < 8) return Refuse(FieldWords(f) + " is shorter than its type and cannot be changed.");
  auto n = ParseNumberText(text);
  std::optional<double> v;
  if (n) v = ToDouble(*n);
  if (!v) return Refuse(FieldWords(f) + " takes a number.");
  return Stored(EncodeReal(*v));
}

SlotStore DecimalBytes(const EditField& f, std::string_view text) {
  // A negative length is raised to 0 before the cast; otherwise it would become a huge unsigned
  // value and pass this test.
  if (static_cast<std::size_t>(std::max(f.FldLength, 0)) < PackedDecimalSize(f.FldDecSig, f.FldDecDec))
    return Refuse(FieldWords(f) + " is shorter than its digits and cannot be changed.");
  std::optional<std::string> bytes = EncodeDecimal(text, f.FldDecSig, f.FldDecDec);
  if (!bytes) {
    std::string limit = PackedDecimalLimitText(f.FldDecSig, f.FldDecDec);
    // A limit made only of zeros, such as "0.00", gets no minus sign, so the message does not
    // speak of a negative zero.
    bool onlyZero = limit.find_first_not_of("0.") == std::string::npos;
    return Refuse(FieldWords(f) + " takes a number from " + (onlyZero ? "" : "-") + limit + " to " + limit + ".");
  }
  return Stored(std::move(*bytes));
}

// The UTF-8 bytes of character `index` of `text`, empty when there is none.
std::string NthCharacter(std::string_view text, std::size_t index) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length: 0xC3 shifted by 5 is 6, so two bytes; 0xE2 shifted by 4 is
    // 0xE, so three. A continuation byte such as 0x80 gives 0 and ends the search with an empty
    // result.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size()) return {};
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return {};
    if (count == index) return std::string(text.substr(i, len));
    i += len;
    ++count;
  }
  return {};
}

}  // namespace

SlotEntry SlotEntryFor(const EditField& field) {
  SlotEntry e;
  // The shape is tested first, because a dimensioned field's text is a joined list that is not
  // itself edited, whatever its type or picture.
  if (!field.shape.empty()) {
    e.elements = TakesSlot(field.FldType);
  } else if (IsTextSlot(field)) {
    e.maxLength = TextSlotWidth(field);
  } else if (IsPicturedSlot(field)) {
    e.pictured = true;
  } else {
    e.numeric = TakesSlot(field.FldType);
  }
  return e;
}

std::string SlotTextFromBytes(const EditField& f, std::string_view data, CodePage cp) {
  if (!TakesSlot(f.FldType)) return {};
  if (IsTextSlot(f)) return BytesToUtf8(Clip(FieldBytes(f, data, TextSlotWidth(f))), cp);
  const std::string plain = PlainSlotText(f, data);
  if (!IsPicturedSlot(f)) return plain;
  // A REAL keeps its exact value (and its NaN or infinity) for the picture.
  const double value =
      f.FldType == kTypeReal ? DecodeReal(FieldBytes(f, data, 8)) : TextToNumber(plain);
  return WithoutBlanks(FormatPicture(value, f.Picture));
}

std::string PlainSlotText(const EditField& f, std::string_view data) {
  // The type must be one that FieldTypeOf knows, as its answer is used before the switch can reach
  // its default.
  const int size = FieldTypeOf(f.FldType)->storedSize;
  switch (f.FldType) {
    case kTypeLong:
    case kTypeByte:
    case kTypeShort: return std::to_string(DecodeInteger(f.FldType, FieldBytes(f, data, size)));
    case kTypeReal: return NumberToText(DecodeReal(FieldBytes(f, data, size)));
    case kTypeDecimal:
      // A DECIMAL has no fixed size, so its bytes are taken by the field's own length and read
      // with its digit counts.
      return DecodeDecimalText(FieldBytes(f, data, Clamp(f.FldLength, 0, kWorkText)), f.FldDecSig, f.FldDecDec);
    default: return {};
  }
}

SlotStore SlotBytesFromText(const EditField& f, std::string_view typed, CodePage cp) {
  if (!TakesSlot(f.FldType)) return Refuse(FieldWords(f) + " cannot be edited.");
  if (IsTextSlot(f)) return TextBytes(f, typed, cp);
  std::string text(typed);
  if (IsPicturedSlot(f)) {
    // A number its picture cannot read goes on as typed, so that it gets the
    // field's own range message; a date or time says what it takes.
    std::optional<std::string> plain = PictureTextToNumberText(typed, f.Picture, TodaySerial());
    // From here on the picture no longer matters: the encoders below get plain number text, and
    // they alone check the field's range.
    if (plain)
      text = std::move(*plain);
    else if (DescribePicture(f.Picture).kind != PictureKind::Number)
      return Refuse(FieldWords(f) + PictureWords(f));
  }
  switch (f.FldType) {
    case kTypeLong:
    case kTypeByte:
    case kTypeShort: return WholeBytes(f, text);
    case kTypeReal: return RealBytes(f, text);
    case kTypeDecimal: return DecimalBytes(f, text);
    default: return Refuse(FieldWords(f) + " cannot be edited.");
  }
}

EditField ElementField(const EditField& field, std::size_t e) {
  EditField f = field;
  // Without a shape the element counts as a plain field, so the same decoding, encoding and bounds
  // check serve it.
  f.shape = {};
  // The cap keeps an enormous element offset within int. StoreSlot then finds such a position past
  // the end of the data and refuses it.
  f.FldOffset = field.FldOffset + static_cast<int>(std::min<std::size_t>(ElementOffset(field.shape, e), INT32_MAX / 2));
  f.FldName = ElementName(Clip(field.FldName), field.shape, e);
  return f;
}

std::string JoinedElementText(const Slot& slot) {
  std::string text;
  for (std::size_t e = 0; e < slot.elements.size(); ++e) {
    if (e) text += ", ";
    text += slot.elements[e].currentText;
  }
  return text;
}

std::vector<Slot> FillSlots(const EditFieldList& fields, std::string_view data, CodePage cp) {
  std::vector<Slot> slots;
  for (const EditField& f : fields) {
    if (!TakesSlot(f.FldType)) continue;
    // Tested after the type, so fields that take no slot do not use up the limit. Fields beyond it
    // get no slot at all.
    if (static_cast<int>(slots.size()) == kMaxSlots) break;
    Slot slot{f, {}, {}, {}};
    if (f.shape.empty()) {
      slot.shownText = SlotTextFromBytes(f, data, cp);
    } else {
      const std::size_t n = ElementCount(f.shape);
      slot.elements.reserve(n);
      for (std::size_t e = 0; e < n; ++e) {
        const EditField element = ElementField(f, e);
        std::string text = SlotTextFromBytes(element, data, cp);
        // Shown and current text start equal, which is what marks the element as unchanged for
        // ApplySlots.
        slot.elements.push_back(Slot{element, text, text, {}});
      }
      slot.shownText = JoinedElementText(slot);
    }
    slot.currentText = slot.shownText;
    slots.push_back(std::move(slot));
  }
  return slots;
}

namespace {

// Stores one plain slot's text into out; false (with the message) when it is
// refused. The bytes stay inside the field's own length and the data area.
bool StoreSlot(const Slot& s, std::string& out, CodePage cp, std::string& message) {
  SlotStore store = SlotBytesFromText(s.field, s.currentText, cp);
  // The offset's sign is tested before its cast to unsigned. For example, 8 bytes at offset 96 of
  // a 100-byte data area would end at 104 and are refused.
  if (store.ok && (s.field.FldOffset < 0 || store.bytes.size() > static_cast<std::size_t>(std::max(s.field.FldLength, 0)) ||
                   static_cast<std::size_t>(s.field.FldOffset) + store.bytes.size() > out.size())) {
    store.ok = false;
    store.message = FieldWords(s.field) + " lies outside the record and cannot be changed.";
  }
  if (!store.ok) {
    message = store.message;
    return false;
  }
  // Overwrites in place, so the data area keeps its length and later offsets stay valid.
  std::copy(store.bytes.begin(), store.bytes.end(), out.begin() + s.field.FldOffset);
  return true;
}

}  // namespace

SlotsResult ApplySlots(std::string_view data, const std::vector<Slot>& slots, CodePage cp) {
  SlotsResult r;
  // All stores go to this copy. On a refusal the function returns with r.data still empty, so no
  // half-changed record gets out.
  std::string out(data);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (!s.field.shape.empty()) {
      for (std::size_t e = 0; e < s.elements.size(); ++e) {
        const Slot& element = s.elements[e];
        // The comparison is by text, not by value: "1.0" typed over "1" counts as a change and is
        // encoded again, while a text changed and then restored is not.
        if (element.currentText == element.shownText) continue;
        if (!StoreSlot(element, out, cp, r.message)) {
          r.failedSlot = static_cast<int>(i);
          r.failedElement = static_cast<int>(e);
          return r;
        }
      }
      // The slot's own joined text is not looked at; changes to a dimensioned field count only
      // through its elements.
      continue;
    }
    if (s.currentText == s.shownText) continue;
    if (!StoreSlot(s, out, cp, r.message)) {
      r.failedSlot = static_cast<int>(i);
      return r;
    }
  }
  r.ok = true;
  r.data = std::move(out);
  return r;
}

std::string CodePageMessage(std::string_view what, std::string_view text, std::size_t badIndex, CodePage cp) {
  // The index counts characters, not bytes: in "aé?" index 2 is the question mark, although it is
  // the fourth byte. If no character can be found there, the message says "a character" instead.
  std::string ch = NthCharacter(text, badIndex);
  std::string subject = ch.empty() ? std::string("a character") : "the character \"" + ch + "\"";
  return std::string(what) + ": " + subject + " is not in this file's code page (" + CodePageName(cp) + ").";
}

}  // namespace vsk
