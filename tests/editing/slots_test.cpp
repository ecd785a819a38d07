/*
 * Tests the slots of a record form: FillSlots turns the fields of a record's data area into texts,
 * a test changes currentText as a user would, and ApplySlots turns the texts back into a new data
 * area. A slot whose text still equals shownText keeps its bytes, and one value that cannot be
 * stored fails the whole call with an empty result. The tests compare whole data areas, so a byte
 * changed outside the edited field shows as well. Made-up fields come first, then records of
 * sample files.
 */
#include "editing/slots.h"

#include <gtest/gtest.h>

#include "runtime/numbertext.h"
#include "tests/support/samples.h"
#include "tests/support/testbytes.h"

namespace vsk {
namespace {

using test::DoubleBytes;
using test::Hex;
using test::ToHex;

constexpr int kAt = 8;  // where the fixtures put the field in the data area

// The offset is fixed at kAt; tests with several fields, or with one partly outside the record,
// overwrite FldOffset afterwards. sig and dec are the digits before and after the decimal point
// and matter for DECIMAL alone.
EditField Field(int type, int length, std::string name, std::string picture = "", int sig = 0, int dec = 0) {
  EditField f;
  f.FldType = type;
  f.FldName = std::move(name);
  f.FldOffset = kAt;
  f.FldLength = length;
  f.FldDecSig = sig;
  f.FldDecDec = dec;
  f.Picture = std::move(picture);
  return f;
}

// A DECIMAL packs two digits to a byte with a leading half byte for the sign, hence the length: 3
// + 2 digits take 3 bytes, 9 + 2 take 6. With an even count such as 2 + 2 the last half byte is
// spare, as in 01 23 40 for 12.34.
EditField Decimal(int sig, int dec, std::string name = "Amount") {
  return Field(kTypeDecimal, (sig + dec) / 2 + 1, std::move(name), "@N12.2", sig, dec);
}

// A data area whose bytes outside the field are a pattern no field would hold.
std::string DataWith(const EditField& f, std::string_view fieldBytes) {
  // Eight bytes lie on either side of the field, so a store that starts too early or runs too long
  // hits the pattern. If fieldBytes is shorter than the field, the rest of the field keeps the
  // pattern as well.
  std::string data(static_cast<std::size_t>(kAt + f.FldLength + 8), '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(0xA0 + i % 16);
  std::copy(fieldBytes.begin(), fieldBytes.end(), data.begin() + kAt);
  return data;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Seventy digits and ten letters fill a STRING(80) to its last byte, so there are no trailing
// blanks to trim and text past any shorter limit can be told apart.
const std::string kText80 = Repeat("0123456789", 7) + "abcdefghij";

// ---------------------------------------------------------------- unchanged

struct UnchangedCase {
  const char* what;
  EditField field;
  std::string bytes;
  std::string shown;  // what the slot's entry starts with
  bool canonical = true;  // false: storing the shown text would give other bytes
};

// Shared by the two tests below: the first uses all cases, the second just the canonical ones. A
// case is not canonical when its text says less than its bytes: 0.125 shows as 0.13, and a time
// without seconds cannot give them back.
std::vector<UnchangedCase> UnchangedCases() {
  // Integers are low byte first: 39 30 is 0x3039, or 12345. In a DECIMAL a sign half byte other
  // than 0 reads as minus, so three blanks (20 20 20) are sign 2 and digits 02020, shown as
  // -20.20. Trailing blanks of a STRING are trimmed but trailing NULs are not, and an @S picture
  // shows the field's raw bytes as characters even for a REAL.
  return {
      {"LONG", Field(kTypeLong, 4, "Id", "@N9"), Hex("39 30 00 00"), "12,345"},
      {"negative LONG", Field(kTypeLong, 4, "Id"), Hex("FF FF FF FF"), "-1"},
      {"LONG date", Field(kTypeLong, 4, "Date", "@D1"), Hex("79 21 01 00"), "11/19/03"},
      {"LONG date, none", Field(kTypeLong, 4, "Date", "@D1"), Hex("00 00 00 00"), ""},
      {"LONG date before 1801", Field(kTypeLong, 4, "Date", "@D1"), Hex("FF FF FF FF"), "-1"},
      {"LONG time", Field(kTypeLong, 4, "Time", "@T3"), Hex("F5 94 58 00"), "4:07PM", false},  // 16:07:33, seconds not shown,
      {"REAL 0.1", Field(kTypeReal, 8, "Price", "@N12.2"), DoubleBytes(0.1), "0.10"},
      {"REAL 0.125 shown rounded", Field(kTypeReal, 8, "Price", "@N12.2"), DoubleBytes(0.125), "0.13", false},
      {"REAL grouped", Field(kTypeReal, 8, "Price", "@N-15.2"), DoubleBytes(-222222222.22), "-222,222,222.22"},
      {"REAL 1/3", Field(kTypeReal, 8, "Ratio"), DoubleBytes(1.0 / 3.0), "0.3333333333333333"},
      {"REAL -1e-300", Field(kTypeReal, 8, "Tiny"), DoubleBytes(-1e-300), "-0." + std::string(299, '0') + "1"},
      {"BYTE", Field(kTypeByte, 1, "Qty"), Hex("FF"), "255"},
      {"SHORT", Field(kTypeShort, 2, "Count"), Hex("FE FF"), "-2"},
      {"STRING(80)", Field(kTypeString, 80, "Notes"), kText80, kText80},
      {"STRING with blanks", Field(kTypeString, 10, "Name", "@S10"), "Hello     ", "Hello"},
      {"STRING in CP437", Field(kTypeString, 6, "Name"), "Caf\x82  ", "Caf\xC3\xA9"},
      {"STRING with NULs", Field(kTypeString, 6, "Name"), std::string("AB\0\0\0\0", 6), std::string("AB\0\0\0\0", 6)},
      {"STRING with picture", Field(kTypePictureString, 6, "Code", "@N9"), "  42  ", "  42"},
      {"@S5 over STRING(10)", Field(kTypeString, 10, "Name", "@S5"), "HelloWorld", "Hello"},
      {"@S8 REAL", Field(kTypeReal, 8, "Price", "@S8"), DoubleBytes(0.1), "\xC3\x9C\xC3\x96\xC3\x96\xC3\x96\xC3\x96\xC3\x96\xE2\x95\xA3?"},
      {"DECIMAL(5,2)", Decimal(3, 2), Hex("80 12 50"), "-12.50"},
      {"DECIMAL(11,2)", Decimal(9, 2), Hex("80 00 00 00 00 01"), "-0.01"},
      {"DECIMAL(4,2)", Decimal(2, 2), Hex("01 23 40"), "12.34"},
      {"DECIMAL(6,0)", Decimal(6, 0), Hex("01 23 45 60"), "123,456.00"},
      // Bytes that no edit would write: only leaving the slot alone keeps them.
      {"REAL NaN", Field(kTypeReal, 8, "Price"), Hex("01 00 00 00 00 00 F8 7F"), "nan", false},
      {"DECIMAL of blanks", Decimal(3, 2), "   ", "-20.20", false},
      {"DECIMAL sign F", Decimal(3, 2), Hex("F1 23 45"), "-123.45", false},
      {"DECIMAL negative zero", Decimal(3, 2), Hex("80 00 00"), "0.00", false},
  };
}

TEST(Slots, UntouchedSlotsLeaveTheRecordByteForByte) {
  for (const auto& c : UnchangedCases()) {
    SCOPED_TRACE(c.what);
    const std::string data = DataWith(c.field, c.bytes);
    std::vector<Slot> slots = FillSlots({c.field}, data, CodePage::CP437);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].shownText, c.shown);
    EXPECT_EQ(slots[0].currentText, c.shown);
    // The bytes must be copied, not worked out again from the text. A REAL showing "nan" proves
    // it: typed in, that text is refused, yet the untouched slot has to succeed.
    SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(ToHex(r.data), ToHex(data));
  }
}

// A slot the user touched without changing its value (a blank typed and taken
// away, the same number typed again) stores the bytes it was read from.
TEST(Slots, TheShownTextStoresTheBytesItWasReadFrom) {
  for (const auto& c : UnchangedCases()) {
    // These would store other bytes once touched, for example 0.13 in place of 0.125.
    if (!c.canonical) continue;
    SCOPED_TRACE(c.what);
    const std::string data = DataWith(c.field, c.bytes);
    std::vector<Slot> slots = FillSlots({c.field}, data, CodePage::CP437);
    // The added blank makes the text differ from shownText, so the value really goes through
    // parsing and storing. On the full STRING(80) it makes 81 characters, and the trailing blank
    // must not count against the limit.
    slots[0].currentText += " ";
    SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(ToHex(r.data), ToHex(data));
  }
}

// ---------------------------------------------------------------- edited

struct EditCase {
  const char* what;
  EditField field;
  std::string before;
  std::string text;
  std::string after;  // the field's bytes once stored
};

TEST(Slots, EditedSlotsStoreTheirValueInTheirOwnBytes) {
  const std::string real25 = DoubleBytes(2.5);
  // A DECIMAL is rounded to its decimals before packing: 1.155 becomes 1.16, digits 00116 behind
  // sign 0, so 00 01 16. For -12.5 the sign half byte is 8 and the digits are 01250, so 80 12 50.
  // Text is padded with blanks up to the part the slot shows: under @S5, "Hi" replaces "Hello" as
  // "Hi" and three blanks, and "World" stays.
  const EditCase cases[] = {
      {"LONG", Field(kTypeLong, 4, "Id"), Hex("00 00 00 00"), "12345", Hex("39 30 00 00")},
      {"LONG minimum", Field(kTypeLong, 4, "Id"), Hex("00 00 00 00"), "-2147483648", Hex("00 00 00 80")},
      {"negative SHORT", Field(kTypeShort, 2, "Count"), Hex("00 00"), "-2", Hex("FE FF")},
      {"SHORT minimum", Field(kTypeShort, 2, "Count"), Hex("00 00"), "-32768", Hex("00 80")},
      {"BYTE 255", Field(kTypeByte, 1, "Qty"), Hex("00"), "255", Hex("FF")},
      {"BYTE with blanks", Field(kTypeByte, 1, "Qty"), Hex("00"), " 7 ", Hex("07")},
      {"REAL 0.1", Field(kTypeReal, 8, "Price"), DoubleBytes(0), "0.1", Hex("9A 99 99 99 99 99 B9 3F")},
      {"REAL -250", Field(kTypeReal, 8, "Price"), DoubleBytes(0), "-2.5e2", DoubleBytes(-250)},
      {"STRING to AB", Field(kTypeString, 10, "Name"), "HelloWorld", "AB", "AB        "},
      {"@S10 STRING to AB", Field(kTypeString, 10, "Name", "@S10"), "HelloWorld", "AB", "AB        "},
      {"STRING(80) past 50", Field(kTypeString, 80, "Notes"), kText80,
       kText80.substr(0, 59) + "#" + kText80.substr(60), kText80.substr(0, 59) + "#" + kText80.substr(60)},
      {"@S5 keeps what it hides", Field(kTypeString, 10, "Name", "@S5"), "HelloWorld", "Hi", "Hi   World"},
      {"STRING in CP437", Field(kTypeString, 6, "Name"), "      ", "Caf\xC3\xA9", "Caf\x82  "},
      {"STRING with picture", Field(kTypePictureString, 6, "Code", "@N9"), "  42  ", "43", "43    "},
      {"DECIMAL(5,2) -12.5", Decimal(3, 2), Hex("00 00 00"), "-12.5", Hex("80 12 50")},
      {"DECIMAL(11,2) -0.01", Decimal(9, 2), Hex("00 00 00 00 00 00"), "-0.01", Hex("80 00 00 00 00 01")},
      {"DECIMAL(4,2)", Decimal(2, 2), Hex("00 00 00"), "12.34", Hex("01 23 40")},
      {"DECIMAL rounded", Decimal(3, 2), Hex("00 00 00"), "1.155", Hex("00 01 16")},
      {"@S8 REAL as raw bytes", Field(kTypeReal, 8, "Price", "@S8"), DoubleBytes(0.1),
       BytesToUtf8(real25, CodePage::CP437), real25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = DataWith(c.field, c.before);
    std::vector<Slot> slots = FillSlots({c.field}, data, CodePage::CP437);
    ASSERT_EQ(slots.size(), 1u);
    slots[0].currentText = c.text;
    SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
    ASSERT_TRUE(r.ok) << r.message;
    // Starts from the old data area and changes the field alone, so the comparison also covers the
    // pattern bytes around it.
    std::string expected = data;
    std::copy(c.after.begin(), c.after.end(), expected.begin() + kAt);
    EXPECT_EQ(ToHex(r.data), ToHex(expected));
  }
}

TEST(Slots, AnAtSPictureShowsRawBytesWhateverTheType) {
  EditField real = Field(kTypeReal, 8, "Price", "@s8");
  // The picture letter may be small, and control bytes come through as they are: 2.5 is six NULs,
  // 04 and 40, and 40 is "@".
  EXPECT_EQ(SlotTextFromBytes(real, DataWith(real, DoubleBytes(2.5)), CodePage::CP437),
            std::string("\0\0\0\0\0\0\x04@", 8));
  EditField bare = Field(kTypeLong, 4, "Id", "@S");
  EXPECT_EQ(SlotTextFromBytes(bare, DataWith(bare, "ABCD"), CodePage::CP437), "");
  // "@S" without a length shows nothing and gives a limit of 0, the same figure that number slots
  // report in the next test.
  EXPECT_EQ(SlotEntryFor(bare).maxLength, 0);
}

TEST(Slots, EntriesHoldTheWholeFieldUpTo255Characters) {
  struct Case {
    EditField field;
    bool numeric;   // typing checked as a number
    bool pictured;  // read through its picture at OK
    // For text slots this is the smallest of the field's length, the @S length and 255: STRING(10)
    // with @S20 gives 10, STRING(80) with @S20 gives 20. Number slots have 0.
    int maxLength;
  };
  // A number without a usable picture is checked as it is typed, so a LONG with "zzz" behaves like
  // one with no picture. With @N, @D or @T it is read through the picture instead, and numeric is
  // false.
  const Case cases[] = {
      {Field(kTypeString, 80, "Notes"), false, false, 80},
      {Field(kTypeString, 300, "Long"), false, false, 255},
      {Field(kTypeString, 10, "Name", "@S20"), false, false, 10},
      {Field(kTypeString, 80, "Name", "@S20"), false, false, 20},
      {Field(kTypeReal, 8, "Price", "@S8"), false, false, 8},
      {Field(kTypeLong, 4, "Id"), true, false, 0},
      {Field(kTypeLong, 4, "Id", "zzz"), true, false, 0},
      {Field(kTypeLong, 4, "Id", "@N9"), false, true, 0},
      {Field(kTypeLong, 4, "Date", "@D1"), false, true, 0},
      {Field(kTypeLong, 4, "Time", "@T3"), false, true, 0},
      {Decimal(3, 2), false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.FldName + " " + c.field.Picture);
    EXPECT_EQ(SlotEntryFor(c.field).numeric, c.numeric);
    EXPECT_EQ(SlotEntryFor(c.field).pictured, c.pictured);
    EXPECT_EQ(SlotEntryFor(c.field).maxLength, c.maxLength);
  }
  // A field longer than the slot keeps the bytes the slot cannot show.
  EditField big = Field(kTypeString, 300, "Long");
  // The slot shows the first 255 bytes, the letters "a"; the 45 letters "z" lie beyond it.
  std::string bytes = std::string(255, 'a') + std::string(45, 'z');
  std::string data = DataWith(big, bytes);
  std::vector<Slot> slots = FillSlots({big}, data, CodePage::CP437);
  EXPECT_EQ(slots[0].shownText, std::string(255, 'a'));
  slots[0].currentText = "B";
  SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  ASSERT_TRUE(r.ok);
  // "B" is padded to the 255 bytes the slot covers, one letter and 254 blanks, and the 45 hidden
  // bytes follow unchanged.
  EXPECT_EQ(r.data.substr(kAt, 300), "B" + std::string(254, ' ') + std::string(45, 'z'));
}

// ---------------------------------------------------------------- refused

struct RefusedCase {
  EditField field;
  std::string text;
  std::string message;
};

TEST(Slots, ValuesTheFieldCannotHoldAreRefusedNamingFieldAndRange) {
  // The name is quoted without its trailing blanks, so the padded "Quantity" of the first case
  // gives the same message as the plain one.
  const std::string byteMsg = "Field \"Quantity\" takes a whole number from 0 to 255.";
  const std::string shortMsg = "Field \"Count\" takes a whole number from -32768 to 32767.";
  const std::string longMsg = "Field \"Id\" takes a whole number from -2147483648 to 2147483647.";
  const std::string decMsg = "Field \"Amount\" takes a number from -999.99 to 999.99.";
  const std::string realMsg = "Field \"Price\" takes a number.";
  // The range of a DECIMAL follows from its digits: 3 before and 2 after the point give 999.99,
  // and none at all leave just 0. It is tested after rounding, so 999.995 becomes 1000.00 and is
  // refused. A comma is not taken as a decimal point, and 1e999 is too large for a double. A LONG
  // of 2 bytes is refused whatever the value, since four bytes would run over its neighbour.
  const RefusedCase cases[] = {
      {Field(kTypeByte, 1, "Quantity        "), "256", byteMsg},
      {Field(kTypeByte, 1, "Quantity"), "300", byteMsg},
      {Field(kTypeByte, 1, "Quantity"), "-1", byteMsg},
      {Field(kTypeByte, 1, "Quantity"), "12.5", byteMsg},
      {Field(kTypeByte, 1, "Quantity"), "abc", byteMsg},
      {Field(kTypeByte, 1, "Quantity"), "", byteMsg},
      {Field(kTypeShort, 2, "Count"), "32768", shortMsg},
      {Field(kTypeShort, 2, "Count"), "-32769", shortMsg},
      {Field(kTypeLong, 4, "Id"), "2147483648", longMsg},
      {Field(kTypeLong, 4, "Id"), "12abc", longMsg},
      {Decimal(3, 2), "1000", decMsg},
      {Decimal(3, 2), "-1000", decMsg},
      {Decimal(3, 2), "999.995", decMsg},
      {Decimal(3, 2), "12,5", decMsg},
      {Decimal(0, 0), "1", "Field \"Amount\" takes a number from 0 to 0."},
      {Decimal(0, 2), "1", "Field \"Amount\" takes a number from -0.99 to 0.99."},
      {Field(kTypeReal, 8, "Price"), "1,5", realMsg},
      {Field(kTypeReal, 8, "Price"), "1e999", realMsg},
      {Field(kTypeReal, 8, "Price"), "nan", realMsg},
      {Field(kTypeString, 5, "Name"), "Toolong", "Field \"Name\" holds at most 5 characters."},
      {Field(kTypeReal, 8, "Price", "@S8"), "123456789", "Field \"Price\" holds at most 8 characters."},
      {Field(kTypeString, 10, "Name"), "Price \xE2\x82\xAC" "5",
       "Field \"Name\": the character \"\xE2\x82\xAC\" is not in this file's code page (CP437)."},
      {Field(kTypeLong, 2, "Short"), "1", "Field \"Short\" is shorter than its type and cannot be changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.FldName + " <- " + c.text);
    // Tried directly first, then through FillSlots and ApplySlots, so that the form passes the
    // message on unaltered and says which slot it came from.
    SlotStore s = SlotBytesFromText(c.field, c.text, CodePage::CP437);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, c.message);

    const std::string data = DataWith(c.field, std::string(static_cast<std::size_t>(c.field.FldLength), '\0'));
    std::vector<Slot> slots = FillSlots({c.field}, data, CodePage::CP437);
    // The text has to differ from what the zeroed field shows; an equal text would count as
    // untouched and be accepted. That is why an empty BYTE entry is still refused.
    slots[0].currentText = c.text;
    SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedSlot, 0);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(Slots, TheFilesCodePageDecidesWhichCharactersFit) {
  EditField name = Field(kTypeString, 4, "Name");
  // The literal is split because a hex escape takes in all hex digits that follow: written in one
  // piece, the "5" would become part of \xAC.
  SlotStore in1252 = SlotBytesFromText(name, "\xE2\x82\xAC" "5", CodePage::CP1252);
  ASSERT_TRUE(in1252.ok);
  EXPECT_EQ(ToHex(in1252.bytes), "80 35 20 20");
  EXPECT_FALSE(SlotBytesFromText(name, "\xE2\x82\xAC" "5", CodePage::CP437).ok);
  // The same byte shows as the code page's own character.
  EXPECT_EQ(SlotTextFromBytes(name, DataWith(name, "\x82   "), CodePage::CP437), "\xC3\xA9");
  // Byte 82 is an accented e in CP437 and a low quotation mark in CP1252, so a wrong code page
  // would alter text without any error.
  EXPECT_EQ(SlotTextFromBytes(name, DataWith(name, "\x82   "), CodePage::CP1252), "\xE2\x80\x9A");
}

// ---------------------------------------------------------------- the form

// Fields laid out one after the other, each four bytes, like a grid's shown fields.
EditFieldList TwentyFiveFields() {
  // Field i starts at byte 4 * i, 100 bytes in all. Moving F1 to offset 8 as a GROUP lays it over
  // F2 and F3 and leaves bytes 4 to 7 without an owner, which a later test relies on.
  EditFieldList list;
  for (int i = 0; i < 25; ++i) {
    EditField f;
    f.FldType = kTypeLong;
    f.FldName = "F" + std::to_string(i);
    f.FldOffset = i * 4;
    f.FldLength = 4;
    list.push_back(f);
  }
  list[1].FldType = kTypeGroup;  // a GROUP over the next two fields
  list[1].FldOffset = 8;
  list[1].FldLength = 8;
  list[3].FldType = 10;  // a dBase type
  return list;
}

TEST(Slots, GroupsAndDBaseFieldsTakeNoSlotAndAtMostTwentyAreTaken) {
  const EditFieldList fields = TwentyFiveFields();
  const std::string data(100, '\0');
  std::vector<Slot> slots = FillSlots(fields, data, CodePage::CP437);
  // Of 25 fields the GROUP and the dBase field drop out, leaving 23. The limit counts slots taken,
  // not fields passed: F0, F2 and F4 to F21 make 20.
  ASSERT_EQ(slots.size(), 20u);
  std::vector<std::string> names;
  for (const Slot& s : slots) names.push_back(s.field.FldName);
  std::vector<std::string> expected = {"F0"};
  for (int i = 2; i <= 21; ++i)
    if (i != 3) expected.push_back("F" + std::to_string(i));
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(TakesSlot(kTypeGroup));
  for (int t = 9; t <= 13; ++t) EXPECT_FALSE(TakesSlot(t));
}

TEST(Slots, EachSlotsValueLandsInItsOwnField) {
  const EditFieldList fields = TwentyFiveFields();
  // Filled with 11 rather than zeros, so the three high bytes of each stored LONG must really be
  // written as 0 to pass.
  const std::string data(100, '\x11');
  std::vector<Slot> slots = FillSlots(fields, data, CodePage::CP437);
  // A different value for each slot, 100 to 119, shows two slots swapped; all of them fit into one
  // byte, even a signed one.
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i].currentText = std::to_string(100 + i);
  SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  ASSERT_TRUE(r.ok) << r.message;
  for (const Slot& s : slots) {
    // The vector's elements lie side by side, so the distance from its start is the slot's index,
    // and with it the value typed there.
    std::size_t i = static_cast<std::size_t>(&s - slots.data());
    EXPECT_EQ(ToHex(r.data.substr(static_cast<std::size_t>(s.field.FldOffset), 4)),
              ToHex(std::string{static_cast<char>(100 + i), 0, 0, 0}))
        << s.field.FldName;
  }
  // Bytes no slot owns keep their values: 4..7 belong to no field, 12..15 to the
  // dBase field, 88..99 to F22..F24, which come after slot 20.
  EXPECT_EQ(r.data.substr(4, 4), data.substr(4, 4));
  EXPECT_EQ(r.data.substr(12, 4), data.substr(12, 4));
  EXPECT_EQ(r.data.substr(88, 12), data.substr(88, 12));
}

// The good slot comes first on purpose: its 7 could already have been stored when the second slot
// fails. The result carries no data at all, so a caller cannot write half an edit.
TEST(Slots, NothingIsStoredUnlessEverySlotCanBe) {
  EditFieldList fields = {Field(kTypeLong, 4, "Id"), Field(kTypeByte, 1, "Quantity")};
  // Field put both at kAt; moved past the LONG's four bytes, the BYTE no longer shares any with
  // it.
  fields[1].FldOffset = kAt + 4;
  const std::string data(20, '\0');
  std::vector<Slot> slots = FillSlots(fields, data, CodePage::CP437);
  slots[0].currentText = "7";
  slots[1].currentText = "300";
  SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedSlot, 1);
  EXPECT_EQ(r.message, "Field \"Quantity\" takes a whole number from 0 to 255.");
  EXPECT_TRUE(r.data.empty());
}

TEST(Slots, AFieldOutsideTheRecordShowsBlanksAndCannotBeChanged) {
  EditField f = Field(kTypeString, 10, "Tail");
  // Bytes 15 to 17 exist and hold "FGH". The other seven are read as blanks, which are then
  // trimmed from the text.
  f.FldOffset = 15;
  const std::string data = "0123456789ABCDEFGH";  // the field's last 7 bytes are missing
  EXPECT_EQ(SlotTextFromBytes(f, data, CodePage::CP437), "FGH");
  std::vector<Slot> slots = FillSlots({f}, data, CodePage::CP437);
  slots[0].currentText = "X";
  SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Field \"Tail\" lies outside the record and cannot be changed.");

