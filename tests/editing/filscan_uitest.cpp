// The record edit form over real data files: what each slot shows, which
// bytes OK stores, what it refuses, and what reaches the file through the
// Change path (checked as bytes on disk).
#include <QLabel>
#include <QTest>
#include <tuple>

#include <QAction>
#include <QTableWidget>

#include "editing/ui/changerecord.h"
#include "editing/ui/elementtable.h"
#include "editing/ui/filscan.h"
#include "runtime/codepage.h"
#include "runtime/datetime.h"
#include "tests/editing/editwindows.h"
#include "tests/support/array_fixture.h"
#include "tests/support/owned_writer.h"
#include "tests/support/testbytes.h"

namespace vsk::edittest {
namespace {

using fixture::Value;
using test::DoubleBytes;
using test::Hex;
using test::ToHex;

// Edits records of small fixture files through the form and compares the bytes on disk with
// expected ones built by hand. A typical test writes a file with OpenScan, keeps its bytes, queues
// a ModalScript step that types and presses a button, then calls ChangeRecord, which blocks until
// the form closes. Two numberings run side by side: field indexes count from 0, while form entries
// count from 1, so an entry is often the field plus one. RecordData starts after the record's
// head, whereas DataBytes is the whole file. Checks inside a step use ASSERT, which leaves only
// that step, not the test.
const std::string kName80 =
    "Eighty characters of a name field, so that more than fifty of them are shown...";  // 80
// The length is given because the first byte is zero; without it the string would be built empty.
const std::string kRawReal = std::string("\x00\x01\x1F\xFF\x0D\x0A\xF8\x3F", 8);

// One field of every type a slot takes, with the pictures the grid would use.
struct AllTypes {
  // These index spec.fields, the values of a row and the pictures alike, so the lists must keep
  // one order. The form's entry for a field is the value plus one: NAME is 4 and sits in entry 5.
  // COUNT is 10.
  enum { LONG, SHORT, BYTE, REAL, NAME, DEC, CODE, RAW, PIC, TAIL, COUNT };
  fixture::DataFileSpec spec;
  EditFieldList fields;
  AllTypes() {
    using namespace fixture;
    spec.fields = {Long("TST:LONG"),       Short("TST:SHORT"),     Byte("TST:BYTE"),   Real("TST:REAL"),
                   String("TST:NAME", 80), Decimal("TST:DEC", 3, 2), String("TST:CODE", 10), Real("TST:RAW"),
                   PicString("TST:PIC", 12), String("TST:TAIL", 20)};
    spec.rows = {
        Row{12345, -2, 200, 0.1, kName80, "1.15", "CODE", Value::Raw(kRawReal), "555-1234", "ABCDEFGHIJKLMNOPQRST"},
        Row{7, 1, 2, 1.25, "SECOND", "9.99", "X", 1.5, "", "ABCDEFGHIJKLMNOPQRST"},
    };
    // "@S8" on the real TST:RAW makes the form treat its eight bytes as text. "@S5" on the 20-byte
    // TST:TAIL shows only a quarter of the field, which lets tests check that the hidden part
    // survives.
    const char* pictures[COUNT] = {"@N_6", "@N-6", "@N3", "@N12.4", "", "@N7.2", "@S10", "@S8", "@P###-####P", "@S5"};
    for (int i = 0; i < COUNT; ++i) fields.push_back(FieldOf(spec, static_cast<std::size_t>(i), pictures[i]));
  }
  // Expects data that begins at the first field, as RecordData returns it. Passing whole-file
  // bytes would cut out the wrong part.
  std::string Bytes(const std::string& data, int field) const {
    return data.substr(static_cast<std::size_t>(fields[static_cast<std::size_t>(field)].FldOffset),
                       static_cast<std::size_t>(fields[static_cast<std::size_t>(field)].FldLength));
  }
};

class RecordForm : public EditWindowTest {
 protected:
  // Uses the fields of all_ unless a test passes its own list. It runs the form's modal loop, so
  // the scripted steps have all happened by the time it returns.
  ChangeResult Change(std::int64_t record, bool readOnly = false, const EditFieldList* fields = nullptr) {
    return ChangeRecord(*scan_, fields ? *fields : all_.fields, RowPosition{record, 0, 0}, readOnly, CodePage::CP437);
  }
  AllTypes all_;
};

TEST_F(RecordForm, ShowsEachFieldAndOkWithoutChangeLeavesTheRecord) {
  OpenScan(all_.spec);
  const std::string before = DataBytes();
  struct Shown {
    int slot;
    QString text;
  };
  const Shown shown[] = {
      {1, "12345"},
      {2, "-2"},
      {3, "200"},
      {4, "0.1000"},  // "@N12.4": with its decimals
      {5, QString::fromStdString(kName80).trimmed()},  // the whole field, not 50 characters
      {6, "1.15"},
      {7, "CODE"},
      {8, QString::fromStdString(BytesToUtf8(kRawReal, CodePage::CP437))},  // "@S8": the raw bytes
      {9, "555-1234"},
      {10, "ABCDE"},  // "@S5": the first five characters
  };
  ModalScript script;
  script.Then([&](QWidget* w) {
    for (const Shown& s : shown) {
      QLineEdit* e = Entry(w, s.slot);
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->isVisible()) << s.slot;
      EXPECT_EQ(e->text(), s.text) << s.slot;
    }
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA01:PROMPT")->text(), "TST:LONG");
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA10:PROMPT")->text(), "TST:TAIL");
    // The entry's limit follows what is shown: the field's 80 bytes without a picture, but the
    // picture's five characters for TST:TAIL.
    EXPECT_EQ(Entry(w, 5)->maxLength(), 80);
    EXPECT_EQ(Entry(w, 10)->maxLength(), 5);
    // Slots beyond the ten fields exist in the window but stay hidden together with their prompts.
    EXPECT_FALSE(Entry(w, 11)->isVisible());
    EXPECT_FALSE(Find<QLabel>(w, "?EDITDATA11:PROMPT")->isVisible());
    Click(w, "?OK");
  });
  EXPECT_EQ(Change(1), ChangeResult::Unchanged);
  EXPECT_EQ(script.stepsRun(), 1);
  EXPECT_EQ(script.leftOpen(), 0);
  EXPECT_EQ(DataBytes(), before);
  EXPECT_TRUE(presenter_.shown.empty()) << MessageTexts();
}

// Entries the user typed in but brought back to their text store nothing, so
// a write caused by another field keeps every other byte of the record.
TEST_F(RecordForm, TouchedEntriesThatEndAsTheyStartedKeepTheirBytes) {
  OpenScan(all_.spec);
  const std::string before = RecordData(all_.spec, 1);
  ModalScript script;
  script.Then([&](QWidget* w) {
    // Starts at 2 because entry 1 carries the one real change, which forces the record to be
    // written.
    for (int slot = 2; slot <= AllTypes::COUNT; ++slot) {
      QLineEdit* e = Entry(w, slot);
      // Taking the last character of an empty text would be invalid, so this has to stop the step
      // first.
      ASSERT_FALSE(e->text().isEmpty()) << slot;
      const QChar last = e->text().back();
      e->setFocus();
      e->end(false);
      QTest::keyClick(e, Qt::Key_Backspace);
      e->insert(QString(last));
      // The entry counts as modified although its text is back where it began. The form therefore
      // cannot go by this flag alone; it would store values nobody changed.
      EXPECT_TRUE(e->isModified()) << slot;
    }
    Retype(Entry(w, 1), "1");
    Click(w, "?OK");
  });
  ASSERT_EQ(Change(1), ChangeResult::Saved) << MessageTexts();
  std::string expected = before;
  // TST:LONG is the first field, so it takes bytes 0 to 3, lowest byte first. The rest of the
  // expected record is the old one.
  expected.replace(0, 4, Hex("01 00 00 00"));
  EXPECT_EQ(ToHex(RecordData(all_.spec, 1)), ToHex(expected));
}

TEST_F(RecordForm, EditedValuesStoreTheirBytes) {
  struct Case {
    int field;
    QString text;
    std::string bytes;  // the field's bytes afterwards
  };
  // Integers are stored lowest byte first: 12345 is 0x3039 and gives 39 30 00 00, and -300 is
  // 0xFED4 and gives D4 FE. The decimal holds a sign half-byte and five digits, so -12.5 becomes
  // 8, 012, 50, that is 80 12 50. Short texts are filled up with blanks.
  const Case cases[] = {
      {AllTypes::LONG, "12345", Hex("39 30 00 00")},
      {AllTypes::LONG, "-2147483648", Hex("00 00 00 80")},
      {AllTypes::SHORT, "-300", Hex("D4 FE")},
      {AllTypes::BYTE, "255", Hex("FF")},
      {AllTypes::REAL, "0.1", DoubleBytes(0.1)},
      {AllTypes::NAME, "AB", "AB" + std::string(78, ' ')},
      {AllTypes::DEC, "-12.5", Hex("80 12 50")},
      {AllTypes::DEC, "0", Hex("00 00 00")},
      {AllTypes::CODE, "AB", "AB" + std::string(8, ' ')},
      {AllTypes::RAW, "ABCDEFGH", "ABCDEFGH"},
      {AllTypes::PIC, "999-0000", "999-0000    "},
      {AllTypes::TAIL, "XY", "XY   FGHIJKLMNOPQRST"},  // bytes past the "@S5" width stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Writes the file anew for each case, so no case depends on what an earlier one stored.
    OpenScan(all_.spec);
    const std::string before = DataBytes();
    const std::string record2 = RecordData(all_.spec, 2);
    ModalScript script;
    script.Then([&](QWidget* w) {
      Retype(Entry(w, c.field + 1), c.text);
      Click(w, "?OK");
    });
    // The edit goes to record 2 so that record 1 in front of it can show a write at the wrong
    // place.
    ASSERT_EQ(Change(2), ChangeResult::Saved) << MessageTexts();
    const std::string after = RecordData(all_.spec, 2);
    EXPECT_EQ(ToHex(all_.Bytes(after, c.field)), ToHex(c.bytes));
    std::string expected = record2;
    expected.replace(static_cast<std::size_t>(all_.fields[static_cast<std::size_t>(c.field)].FldOffset), c.bytes.size(),
                     c.bytes);
    EXPECT_EQ(ToHex(after), ToHex(expected)) << "only the field's own bytes change";
    EXPECT_EQ(DataBytes().size(), before.size());
    std::string otherBytes = before;
    const fixture::Layout l = fixture::LayOut(all_.spec);
    // Record 2's data area begins one record length and a 5-byte head past dataStart. Putting only
    // that area into the old file gives the expected whole file.
    otherBytes.replace(static_cast<std::size_t>(l.dataStart + l.recordLength + 5), after.size(), after);
    EXPECT_EQ(DataBytes(), otherBytes) << "the header, record 1 and record 2's head are unchanged";
    scan_.reset();
  }
}

// An owned and encrypted file opened for writing: the form shows the plain
// values, and OK stores the record scrambled as the file keeps it, every other
// byte as it was.
TEST_F(RecordForm, AnEncryptedFileKeepsItsScramblingThroughAnEdit) {
  const fixture::XorKey key{0x6B, 0x0F};
  // The plain image is kept because the expected file is made from it: the name is changed in
  // plain form and the result scrambled again with the same key.
  std::string plain = fixture::BuildDataFile(all_.spec);
  path_ = dir_.File("OWNED.DAT");
  fixture::WriteFileBytes(path_, fixture::OwnDataFile(plain, all_.spec, key, true));
  // Opens the bytes just written. OpenScan would write the unscrambled fixture instead.
  OpenExisting();
  // Without this check the test could pass on a file that was opened as an ordinary one, proving
  // nothing about scrambling.
  ASSERT_EQ(scan_->head.scrambling.protection, Protection::OwnedEncrypted);
  QString shown;
  ModalScript script;
  script.Then([&](QWidget* w) {
    shown = Entry(w, AllTypes::NAME + 1)->text();
    Retype(Entry(w, AllTypes::NAME + 1), "AB");
    Click(w, "?OK");
  });
  ASSERT_EQ(Change(2), ChangeResult::Saved) << MessageTexts();
  EXPECT_EQ(shown.toStdString(), "SECOND");
  const fixture::Layout l = fixture::LayOut(all_.spec);
  plain.replace(static_cast<std::size_t>(l.dataStart + l.recordLength + 5 + all_.fields[AllTypes::NAME].FldOffset), 80,
                "AB" + std::string(78, ' '));
  // Compares the whole file, so a record stored in plain form, or scrambled from the wrong
  // position, would show up, as would a damaged header.
  EXPECT_EQ(ToHex(DataBytes()), ToHex(fixture::OwnDataFile(plain, all_.spec, key, true)));
}

// A dimensioned field's entry shows its elements joined; its element table
// changes one element, and OK stores that element's bytes and no others.
TEST_F(RecordForm, AnElementChangedInTheElementTableStoresOnlyItsBytes) {
  const fixture::DataFileSpec spec = fixture::ArrayFile();
  EditFieldList fields;
  const char* pictures[] = {"@N9", "@N6", "@S4", "@N-11.2", "@N11.2", "@N4", "@S3"};
  for (std::size_t i = 0; i < spec.fields.size(); ++i) fields.push_back(FieldOf(spec, i, pictures[i]));
  OpenScan(spec);
  const std::string before = DataBytes();
  const std::string record1 = RecordData(spec, 1);
  std::string expected = record1;
  // ARR:CODE starts at byte 10 with elements of four bytes. Element [2,2] of the 2 by 3 array has
  // index (2 - 1) * 3 + (2 - 1) = 4, so its bytes start at 26.
  expected.replace(10 + 4 * 4, 4, "XY  ");
  {
    ModalScript script;
    script.Then([&](QWidget* w) {
      QLineEdit* codes = Entry(w, 3);
      ASSERT_NE(codes, nullptr);
      EXPECT_EQ(codes->text(), "a11, a12, a13, a21, a22, a23");
      // The joined text is for reading only. Elements change through the table, which spares the
      // form from splitting typed text at commas.
      EXPECT_TRUE(codes->isReadOnly());
      EXPECT_EQ(Entry(w, 2)->text(), "10, -20, 30");
      auto* open = w->findChild<QAction*>("?EDITDATA03:ELEMENTS");
      ASSERT_NE(open, nullptr);
      open->trigger();  // the element table runs (the next step) and returns
      EXPECT_EQ(codes->text(), "a11, a12, a13, a21, XY, a23");
      Click(w, "?OK");
    });
    // Queued second because the table opens second, yet it runs while the first step is still
    // inside trigger().
    script.Then([&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), "Elements of ARR:CODE");
      auto* table = Find<QTableWidget>(w, "?ELEMENTS");
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(table->rowCount(), 6);
      EXPECT_EQ(table->item(4, 0)->text(), "[2,2]");
      EXPECT_EQ(table->item(4, 1)->text(), "a22");
      // The editor takes no more than the element's four characters.
      EXPECT_EQ(RetypeCell(table, 4, 1, "XYZAB"), "XYZA");
      EXPECT_EQ(table->item(4, 1)->text(), "XYZA");
      EXPECT_EQ(RetypeCell(table, 4, 1, "XY"), "XY");
      Click(w, "?OK");
    });
    ASSERT_EQ(Change(1, false, &fields), ChangeResult::Saved) << MessageTexts();
    EXPECT_EQ(script.unexpected(), 0);
  }
  EXPECT_EQ(ToHex(RecordData(spec, 1)), ToHex(expected));
  EXPECT_EQ(DataBytes().size(), before.size());

  // Cancel in the table keeps every element, and so does the form's OK.
  ModalScript cancel;
  // Runs on the file already holding "XY", with the first script gone. The table's Cancel must
  // throw away the typed 11, so the form finds no difference at OK.
  cancel.Then([&](QWidget* w) {
    w->findChild<QAction*>("?EDITDATA02:ELEMENTS")->trigger();
    EXPECT_EQ(Entry(w, 2)->text(), "10, -20, 30");
    Click(w, "?OK");
  });
  cancel.Then([&](QWidget* w) {
    EXPECT_EQ(RetypeCell(Find<QTableWidget>(w, "?ELEMENTS"), 0, 1, "11"), "11");
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1, false, &fields), ChangeResult::Unchanged);
  EXPECT_EQ(cancel.unexpected(), 0);
  EXPECT_EQ(ToHex(RecordData(spec, 1)), ToHex(expected));
}

