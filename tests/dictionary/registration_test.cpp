#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"

namespace vsk {
namespace {

using RegistrationTest = DictionaryTest;

TEST_F(RegistrationTest, NewFilesTakeTheNextNumberUpTo99999) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> existing;
    std::int32_t expect;
  };
  const std::vector<Case> cases = {
      {"empty table", {}, 1},
      {"numbered up to 7", {1, 2, 3, 4, 5, 6, 7}, 8},
      {"a gap is not filled", {1, 5}, 6},
      {"above 99999 passed over", {3, 100000, 250000}, 4},
      {"99998 is the highest", {2, 150000, 99998}, 99999},
      {"99999 itself is passed over", {3, 99999}, 4},
      {"99999 and numbers above it passed over", {3, 99999, 100000}, 4},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    for (std::size_t i = 0; i < c.existing.size(); ++i) AddFile(c.existing[i], "F" + std::to_string(i));
    EXPECT_EQ(dict->RegisterFile("ORDERS.DAT", "ORD"), c.expect) << c.what;
    const DAT& d = dict->Qrxfil40.rec;
    EXPECT_EQ(d.DATNUMB, c.expect) << c.what;
    EXPECT_EQ(d.DATNAME, "ORDERS  ");
    EXPECT_EQ(d.DATPREF, "ORD");
    EXPECT_EQ(d.DATDESC, std::string(30, ' '));
    EXPECT_EQ(d.RECLENG, 0);
    EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40 WHERE DATNUMB = " + std::to_string(c.expect)), 1) << c.what;
  }
}

TEST_F(RegistrationTest, AFileRegisteredAgainKeepsItsEntry) {
  ASSERT_EQ(dict->RegisterFile("ORDERS.DAT", "ORD"), 1);
  dict->Qrxfil40.rec.DATDESC = Pad("Orders of the year", 30);
  ASSERT_EQ(dict->PutQrxfil40(), 0);
  ASSERT_EQ(dict->RegisterFile("CUSTOMER.DAT", "CUS"), 2);

  // Found by name and prefix, compared without case; left as it was.
  EXPECT_EQ(dict->RegisterFile("ORDERS.DAT", "ORD"), 1);
  EXPECT_EQ(dict->RegisterFile("orders.dat", "ord"), 1);
  EXPECT_EQ(dict->Qrxfil40.rec.DATDESC, Pad("Orders of the year", 30));
  EXPECT_EQ(dict->Qrxfil40.rec.DATNAME, "ORDERS  ");
  // Another prefix is another entry.
  EXPECT_EQ(dict->RegisterFile("ORDERS.DAT", "OLD"), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40"), 3);

  // The name is what stands before the first "." (8 characters at most).
  EXPECT_EQ(dict->RegisterFile("A.B.DAT", ""), 4);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNAME, "A       ");
  EXPECT_EQ(dict->Qrxfil40.rec.DATPREF, "   ");
  EXPECT_EQ(dict->RegisterFile("NODOTNAMELONG", "X"), 5);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNAME, "NODOTNAM");
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(RegistrationTest, FailedFileRegistrationLeavesOtherFilesAlone) {
  ASSERT_EQ(dict->RegisterFile("ORDERS.DAT", "ORD"), 1);
  dict->RegisterField(1, 1, "ORD:NUMBER", 1, 4);
  dict->Qrxfld40.rec.FLDDESC = Pad("Order number", 30);
  ASSERT_EQ(dict->PutQrxfld40(), 0);

  // Neither found nor added (here: the file table is not open). Counting the
  // failed reads as "none there" would give number 1, and the new file's
  // fields would overwrite the definitions of ORDERS.
  dict->Release(dict->Qrxfil40);
  ASSERT_FALSE(dict->Qrxfil40.IsOpen());
  EXPECT_EQ(dict->RegisterFile("NEW.DAT", "NEW"), 0);
  dict->RegisterField(0, 1, "NEW:OTHER", 3, 10);
  EXPECT_EQ(presenter->Numbers(), std::vector<int>{14});
  presenter->Reset();

  ASSERT_EQ(dict->GetField(1, 1), kNoError);
  EXPECT_EQ(dict->Qrxfld40.rec.FLDNAME, Pad("ORD:NUMBER", 16));
  EXPECT_EQ(dict->Qrxfld40.rec.FLDDESC, Pad("Order number", 30));
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40"), 1);

  // Another copy holding the storage longer than the busy timeout: shown, nothing is written.
  ASSERT_TRUE(dict->Use(dict->Qrxfil40));
  OtherStation other(dir);
  other.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(dict->RegisterFile("NEW.DAT", "NEW"), 0);
  other.Exec("ROLLBACK");
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40"), 1);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{14});
  EXPECT_EQ(presenter->shown[0].text, "An error was experienced during the update of record.  Error: Access Denied (5).");
}