  EditField before = Field(kTypeLong, 4, "Before");
  before.FldOffset = -2;
  // Offsets -2 and -1 read as blanks (20 20), then come "0" and "1" (30 31). Low byte first, that
  // makes 0x31302020.
  EXPECT_EQ(SlotTextFromBytes(before, data, CodePage::CP437), std::to_string(0x31302020));
  slots = FillSlots({before}, data, CodePage::CP437);
  slots[0].currentText = "1";
  // Although half of the field lies inside the record, no part of it is written.
  EXPECT_FALSE(ApplySlots(data, slots, CodePage::CP437).ok);
}

// A dimensioned field: one slot whose elements are edited one by one, each
// with the rules of a plain field of the element's type.
TEST(Slots, AnElementEditChangesOnlyThatElementsBytes) {
  EditField q = Field(kTypeShort, 2, "ARR:Q");
  // Two by three elements of 2 bytes with no gaps: 12 bytes in all, while FldLength stays the
  // length of one element.
  q.shape = GaplessShape({2, 3}, 2);
  std::string data = DataWith(q, "");
  // DataWith allowed for a single element, 18 bytes; the array and the tail field behind it need 8
  // + 12 + 4 = 24.
  data.resize(kAt + 12 + 4);
  for (int e = 0; e < 6; ++e) {
    data[static_cast<std::size_t>(kAt + 2 * e)] = static_cast<char>(e + 1);
    data[static_cast<std::size_t>(kAt + 2 * e + 1)] = '\0';
  }
  EditField tail = Field(kTypeString, 4, "Tail");
  tail.FldOffset = kAt + 12;
  std::vector<Slot> slots = FillSlots({q, tail}, data, CodePage::CP437);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_TRUE(SlotEntryFor(slots[0].field).elements);
  ASSERT_EQ(slots[0].elements.size(), 6u);
  EXPECT_EQ(slots[0].shownText, "1, 2, 3, 4, 5, 6");
  // The last index runs fastest: elements 0 to 2 are [1,1] to [1,3], 3 is [2,1] and 4 is [2,2].
  // Element 4 therefore starts 4 * 2 = 8 bytes into the field. Names count from 1, the vector from
  // 0.
  EXPECT_EQ(slots[0].elements[4].field.FldName, "ARR:Q[2,2]");
  EXPECT_EQ(slots[0].elements[4].field.FldOffset, kAt + 8);

  // Untouched, or retyped the same: byte for byte.
  EXPECT_EQ(ToHex(ApplySlots(data, slots, CodePage::CP437).data), ToHex(data));

  slots[0].elements[4].currentText = "-2";
  SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  ASSERT_TRUE(r.ok) << r.message;
  std::string expected = data;
  // -2 in a SHORT is FFFE, low byte first.
  expected[kAt + 8] = '\xFE';
  expected[kAt + 9] = '\xFF';
  EXPECT_EQ(ToHex(r.data), ToHex(expected));

  // Element 4 still holds its valid -2 from above, so this also shows one bad element refusing the
  // entire slot. failedSlot and failedElement together say which entry to go back to.
  slots[0].elements[1].currentText = "70000";
  r = ApplySlots(data, slots, CodePage::CP437);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedSlot, 0);
  EXPECT_EQ(r.failedElement, 1);
  EXPECT_EQ(r.message, "Field \"ARR:Q[1,2]\" takes a whole number from -32768 to 32767.");