// Every element takes what the user types under every class of picture
// (numbers pictured or plain, texts), and OK stores exactly its bytes; what
// the picture cannot read is refused and the table stays open.
TEST_F(RecordForm, ElementsTakeTypedValuesUnderEveryPicture) {
  const fixture::DataFileSpec spec = fixture::ArrayFile();
  struct Case {
    std::size_t field;    // in ArrayFile()
    const char* picture;  // the field's picture in the grid
    int element;          // the table's row
    const char* keys;
    QString shown;       // the cell after typing
    std::size_t offset;  // of the element's bytes in the data area
    std::string bytes;
  };
  // The offsets follow the layout of ArrayFile(): field 1 holds 2-byte elements from byte 4, so
  // its element 2 is at 8. Field 4 holds doubles from byte 42, so its element 1 is at 50. "1,234"
  // is read as 1234, 0x04D2, and stored as D2 04.
  const Case cases[] = {
      {1, "@N6", 0, "42", "42", 4, Hex("2A 00")},
      {1, "@N-6", 1, "-7", "-7", 6, Hex("F9 FF")},
      {1, "@N_6", 2, "1,234", "1,234", 8, Hex("D2 04")},
      {1, "", 2, "3x1", "31", 8, Hex("1F 00")},  // no picture: typing is checked key by key
      {2, "@S4", 0, "QRSTU", "QRST", 10, "QRST"},
      {3, "@N-11.2", 0, "-12.34", "-12.34", 34, Hex("80 00 12 34")},
      {4, "@N11.2", 1, "2.5", "2.5", 50, DoubleBytes(2.5)},
      {5, "@N4", 3, "7", "7", 61, Hex("07")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + c.keys);
    OpenScan(spec);
    EditFieldList fields;
    // Only the field under test gets the case's picture. The others are never typed into, and the
    // comparison below shows that they keep their bytes.
    for (std::size_t i = 0; i < spec.fields.size(); ++i) fields.push_back(FieldOf(spec, i, i == c.field ? c.picture : "@N9"));
    std::string expected = RecordData(spec, 1);
    expected.replace(c.offset, c.bytes.size(), c.bytes);
    ModalScript script;
    script.Then([&](QWidget* w) {
      // The action's name carries the entry number in two digits, so field 1 gives
      // "?EDITDATA02:ELEMENTS".
      w->findChild<QAction*>(QStringLiteral("?EDITDATA%1:ELEMENTS").arg(c.field + 1, 2, 10, QLatin1Char('0')))->trigger();
      Click(w, "?OK");
    });
    script.Then([&](QWidget* w) {
      auto* table = Find<QTableWidget>(w, "?ELEMENTS");
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(RetypeCell(table, c.element, 1, c.keys), c.shown);
      EXPECT_EQ(table->item(c.element, 1)->text(), c.shown);
      Click(w, "?OK");
    });
    ASSERT_EQ(Change(1, false, &fields), ChangeResult::Saved) << MessageTexts();
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(ToHex(RecordData(spec, 1)), ToHex(expected));
    scan_.reset();
  }

  // A pictured element that does not read as a number is refused at OK, with the table open.
  OpenScan(spec);
  EditFieldList fields;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) fields.push_back(FieldOf(spec, i, "@N6"));
  const std::string before = DataBytes();
  ModalScript script;
  script.Then([&](QWidget* w) {
    w->findChild<QAction*>("?EDITDATA02:ELEMENTS")->trigger();
    Click(w, "?CANCEL");
  });
  script.Then([&](QWidget* w) {
    auto* table = Find<QTableWidget>(w, "?ELEMENTS");
    // The cell takes the text as typed, because under a picture the value is read only at OK. The
    // commas do not group thousands, so reading it then fails.
    EXPECT_EQ(RetypeCell(table, 1, 1, "1,2,3"), "1,2,3");
    Click(w, "?OK");
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_TRUE(w->isVisible()) << "the table stays open";
    // The current cell stays on the element that was refused, where the user can correct it.
    EXPECT_EQ(table->currentRow(), 1);
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1, false, &fields), ChangeResult::Cancelled);
  EXPECT_EQ(DataBytes(), before);
}