TEST_F(RegistrationTest, FieldsAreAddedKeptOrRefilled) {
  const std::int32_t d = dict->RegisterFile("ORDERS.DAT", "ORD");
  ASSERT_EQ(d, 1);

  // Added: filled from the descriptor.
  dict->RegisterField(d, 1, "ORD:NAME", 3, 25);
  dict->RegisterField(d, 2, "ORD:AMOUNT", 8, 6);
  ASSERT_EQ(dict->GetField(d, 1), kNoError);
  FIE f = dict->Qrxfld40.rec;
  EXPECT_EQ(f.DATNUMB, d);
  EXPECT_EQ(f.FLDNUMB, 1);
  EXPECT_EQ(f.SEQNUMB, 1);
  EXPECT_EQ(f.FLDNAME, Pad("ORD:NAME", 16));
  EXPECT_EQ(f.FLDTYPE, "C");
  EXPECT_EQ(f.PICTURE, Pad("@S25", 12));
  EXPECT_EQ(f.FLDLENG, 25);
  EXPECT_EQ(f.FLDFLG8, "1");
  EXPECT_EQ(f.FLDDESC, std::string(30, ' '));
  EXPECT_EQ(f.FLDFLG1, " ");
  EXPECT_EQ(f.FLDCHOI, std::string(76, ' '));

  // The user edits field 1; the same name keeps every edit.
  dict->Qrxfld40.rec.FLDDESC = Pad("Customer name", 30);
  dict->Qrxfld40.rec.PICTURE = Pad("@S10", 12);
  dict->Qrxfld40.rec.SEQNUMB = 5;
  dict->Qrxfld40.rec.FLDFLG8 = "0";
  dict->Qrxfld40.rec.FLDFLG2 = "X";
  dict->Qrxfld40.rec.FLDCHOI = Pad("80", 76);
  ASSERT_EQ(dict->PutQrxfld40(), 0);
  const FIE edited = dict->Qrxfld40.rec;
  dict->RegisterField(d, 1, "ORD:NAME", 3, 25);
  ASSERT_EQ(dict->GetField(d, 1), kNoError);
  EXPECT_EQ(dict->Qrxfld40.rec, edited);

  // Another name in the file: refilled, the description, flags 1 to 7 and
  // width kept; order, picture, length and shown flag reset.
  dict->RegisterField(d, 1, "ORD:TOTAL", 1, 4);
  ASSERT_EQ(dict->GetField(d, 1), kNoError);
  f = dict->Qrxfld40.rec;
  EXPECT_EQ(f.FLDNAME, Pad("ORD:TOTAL", 16));
  EXPECT_EQ(f.SEQNUMB, 1);
  EXPECT_EQ(f.FLDTYPE, "L");
  EXPECT_EQ(f.PICTURE, Pad("@N9", 12));
  EXPECT_EQ(f.FLDLENG, 4);
  EXPECT_EQ(f.FLDFLG8, "1");
  EXPECT_EQ(f.FLDDESC, Pad("Customer name", 30));
  EXPECT_EQ(f.FLDFLG2, "X");
  EXPECT_EQ(f.FLDCHOI, Pad("80", 76));

  // The name compares on all 16 characters, case included.
  dict->RegisterField(d, 1, "ord:total", 1, 4);
  ASSERT_EQ(dict->GetField(d, 1), kNoError);
  EXPECT_EQ(dict->Qrxfld40.rec.FLDNAME, Pad("ord:total", 16));

  // A type code without a letter: blank in a new definition, kept in a refilled one.
  dict->RegisterField(d, 3, "ORD:ODD", 0, 2);
  ASSERT_EQ(dict->GetField(d, 3), kNoError);
  EXPECT_EQ(dict->Qrxfld40.rec.FLDTYPE, " ");
  EXPECT_EQ(dict->Qrxfld40.rec.PICTURE, std::string(12, ' '));
  dict->RegisterField(d, 2, "ORD:RENAMED", 200, 6);
  ASSERT_EQ(dict->GetField(d, 2), kNoError);
  EXPECT_EQ(dict->Qrxfld40.rec.FLDTYPE, "D");
  EXPECT_EQ(dict->Qrxfld40.rec.PICTURE, Pad("@N-11.2", 12));
  EXPECT_EQ(dict->Qrxfld40.rec.FLDNAME, Pad("ORD:RENAMED", 16));

  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40"), 3);
  EXPECT_TRUE(presenter->shown.empty());
}