  // A text element stores at most its own length, whatever its picture says.
  EditField codes = Field(kTypeString, 3, "ARR:CODE", "@S20");
  codes.shape = GaplessShape({2}, 3);
  const std::string abc = DataWith(codes, "abcdef");
  slots = FillSlots({codes}, abc, CodePage::CP437);
  ASSERT_EQ(slots[0].elements.size(), 2u);
  // @S20 would allow more, but the fourth character would land in the next element.
  EXPECT_EQ(SlotEntryFor(slots[0].elements[0].field).maxLength, 3);
  slots[0].elements[0].currentText = "wxyz";
  EXPECT_EQ(ApplySlots(abc, slots, CodePage::CP437).message, "Field \"ARR:CODE[1]\" holds at most 3 characters.");
  slots[0].elements[0].currentText = "xy";
  r = ApplySlots(abc, slots, CodePage::CP437);
  ASSERT_TRUE(r.ok);
  std::string stored = abc;
  // The blank pads "xy" to the element's 3 bytes; "def", the second element, stays.
  stored.replace(kAt, 3, "xy ");
  EXPECT_EQ(ToHex(r.data), ToHex(stored));
}

// ---------------------------------------------------------------- real files

struct SampleFile {
  const char* name;
  EditFieldList fields;
};

// Unlike Field, this takes the real offset, counted from the start of the data area, so the five
// bytes in front of each record's data are not included. No picture is set, so values show in
// their plain form.
EditField At(int type, const char* name, int offset, int length, int sig = 0, int dec = 0) {
  EditField f;
  f.FldType = type;
  f.FldName = name;
  f.FldOffset = offset;
  f.FldLength = length;
  f.FldDecSig = sig;
  f.FldDecDec = dec;
  return f;
}