TEST_F(RecordForm, RealUnderTextPictureShowsItsRawBytes) {
  OpenScan(all_.spec);
  ModalScript script;
  script.Then([&](QWidget* w) {
    // 1.5 as a double: 00 00 00 00 00 00 F8 3F; the slot shows them through CP437.
    EXPECT_EQ(Entry(w, AllTypes::RAW + 1)->text(),
              QString::fromStdString(BytesToUtf8(DoubleBytes(1.5), CodePage::CP437)));
    // The limit is the eight bytes of the double, one character for each byte in a single-byte
    // code page.
    EXPECT_EQ(Entry(w, AllTypes::RAW + 1)->maxLength(), 8);
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(2), ChangeResult::Cancelled);
}

TEST_F(RecordForm, ValuesTheFieldCannotHoldAreRefusedAndTheFormStaysOpen) {
  struct Case {
    int field;
    QString text;
    std::string says;
  };
  // The integer cases lie just past a limit, have a fraction or hold no digit. 1000 needs four
  // digits before the point where the decimal has three. An empty text is no number for a real.
  // The euro sign has no place in code page 437.
  const Case cases[] = {
      {AllTypes::BYTE, "256", "from 0 to 255"},
      {AllTypes::BYTE, "300", "from 0 to 255"},
      {AllTypes::BYTE, "-1", "from 0 to 255"},
      {AllTypes::BYTE, "1.5", "from 0 to 255"},
      {AllTypes::SHORT, "32768", "from -32768 to 32767"},
      {AllTypes::LONG, "2147483648", "from -2147483648 to 2147483647"},
      {AllTypes::LONG, "-", "from -2147483648 to 2147483647"},
      {AllTypes::DEC, "1000", "from -999.99 to 999.99"},
      {AllTypes::REAL, "", "takes a number"},
      {AllTypes::NAME, QString::fromUtf8("\u20AC uro"), "code page"},
  };
  OpenScan(all_.spec);
  const std::string before = DataBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The step expects exactly one message, so those of the previous case must be cleared.
    presenter_.Reset();
    ModalScript script;
    script.Then([&](QWidget* w) {
      QLineEdit* e = Entry(w, c.field + 1);
      Retype(e, c.text);
      Click(w, "?OK");
      ASSERT_EQ(presenter_.shown.size(), 1u);
      EXPECT_NE(presenter_.shown[0].text.find(all_.spec.fields[static_cast<std::size_t>(c.field)].name),
                std::string::npos)
          << presenter_.shown[0].text;
      EXPECT_NE(presenter_.shown[0].text.find(c.says), std::string::npos) << presenter_.shown[0].text;
      EXPECT_TRUE(w->isVisible()) << "the form stays open";
      // The cursor goes back to the entry that was refused.
      EXPECT_EQ(w->focusWidget(), e);
      Click(w, "?CANCEL");
    });
    EXPECT_EQ(Change(1), ChangeResult::Cancelled);
    EXPECT_EQ(script.leftOpen(), 0);
  }
  EXPECT_EQ(DataBytes(), before);
}