// A definition whose length or type no longer matches the file's descriptor
// (another file under the same entry, or the file restructured) is brought in
// line with the file; what the user set stays.
TEST_F(RegistrationTest, ALengthOrTypeThatNoLongerMatchesTheFileIsRefreshed) {
  const std::int32_t d = dict->RegisterFile("ORDERS.DAT", "ORD");
  dict->RegisterField(d, 1, "ORD:NAME", 3, 25);
  ASSERT_EQ(dict->GetField(d, 1), kNoError);
  dict->Qrxfld40.rec.FLDDESC = Pad("Customer name", 30);
  dict->Qrxfld40.rec.PICTURE = Pad("@S12", 12);
  dict->Qrxfld40.rec.SEQNUMB = 7;
  dict->Qrxfld40.rec.FLDFLG8 = "0";
  dict->Qrxfld40.rec.FLDCHOI = Pad("80", 76);
  ASSERT_EQ(dict->PutQrxfld40(), 0);
  FIE expected = dict->Qrxfld40.rec;

  struct Case {
    const char* what;
    int type;
    std::int16_t length;
    const char* letter;
    const char* picture;  // the user's picture, or the type's default when the type changed
  };
  const Case cases[] = {
      {"a shorter string", 3, 10, "C", "@S12"},
      {"a string with a picture, same letter", 4, 10, "C", "@S12"},
      {"the same again: nothing to refresh", 4, 10, "C", "@S12"},
      {"now a LONG", 1, 4, "L", "@N9"},
      {"a type code without a letter keeps letter and picture", 0, 6, "L", "@N9"},
  };
  for (const Case& c : cases) {
    dict->RegisterField(d, 1, "ORD:NAME", c.type, c.length);
    ASSERT_EQ(dict->GetField(d, 1), kNoError) << c.what;
    expected.FLDLENG = c.length;
    expected.FLDTYPE = c.letter;
    expected.PICTURE = Pad(c.picture, 12);
    EXPECT_EQ(dict->Qrxfld40.rec, expected) << c.what;
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40"), 1);
}

TEST(FieldTypes, LettersAndDefaultPictures) {
  struct Case {
    int code;
    char letter;
    const char* picture;
  };
  const std::vector<Case> cases = {
      {1, 'L', "@N9"},  {2, 'R', "@N11.2"}, {3, 'C', "@S25"}, {4, 'C', "@S25"},    {5, 'B', "@N4"},
      {6, 'S', "@N6"},  {7, 'G', "@N3"},    {8, 'D', "@N-11.2"}, {9, 'C', "@S25"}, {10, 'N', "@N11.2"},
      {11, 'L', "@S25"}, {12, 'D', "@D1"},  {13, 'M', "@N6"},
  };
  for (const Case& c : cases) {
    auto d = DefaultFieldType(c.code, 25);
    ASSERT_TRUE(d.has_value()) << c.code;
    EXPECT_EQ(d->letter, c.letter) << c.code;
    EXPECT_EQ(d->picture, c.picture) << c.code;
  }
  for (int code : {0, 14, 100, 255}) EXPECT_FALSE(DefaultFieldType(code, 25).has_value()) << code;
  EXPECT_EQ(DefaultFieldType(3, 1000)->picture, "@S1000");
}

}  // namespace
}  // namespace vsk