// Field layouts as the samples' descriptors give them.
std::vector<SampleFile> Samples() {
  // In adv3.dat the GROUP at 27 spans 9 bytes, exactly those of TES:D1 (3) and TES:D2 (6) listed
  // after it.
  return {
      {"TEST3.DAT",
       {At(kTypeByte, "TST:B", 0, 1), At(kTypeShort, "TST:SH", 1, 2), At(kTypeLong, "TST:L", 3, 4),
        At(kTypeReal, "TST:R", 7, 8), At(kTypeDecimal, "TST:D", 15, 6, 9, 2), At(kTypeString, "TST:ST", 21, 10)}},
      {"adv3.dat",
       {At(kTypeLong, "TES:ID", 0, 4), At(kTypeString, "TES:T", 4, 15), At(kTypeReal, "TES:R", 19, 8),
        At(kTypeGroup, "TES:G", 27, 9), At(kTypeDecimal, "TES:D1", 27, 3, 3, 2),
        At(kTypeDecimal, "TES:D2", 30, 6, 9, 2), At(kTypeByte, "TES:B", 36, 1), At(kTypeShort, "TES:S", 37, 2)}},
  };
}

// The data areas of a sample file's records.
std::vector<std::string> SampleRecords(const char* name) {
  // Takes the record count, record length and start of the data straight from the file's header,
  // independently of the code that reads data files elsewhere in these tests.
  const std::string file = test::ReadWholeFile(fixture::SamplePath(name));
  // Keeps the header reads below inside the string; a shorter file gives an empty list, which the
  // callers' ASSERTs then catch.
  if (file.size() < 85) return {};
  // Two bytes, low one first. The casts keep a byte of 80 or above from turning negative and
  // spoiling the sum. Four-byte values are put together from two such halves.
  auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8; };
  const std::size_t numRecs = u16(5) | static_cast<std::size_t>(u16(7)) << 16;
  const std::size_t recLen = u16(19);
  const std::size_t dataStart = u16(21) | static_cast<std::size_t>(u16(23)) << 16;
  std::vector<std::string> records;
  // Stops at the last record that is completely in the file, even if the header counts more. Each
  // one is returned without its first 5 bytes, so field offsets start at 0.
  for (std::size_t n = 0; n < numRecs && dataStart + (n + 1) * recLen <= file.size(); ++n)
    records.push_back(file.substr(dataStart + n * recLen + 5, recLen - 5));
  return records;
}