// Dates, times and decimals show through their pictures and take what those
// pictures show, typed in every form the form reads.
TEST_F(RecordForm, DatesTimesAndDecimalsRoundTripThroughTheirPictures) {
  using namespace fixture;
  DataFileSpec spec;
  spec.fields = {Long("PIC:DATE"), Long("PIC:TIME"), Real("PIC:PRICE"), Decimal("PIC:RATE", 3, 2)};
  spec.rows = {Row{static_cast<long>(DateSerial(3, 29, 2003)), static_cast<long>(TimeSerial(16, 17, 0, 0)), 0.1, "1.5"}};
  const char* pictures[] = {"@D1", "@T3", "@N-11.2", "@N7.2"};
  EditFieldList fields;
  for (std::size_t i = 0; i < 4; ++i) fields.push_back(FieldOf(spec, i, pictures[i]));
  // Uses this test's own field list, which it holds by reference, so the list must be complete
  // before the first call.
  auto change = [&] { return ChangeRecord(*scan_, fields, RowPosition{1, 0, 0}, false, CodePage::CP437); };
  auto bytesOf = [&](const std::string& data, std::size_t f) {
    return data.substr(static_cast<std::size_t>(fields[f].FldOffset), static_cast<std::size_t>(fields[f].FldLength));
  };

  // Shown through the pictures; OK without a change writes nothing.
  OpenScan(spec);
  {
    ModalScript script;
    script.Then([&](QWidget* w) {
      EXPECT_EQ(Entry(w, 1)->text(), "03/29/03");
      EXPECT_EQ(Entry(w, 2)->text(), "4:17PM");
      EXPECT_EQ(Entry(w, 3)->text(), "0.10");
      EXPECT_EQ(Entry(w, 4)->text(), "1.50");
      Click(w, "?OK");
    });
    EXPECT_EQ(change(), ChangeResult::Unchanged);
  }

  int year = 0, month = 0, day = 0;
  ASSERT_TRUE(DateParts(TodaySerial(), year, month, day));
  // Adding 100 and dropping the first digit keeps a leading zero: 2030 gives 40, then 140, then
  // "40", while 2095 gives 5, then 105, then "05".
  const std::string twoDigitsAhead = std::to_string((year + 10) % 100 + 100).substr(1);
  struct Case {
    std::size_t field;
    QString text;
    std::string bytes;
  };
  auto le32 = [](long v) {
    std::string b(4, '\0');
    // Takes the lowest byte first: 74105 is 0x12179 and becomes 79 21 01 00. The cast to unsigned
    // keeps the shift well defined for negative values.
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<unsigned long>(v) >> (8 * i)) & 0xFF);
    return b;
  };
  // The order matters, because the cases edit one file in turn and each must differ from the value
  // before it. 3/29/2003 is the starting date and counts as a change only because 12/31/99 was
  // stored first.
  const Case cases[] = {
      {0, "12/31/99", le32(DateSerial(12, 31, 1999))},
      {0, "3/29/2003", le32(DateSerial(3, 29, 2003))},
      {0, "2003-03-30", le32(DateSerial(3, 30, 2003))},
      {0, QString::fromStdString("01/02/" + twoDigitsAhead), le32(DateSerial(1, 2, year + 10))},  // this century
      {0, "74105", le32(74105)},  // a plain day number still
      {1, "4:18PM", le32(TimeSerial(16, 18, 0, 0))},
      {1, "09:05", le32(TimeSerial(9, 5, 0, 0))},
      {2, "1,234.50", DoubleBytes(1234.5)},
      {2, "0.25", DoubleBytes(0.25)},
      {3, "-9.99", Hex("80 09 99")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Read again for each case, since the earlier edits remain in the file.
    const std::string before = RecordData(spec, 1);
    ModalScript script;
    script.Then([&](QWidget* w) {
      Retype(Entry(w, static_cast<int>(c.field) + 1), c.text);
      Click(w, "?OK");
    });
    ASSERT_EQ(change(), ChangeResult::Saved) << MessageTexts();
    const std::string after = RecordData(spec, 1);
    EXPECT_EQ(ToHex(bytesOf(after, c.field)), ToHex(c.bytes));
    std::string expected = before;
    expected.replace(static_cast<std::size_t>(fields[c.field].FldOffset), c.bytes.size(), c.bytes);
    EXPECT_EQ(ToHex(after), ToHex(expected)) << "only the field's own bytes change";
  }

  // What a picture cannot read is refused; the form stays open and nothing is written.
  const std::string before = DataBytes();
  // The number here is the form's entry, counted from 1, unlike the field index in the cases
  // above. The rows hold a day that does not exist, a word, an hour past 23, a comma in the wrong
  // place and a value too large for the field.
  for (const auto& [field, text, says] : std::vector<std::tuple<int, QString, std::string>>{
           {1, "02/30/03", "takes a date"}, {1, "soon", "takes a date"}, {2, "25:00", "takes a time"},
           {3, "1,23", "takes a number"}, {4, "1000", "from -999.99 to 999.99"}}) {
    SCOPED_TRACE(text.toStdString());
    presenter_.Reset();
    ModalScript script;
    // The names are copied into new captures because a lambda cannot capture structured bindings
    // before C++20.
    script.Then([&, field = field, text = text, says = says](QWidget* w) {
      Retype(Entry(w, field), text);
      Click(w, "?OK");
      ASSERT_EQ(presenter_.shown.size(), 1u);
      EXPECT_NE(presenter_.shown[0].text.find(says), std::string::npos) << presenter_.shown[0].text;
      EXPECT_TRUE(w->isVisible()) << "the form stays open";
      Click(w, "?CANCEL");
    });
    EXPECT_EQ(change(), ChangeResult::Cancelled);
  }
  EXPECT_EQ(DataBytes(), before);
}