namespace vsk {
namespace {

// A file's entry is known by its whole name: names that share their first 8
// characters keep entries, field definitions and numbers of their own.
TEST_F(RegistrationTest, NamesSharingTheirFirst8CharactersKeepSeparateEntries) {
  const std::int32_t a = dict->RegisterFile("customers2024.DAT", "CUS");
  const std::int32_t b = dict->RegisterFile("customers2025.DAT", "CUS");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  dict->RegisterField(a, 1, "CUS:NAME", 3, 20);
  dict->RegisterField(b, 1, "CUS:NAME", 3, 20);
  ASSERT_EQ(dict->GetField(a, 1), kNoError);
  dict->Qrxfld40.rec.PICTURE = Pad("@S10", 12);
  ASSERT_EQ(dict->PutQrxfld40(), 0);
  ASSERT_EQ(dict->GetField(b, 1), kNoError);
  EXPECT_EQ(Clip(dict->Qrxfld40.rec.PICTURE), "@S20");  // the other file's picture does not carry over

  // Scanned again, each finds its own entry; both show the same 8 characters.
  EXPECT_EQ(dict->RegisterFile("customers2025.DAT", "CUS"), b);
  EXPECT_EQ(dict->RegisterFile("customers2024.dat", "CUS"), a);
  EXPECT_EQ(Clip(dict->Qrxfil40.rec.DATNAME), "customer");
  EXPECT_EQ(Clip(dict->Qrxfil40.rec.DATFULL), "customers2024");
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40"), 2);
  // A name of any length.
  const std::string longName(200, 'n');
  const std::int32_t c = dict->RegisterFile(longName + ".DAT", "");
  EXPECT_EQ(dict->RegisterFile(longName + ".DAT", ""), c);
  EXPECT_EQ(Clip(dict->Qrxfil40.rec.DATFULL), longName);
}

// The code page chosen for a file is kept in its entry and found again by the
// file's whole name, in any case and under any prefix.
TEST_F(RegistrationTest, TheCodePageChosenForAFileIsKeptInItsEntry) {
  const std::int32_t a = dict->RegisterFile("customers2024.DAT", "CUS");
  const std::int32_t b = dict->RegisterFile("customers2025.DAT", "CUS");
  EXPECT_EQ(dict->LastCodePage("customers2024.DAT"), "");
  EXPECT_EQ(dict->StoreCodePage(a, "CP1252"), kNoError);
  EXPECT_EQ(dict->LastCodePage("CUSTOMERS2024.dat"), "CP1252");
  EXPECT_EQ(dict->LastCodePage("customers2025.DAT"), "");  // the other file's entry
  EXPECT_EQ(dict->LastCodePage("customers.DAT"), "");
  EXPECT_EQ(dict->StoreCodePage(b, "MAZOVIA"), kNoError);
  EXPECT_EQ(dict->StoreCodePage(a, "CP437"), kNoError);
  EXPECT_EQ(dict->LastCodePage("customers2024.DAT"), "CP437");
  EXPECT_EQ(dict->LastCodePage("customers2025"), "MAZOVIA");
  // The same name under another prefix: the entry that holds one answers.
  dict->RegisterFile("customers2025.DAT", "ZZZ");
  EXPECT_EQ(dict->LastCodePage("customers2025.DAT"), "MAZOVIA");
  EXPECT_EQ(dict->StoreCodePage(99999, "CP850"), kRecordNotFound);
}

// A dictionary written before whole names were kept: the first use brings it
// up to date (with a backup), its entries are found by their names as before,
// and long names that share their first 8 characters can be added.
TEST(DictionaryMigration, AnOlderDictionaryIsBroughtUpToDateOnFirstUse) {
  char tmpl[] = "/tmp/vsk_dictmig_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  OtherStation(dir).Exec(testing::kOlderDictionarySql);
  {
    testing::RecordingPresenter p;
    Dictionary d(dir);
    ASSERT_TRUE(d.Use(d.Qrxfil40));
    ASSERT_TRUE(d.Use(d.Qrxfld40));
    EXPECT_TRUE(p.shown.empty());
    EXPECT_TRUE(std::filesystem::exists(StoragePath(dir) + ".bak"));
    EXPECT_EQ(d.RegisterFile("orders.dat", "ORD"), 1);
    EXPECT_EQ(Clip(d.Qrxfil40.rec.DATDESC), "Orders");
    EXPECT_EQ(d.RegisterFile("customer.DAT", "CUS"), 2);
    EXPECT_EQ(d.RegisterFile("customers2024.DAT", "CUS"), 3);
    EXPECT_EQ(d.RegisterFile("customers2025.DAT", "CUS"), 4);
    // The older entries hold no code page yet; a choice is kept from then on.
    EXPECT_EQ(d.LastCodePage("ORDERS.DAT"), "");
    EXPECT_EQ(d.StoreCodePage(1, "CP866"), kNoError);
    EXPECT_EQ(d.LastCodePage("orders.dat"), "CP866");
    d.Release(d.Qrxfld40);
    d.Release(d.Qrxfil40);
  }
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM Qrxfil40"), 4);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace vsk