TEST(SlotsOnSampleFiles, EveryValueShownAndStoredAgainKeepsItsBytes) {
  VSK_REQUIRE_SAMPLES();
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const std::vector<std::string> records = SampleRecords(sample.name);
    ASSERT_FALSE(records.empty());
    for (const std::string& data : records) {
      std::vector<Slot> slots = FillSlots(sample.fields, data, CodePage::CP437);
      // Before any slot is touched, so this checks the plain copying; the pass after it has every
      // value parsed and packed again.
      SlotsResult same = ApplySlots(data, slots, CodePage::CP437);
      ASSERT_TRUE(same.ok);
      EXPECT_EQ(ToHex(same.data), ToHex(data));
      for (Slot& s : slots) s.currentText += " ";  // every slot touched, none changed
      SlotsResult retyped = ApplySlots(data, slots, CodePage::CP437);
      ASSERT_TRUE(retyped.ok) << retyped.message;
      EXPECT_EQ(ToHex(retyped.data), ToHex(data));
    }
  }
}

// ANSW1.DAT: the last element of each 566-element array of the last record.
TEST(SlotsOnSampleFiles, AnElementOfAnAnsw1ArrayChangesOnlyItsBytes) {
  VSK_REQUIRE_SAMPLES();
  const std::vector<std::string> records = SampleRecords("ANSW1.DAT");
  ASSERT_EQ(records.size(), 12u);
  const std::string& data = records[11];
  EditField numQ = At(kTypeShort, "AN1:NUM_Q", 13, 2);
  numQ.shape = GaplessShape({566}, 2);
  // The offset follows from the array in front: 13 + 566 * 2 = 1145.
  EditField answer = At(kTypeByte, "AN1:ANSWER", 1145, 1);
  answer.shape = GaplessShape({566}, 1);
  std::vector<Slot> slots = FillSlots({numQ, answer}, data, CodePage::CP437);
  ASSERT_EQ(slots.size(), 2u);
  ASSERT_EQ(slots[0].elements.size(), 566u);
  EXPECT_EQ(slots[0].elements[565].shownText, "566");
  EXPECT_EQ(slots[1].elements[565].shownText, "3");
  // The very last element, where a wrong element size or count would reach beyond the array.
  slots[1].elements[565].currentText = "4";
  const SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  ASSERT_TRUE(r.ok) << r.message;
  std::string expected = data;
  // One-byte elements, so element 565 is byte 1145 + 565 = 1710 of the data area.
  expected[1145 + 565] = '\x04';
  EXPECT_EQ(ToHex(r.data), ToHex(expected));
}