// Key files are not rewritten: OK on a change to a key's field asks first,
// naming the keys, with No as the default; No leaves the file as it was.
TEST_F(RecordForm, AChangeToAKeysFieldIsConfirmed) {
  using namespace fixture;
  DataFileSpec spec;
  spec.fields = {Long("KEY:ID"), String("KEY:NAME", 10), String("KEY:NOTE", 10)};
  // The key parts are field numbers counted from 1. KEY:ID is in both keys, KEY:NAME only in the
  // second and KEY:NOTE in none, which gives a question naming two keys, one naming a single key,
  // and no question.
  spec.keys = {{"KEY:BY_ID", {1}}, {"KEY:BY_NAME", {2, 1}}};
  spec.rows = {Row{1, "ALPHA", "first"}, Row{2, "BETA", "second"}};
  EditFieldList fields;
  for (std::size_t i = 0; i < 3; ++i) fields.push_back(FieldOf(spec, i));
  auto change = [&] { return ChangeRecord(*scan_, fields, RowPosition{2, 0, 0}, false, CodePage::CP437); };
  OpenScan(spec);
  const std::string before = DataBytes();

  struct Case {
    int entry;
    QString text;
    std::string keys;  // named in the question; empty: no question
  };
  const Case cases[] = {
      {1, "7", "keys KEY:BY_ID (TEST.K01) and KEY:BY_NAME (TEST.K02)"},
      {2, "GAMMA", "key KEY:BY_NAME (TEST.K02)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // No: the form stays open, and its Cancel leaves the file byte for byte.
    presenter_.Reset();
    presenter_.Answer(Button::No);
    // Set inside the step right after OK, because by the time the call returns the form is closed
    // and can no longer be asked.
    bool stayed = false;
    {
      ModalScript script;
      script.Then([&](QWidget* w) {
        Retype(Entry(w, c.entry), c.text);
        Click(w, "?OK");
        stayed = w->isVisible();
        Click(w, "?CANCEL");
      });
      EXPECT_EQ(change(), ChangeResult::Cancelled);
    }
    EXPECT_TRUE(stayed);
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title, "Key Field Changed");
    EXPECT_NE(presenter_.shown[0].text.find(c.keys), std::string::npos) << presenter_.shown[0].text;
    EXPECT_EQ(presenter_.shown[0].buttons, Buttons::YesNo);
    EXPECT_EQ(presenter_.shown[0].defaultButton, Button::No);
    // Checked after each No, so the next case starts from the same file.
    EXPECT_EQ(DataBytes(), before);
  }

  // A field of no key asks nothing; Yes saves a key field's change.
  presenter_.Reset();
  {
    ModalScript script;
    script.Then([&](QWidget* w) {
      // KEY:NOTE belongs to no key, so this save must go through without an answer having been
      // prepared.
      Retype(Entry(w, 3), "changed");
      Click(w, "?OK");
    });
    EXPECT_EQ(change(), ChangeResult::Saved);
  }
  EXPECT_TRUE(presenter_.shown.empty()) << MessageTexts();
  // Set only now, after the save that must not ask, so that a wrong question there could not be
  // answered with Yes.
  presenter_.Answer(Button::Yes);
  {
    ModalScript script;
    script.Then([&](QWidget* w) {
      Retype(Entry(w, 2), "GAMMA");
      Click(w, "?OK");
    });
    EXPECT_EQ(change(), ChangeResult::Saved);
  }
  EXPECT_EQ(presenter_.shown.size(), 1u);
  // The name follows the 4-byte KEY:ID and is filled up to ten characters.
  EXPECT_EQ(RecordData(spec, 2).substr(4, 10), "GAMMA     ");
}

TEST_F(RecordForm, NumericEntriesTakeOnlyWhatCanBecomeANumber) {
  // Without a picture: an entry under a picture is read at OK instead.
  EditFieldList plain = all_.fields;
  // Only the three numeric fields that are typed into lose their picture, which turns on the check
  // at each key.
  for (int f : {AllTypes::LONG, AllTypes::REAL, AllTypes::DEC}) plain[static_cast<std::size_t>(f)].Picture.clear();
  OpenScan(all_.spec);
  ModalScript script;
  script.Then([&](QWidget* w) {
    struct Typed {
      int field;
      const char* keys;
      QString text;
    } typed[] = {
        {AllTypes::LONG, "12ab3", "123"},
        {AllTypes::REAL, "-1.5e3x", "-1.5e3"},
        {AllTypes::DEC, "1..2", "1.2"},
        {AllTypes::NAME, "12ab3", "12ab3"},  // a string takes anything
    };
    for (const Typed& t : typed) {
      QLineEdit* e = Entry(w, t.field + 1);
      e->setFocus();
      e->selectAll();
      e->del();
      // Sends single keys, since the check works on keystrokes; setting the text from code would
      // pass it by.
      QTest::keyClicks(e, t.keys);
      EXPECT_EQ(e->text(), t.text) << t.keys;
    }
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1, false, &plain), ChangeResult::Cancelled);
}

TEST_F(RecordForm, GroupTakesNoSlotAndEachValueLandsInItsOwnField) {
  fixture::DataFileSpec spec;
  using namespace fixture;
  // The group spans the 6 bytes of its members, 2 for TST:PART and 4 for TST:TEXT. A slot for it
  // would show the same bytes twice and let two entries write over each other.
  FieldSpec group = Group("TST:GRP", 6);
  spec.fields = {Long("TST:ID"), group, Short("TST:PART"), String("TST:TEXT", 4), Byte("TST:FLAG")};
  spec.rows = {Row{1, Value(), 2, "ABCD", 3}};
  EditFieldList fields;
  // The group is passed to the form too, so leaving it out is the form's work. Five fields come in
  // and four slots are used.
  for (std::size_t i = 0; i < spec.fields.size(); ++i) fields.push_back(FieldOf(spec, i));
  OpenScan(spec);
  ModalScript script;
  script.Then([&](QWidget* w) {
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA01:PROMPT")->text(), "TST:ID");
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA02:PROMPT")->text(), "TST:PART");
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA03:PROMPT")->text(), "TST:TEXT");
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA04:PROMPT")->text(), "TST:FLAG");
    EXPECT_EQ(Entry(w, 2)->text(), "2");
    EXPECT_EQ(Entry(w, 4)->text(), "3");
    // The form has 20 slots, so those after the fourth must be hidden, prompts included.
    for (int n = 5; n <= 20; ++n) {
      EXPECT_FALSE(Entry(w, n)->isVisible()) << n;
      EXPECT_FALSE(Find<QLabel>(w, QStringLiteral("?EDITDATA%1:PROMPT").arg(n, 2, 10, QLatin1Char('0')).toLatin1().constData())
                       ->isVisible());
    }
    Retype(Entry(w, 1), "-1");
    Retype(Entry(w, 2), "-5");
    Retype(Entry(w, 3), "WXYZ");
    Retype(Entry(w, 4), "9");
    Click(w, "?OK");
  });
  ASSERT_EQ(ChangeRecord(*scan_, fields, RowPosition{1, 0, 0}, false, CodePage::CP437), ChangeResult::Saved)
      << MessageTexts();
  // ID at 0, then the group's members PART at 4 and TEXT at 6, then FLAG at 10.
  EXPECT_EQ(ToHex(RecordData(spec, 1)), "FF FF FF FF FB FF 57 58 59 5A 09");
}

TEST_F(RecordForm, TwentyFiveFieldsGiveTwentySlots) {
  fixture::DataFileSpec spec;
  fixture::Row row;
  for (int i = 1; i <= 25; ++i) {
    // Gives names of equal length: 100 + 7 is "107", cut to "07".
    spec.fields.push_back(fixture::Long("TST:F" + std::to_string(100 + i).substr(1)));
    row.values.push_back(Value(i));
  }
  spec.rows = {row};
  EditFieldList fields;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) fields.push_back(FieldOf(spec, i));
  OpenScan(spec);
  const std::string before = RecordData(spec, 1);
  ModalScript script;
  script.Then([&](QWidget* w) {
    // Counts the entries that exist, not only the visible ones, so the five fields beyond the
    // limit get no entry at all.
    EXPECT_EQ(w->findChildren<QLineEdit*>().size(), 20);
    for (int n = 1; n <= 20; ++n) {
      EXPECT_TRUE(Entry(w, n)->isVisible()) << n;
      EXPECT_EQ(Entry(w, n)->text(), QString::number(n));
    }
    EXPECT_EQ(Find<QLabel>(w, "?EDITDATA20:PROMPT")->text(), "TST:F20");
    Retype(Entry(w, 20), "99");
    Click(w, "?OK");
  });
  ASSERT_EQ(ChangeRecord(*scan_, fields, RowPosition{1, 0, 0}, false, CodePage::CP437), ChangeResult::Saved);
  std::string expected = before;
  // Entry 20 is the field with index 19, at byte 76 with four bytes for each long. 99 is 0x63. The
  // five fields after it keep their values.
  expected.replace(19 * 4, 4, Hex("63 00 00 00"));
  EXPECT_EQ(ToHex(RecordData(spec, 1)), ToHex(expected));
}