TEST(SlotsOnSampleFiles, DecimalsShowTheRunTimesValues) {
  VSK_REQUIRE_SAMPLES();
  const std::vector<std::string> records = SampleRecords("TEST3.DAT");
  ASSERT_EQ(records.size(), 7u);
  // A copy, because the vector that Samples returns is gone at the end of this statement.
  const EditField d = Samples()[0].fields[4];
  std::vector<std::string> shown;
  for (const std::string& data : records) shown.push_back(SlotTextFromBytes(d, data, CodePage::CP437));
  // Without a picture a DECIMAL drops zeros at the end of its decimals: 1 rather than 1.00, and
  // -0.1 rather than -0.10.
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "222222222.22", "-333333333.33", "0.99", "1", "-0.01", "-0.1"}));
}

TEST(SlotsOnSampleFiles, AnEditUnderAGroupChangesOnlyItsField) {
  VSK_REQUIRE_SAMPLES();
  const std::vector<std::string> records = SampleRecords("adv3.dat");
  ASSERT_FALSE(records.empty());
  const std::string& data = records[0];
  std::vector<Slot> slots = FillSlots(Samples()[1].fields, data, CodePage::CP437);
  ASSERT_EQ(slots.size(), 7u);  // the GROUP takes none
  // Slot numbers and field numbers part ways after the GROUP: TES:D1 is field 4 but slot 3. The
  // check on the name guards the index used next.
  ASSERT_EQ(slots[3].field.FldName, "TES:D1");
  slots[3].currentText = "-12.5";
  SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  ASSERT_TRUE(r.ok);
  std::string expected = data;
  // Sign half byte 8 and digits 01250 in bytes 27 to 29. TES:D2, in the same GROUP from byte 30,
  // must keep its bytes.
  expected.replace(27, 3, Hex("80 12 50"));
  EXPECT_EQ(ToHex(r.data), ToHex(expected));
}

}  // namespace
}  // namespace vsk