TEST_F(RecordForm, CancelEscAndTheCloseBoxStoreNothing) {
  OpenScan(all_.spec);
  const std::string before = DataBytes();
  for (const char* way : {"Cancel", "Esc", "close box"}) {
    SCOPED_TRACE(way);
    ModalScript script;
    script.Then([&](QWidget* w) {
      Retype(Entry(w, 1), "1");
      Retype(Entry(w, 5), "CHANGED");
      // Compared as std::string because == on two char pointers would compare addresses, not text.
      if (way == std::string("close box")) w->close();
      else if (way == std::string("Esc")) QTest::keyClick(Entry(w, 5), Qt::Key_Escape);
      else Click(w, "?CANCEL");
    });
    EXPECT_EQ(Change(1), ChangeResult::Cancelled);
    EXPECT_EQ(script.leftOpen(), 0);
    // A window asking whether to drop the changes would have no step and would be counted here.
    EXPECT_EQ(script.unexpected(), 0) << "no question is asked";
  }
  EXPECT_EQ(DataBytes(), before);
  EXPECT_TRUE(presenter_.shown.empty());
}

TEST_F(RecordForm, TitleNamesTheFileAndReadOnlyDisablesOk) {
  OpenScan(all_.spec);
  const std::string before = DataBytes();
  ModalScript script;
  script.Then([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Data TEST.DAT    ");
    // Accepts the form either as the modal window itself or as a child of it.
    auto* form = qobject_cast<FilScan*>(w) ? qobject_cast<FilScan*>(w) : w->findChild<FilScan*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->helpTopic(), "~Changing_the_Data_Contents");
    EXPECT_EQ(form->placementSections(), std::vector<std::string>{"FilScan"});
    EXPECT_TRUE(Find<QPushButton>(w, "?OK")->isEnabled());
    EXPECT_EQ(Find<QPushButton>(w, "?OK")->toolTip(), "Save the changes");
    EXPECT_EQ(Find<QPushButton>(w, "?CANCEL")->toolTip(), "Cancel the Changes");
    Click(w, "?CANCEL");
  });
  // Answers the second Change call below, the one made with readOnly set.
  script.Then([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Data TEST.DAT     Read Only!");
    EXPECT_FALSE(Find<QPushButton>(w, "?OK")->isEnabled());
    QLineEdit* e = Entry(w, 1);
    Retype(e, "1");  // the values can be changed on screen ...
    QTest::keyClick(e, Qt::Key_Return);  // ... but not saved
    // Clicking a disabled button does nothing in Qt, so the window must still be open afterwards,
    // just as after the Enter key above.
    Click(w, "?OK");
    EXPECT_TRUE(w->isVisible());
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  EXPECT_EQ(Change(1, true), ChangeResult::Cancelled);
  EXPECT_EQ(script.leftOpen(), 0);
  EXPECT_EQ(script.titles.size(), 2u);
  EXPECT_EQ(DataBytes(), before);
}

TEST_F(RecordForm, TheTitleSaysWhenTheRecordIsDeleted) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID")};
  // Both records come from one file, so the difference in the title can come only from the deleted
  // mark.
  spec.rows = {fixture::Row{1}, fixture::Row{2}.Deleted()};
  const EditFieldList fields = {FieldOf(spec, 0)};
  OpenScan(spec);
  ModalScript script;
  script.Then([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Data TEST.DAT    ");
    Click(w, "?CANCEL");
  });
  script.Then([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Data TEST.DAT     (deleted record)");
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(ChangeRecord(*scan_, fields, RowPosition{1, 0, 0}, false, CodePage::CP437), ChangeResult::Cancelled);
  EXPECT_EQ(ChangeRecord(*scan_, fields, RowPosition{2, 0, 0}, false, CodePage::CP437), ChangeResult::Cancelled);
  EXPECT_EQ(script.stepsRun(), 2);
}

TEST_F(RecordForm, EnterPressesOk) {
  OpenScan(all_.spec);
  ModalScript script;
  script.Then([&](QWidget* w) {
    QLineEdit* e = Entry(w, 1);
    Retype(e, "77");
    // The key goes to the entry, not to the button, so this passes only if Enter in a field
    // reaches OK.
    QTest::keyClick(e, Qt::Key_Return);
  });
  ASSERT_EQ(Change(1), ChangeResult::Saved);
  EXPECT_EQ(script.leftOpen(), 0);
  // 77 is 0x4D. The bytes show that the text typed just before Enter was stored and not left
  // behind in the entry.
  EXPECT_EQ(ToHex(RecordData(all_.spec, 1).substr(0, 4)), "4D 00 00 00");
}

TEST_F(RecordForm, DBaseRecordsEditAfterTheirFlagAndDeletedOnesNotAtAll) {
  fixture::DataFileSpec spec;
  // These records have a single flag byte in front of the data instead of a 5-byte head.
  // RecordData allows for this through spec.dbase.
  spec.dbase = true;
  spec.fields = {fixture::String("NAME", 6), fixture::Long("NUM")};
  spec.rows = {fixture::Row{"ACTIVE", 1}, fixture::Row{"GONE", 2}.Deleted()};
  EditFieldList fields{FieldOf(spec, 0), FieldOf(spec, 1)};
  OpenScan(spec);
  const std::string before = DataBytes();
  ModalScript script;
  script.Then([&](QWidget* w) {  // the deleted record
    EXPECT_EQ(Entry(w, 1)->text(), "GONE");
    EXPECT_FALSE(Entry(w, 1)->isEnabled());
    EXPECT_FALSE(Entry(w, 2)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(w, "?MEMO")->isVisible());
    // OK closes the form of the deleted record too. With its entries disabled nothing can differ,
    // so the result is Unchanged, not Cancelled.
    Click(w, "?OK");
  });
  script.Then([&](QWidget* w) {  // the active one
    EXPECT_TRUE(Entry(w, 1)->isEnabled());
    Retype(Entry(w, 1), "NEW");
    Click(w, "?OK");
  });
  // The deleted record goes first, in the order the steps were queued. Swapping the two calls
  // would hand each form to the wrong step.
  EXPECT_EQ(ChangeRecord(*scan_, fields, RowPosition{2, 0, 0}, false, CodePage::CP437), ChangeResult::Unchanged);
  EXPECT_EQ(DataBytes(), before);
  ASSERT_EQ(ChangeRecord(*scan_, fields, RowPosition{1, 0, 0}, false, CodePage::CP437), ChangeResult::Saved);
  EXPECT_EQ(ToHex(RecordData(spec, 1)), ToHex("NEW   " + Hex("01 00 00 00")));
  const fixture::Layout l = fixture::LayOut(spec);
  EXPECT_EQ(DataBytes()[static_cast<std::size_t>(l.dataStart)], ' ') << "the flag byte stays";
}

TEST_F(RecordForm, RefusedWritesAreReportedAndLeaveTheFile) {
  struct Case {
    const char* name;
    Access access;
    bool failNextWrite;
    std::string says;
  } cases[] = {
      {"file opened read only", Access::ReadOnlyDenyNone, false, "Access Denied (5)"},
      {"disk full", Access::ReadWriteDenyWrite, true, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter_.Reset();
    OpenScan(all_.spec, c.access);
    const std::string before = DataBytes();
    // Set after OpenScan has written and opened the file, so the failure is left for the write
    // that OK makes.
    if (c.failNextWrite) scan_->data().FailNextWrites(1);
    ModalScript script;
    script.Then([&](QWidget* w) {
      Retype(Entry(w, 1), "1");
      Click(w, "?OK");
    });
    EXPECT_EQ(Change(1), ChangeResult::WriteFailed);
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title, "Record Write Error");
    EXPECT_NE(presenter_.shown[0].text.find("Record 1 was not saved in TEST.DAT"), std::string::npos)
        << presenter_.shown[0].text;
    EXPECT_NE(presenter_.shown[0].text.find(c.says), std::string::npos) << presenter_.shown[0].text;
    // A refused write must not leave part of the record behind, so the whole file is compared.
    EXPECT_EQ(DataBytes(), before);
    scan_.reset();
  }
}

// The form runs its own event loop, in which the scan's record buffer may be
// loaded with another record (a page fill); the write still goes back over
// the record edited, with that record's own head.
TEST_F(RecordForm, WritesTheEditedRecordWhateverTheBufferHoldsMeanwhile) {
  // Gives record 2 a head that differs from record 1's, so that a head taken from the wrong record
  // can be noticed.
  all_.spec.rows[1].chain = 0x01020304;
  OpenScan(all_.spec);
  const std::string record1 = RecordData(all_.spec, 1);
  ModalScript script;
  script.Then([&](QWidget* w) {
    Retype(Entry(w, 1), "5");
    // Replaces the shared buffer's content while the form for record 2 is open. A form that wrote
    // from that buffer would put record 1's data or head into record 2.
    ASSERT_EQ(scan_->LoadRecord(1), kRecordLoaded);
    Click(w, "?OK");
  });
  ASSERT_EQ(Change(2), ChangeResult::Saved);
  EXPECT_EQ(RecordData(all_.spec, 1), record1);
  EXPECT_EQ(ToHex(RecordData(all_.spec, 2).substr(0, 4)), "05 00 00 00");
  const fixture::Layout l = fixture::LayOut(all_.spec);
  // The head is the status byte 01 followed by the chain, lowest byte first: 0x01020304 is stored
  // as 04 03 02 01.
  EXPECT_EQ(ToHex(DataBytes().substr(static_cast<std::size_t>(l.dataStart + l.recordLength), 5)), "01 04 03 02 01");
}

TEST_F(RecordForm, RecordsTheFileDoesNotHoldShowNoForm) {
  fixture::DataFileSpec spec = all_.spec;
  spec.numRecs = 3;  // the header counts a record that the file does not hold
  OpenScan(spec);
  const std::string before = DataBytes();
  ModalScript script;
  // Record 3 is within the header's count but the file ends before it. Record 0 lies below the
  // first number, and record 4 above the count.
  EXPECT_EQ(Change(3), ChangeResult::NoRecord);
  EXPECT_EQ(Change(0), ChangeResult::NoRecord);
  EXPECT_EQ(Change(4), ChangeResult::NoRecord);
  // Gives the script's 5 ms timer a chance to notice a window that might have been left open.
  Pump(20);
  EXPECT_TRUE(script.titles.empty());
  EXPECT_EQ(DataBytes(), before);
}

// The form edits the record's data area at its real length: a field that the
// dictionary places past the record's end cannot be written.
TEST_F(RecordForm, FieldPastTheRecordsEndIsRefused) {
  OpenScan(all_.spec);
  const std::string before = DataBytes();
  EditFieldList fields = all_.fields;
  EditField outside = fields[AllTypes::LONG];
  outside.FldName = "TST:LATE";
  // With fields at 0 to dataLength - 1, this is the first offset outside. The copy keeps
  // TST:LONG's type and length, so only the place is wrong.
  outside.FldOffset = fixture::LayOut(all_.spec).dataLength;  // just past the data area
  // Put in front, the field takes entry 1, which is the one the step types into.
  fields.insert(fields.begin(), outside);
  ModalScript script;
  script.Then([&](QWidget* w) {
    Retype(Entry(w, 1), "5");
    Click(w, "?OK");
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_NE(presenter_.shown[0].text.find("TST:LATE"), std::string::npos);
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(2, false, &fields), ChangeResult::Cancelled);
  EXPECT_EQ(DataBytes(), before);
}

TEST_F(RecordForm, ButtonsKeepTheirDistanceToTheRightEdgeAndThePlacementIsSaved) {
  OpenScan(all_.spec);
  ModalScript script;
  script.Then([&](QWidget* w) {
    // Lets the window settle first; positions read too early could change without any resize.
    Pump(5);
    QPushButton* ok = Find<QPushButton>(w, "?OK");
    QPushButton* cancel = Find<QPushButton>(w, "?CANCEL");
    const QRect okAt = ok->geometry(), cancelAt = cancel->geometry(), entryAt = Entry(w, 1)->geometry();
    w->resize(w->width() + 120, w->height() + 30);
    Pump(5);
    // The buttons move by the full 120 added to the width and not by the 30 added to the height,
    // so they hold to the right edge and the top. The entry below does not move at all.
    EXPECT_EQ(ok->geometry(), okAt.translated(120, 0));
    EXPECT_EQ(cancel->geometry(), cancelAt.translated(120, 0));
    EXPECT_EQ(Entry(w, 1)->geometry(), entryAt);
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  // Read only after the form has closed. The fixture points the settings at a temporary directory,
  // so the user's own placement is not touched.
  EXPECT_FALSE(AppProfile().Get("FilScan", "Width", "").empty());
}

}  // namespace
}  // namespace vsk::edittest
