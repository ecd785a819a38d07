/*
 * Exercises the dictionary's operations on stored tables: cascading and single deletes,
 * write-back, key comparison, field order, table names, use counts and a failing open. The tests
 * of deletes and write-back read a record into a table's buffer, call the operation on that
 * buffer, then check the return value, the recorded messages and the stored rows. OtherStation
 * both counts rows and plays the other program that locks, drops or deletes. Such interference has
 * to come after the read and before the operation, because the point is a buffer that no longer
 * agrees with the storage.
 */
#include <string>
#include <vector>

#include "fixture.h"

namespace vsk {
namespace {

using testing::RecordingPresenter;

class OperationsTest : public DictionaryTest {
 protected:
  // ORDERS (1) with three fields and two keys, CUSTOMER (2) with two fields and one key.
  void TwoFiles() {
    // The numbers are asserted because the definitions below, and the tests, refer to the two
    // files as 1 and 2.
    ASSERT_EQ(dict->RegisterFile("ORDERS.DAT", "ORD"), 1);
    ASSERT_EQ(dict->RegisterFile("CUSTOMER.DAT", "CUS"), 2);
    dict->RegisterField(1, 1, "ORD:NUMBER", 1, 4);
    dict->RegisterField(1, 2, "ORD:CUSTOMER", 1, 4);
    dict->RegisterField(1, 3, "ORD:DATE", 12, 4);
    dict->RegisterField(2, 1, "CUS:NUMBER", 1, 4);
    dict->RegisterField(2, 2, "CUS:NAME", 3, 30);
    AddKey(1, "1", "ORD:BYNUM");
    AddKey(1, "2", "ORD:BYCUST");
    AddKey(2, "1", "CUS:BYNUM");
  }
  // Loads the entry into the table's buffer. DelQrxfil40 and PutQrxfil40 take no argument and work
  // on the record held there, so a test calls this first.
  void ReadFile(std::int32_t number) {
    dict->Qrxfil40.rec.DATNUMB = number;
    ASSERT_EQ(dict->Qrxfil40.Get(DAT_KEY1), kNoError);
  }
  long long Rows(const char* table, std::int32_t datnumb) {
    return Count(std::string("SELECT count(*) FROM ") + table + " WHERE DATNUMB = " + std::to_string(datnumb));
  }
};

TEST_F(OperationsTest, CascadeDeleteKeepsAnotherFilesDefinitions) {
  TwoFiles();
  ReadFile(1);
  // The Del and Put operations return 0 on success and 1 on failure; a failure has also been shown
  // to the user by then.
  EXPECT_EQ(dict->DelQrxfil40(), 0);
  EXPECT_TRUE(presenter->shown.empty());
  EXPECT_EQ(Rows("Qrxfil40", 1), 0);
  EXPECT_EQ(Rows("Qrxfld40", 1), 0);
  EXPECT_EQ(Rows("Qrxkey40", 1), 0);
  EXPECT_EQ(Rows("Qrxfil40", 2), 1);
  EXPECT_EQ(Rows("Qrxfld40", 2), 2);
  EXPECT_EQ(Rows("Qrxkey40", 2), 1);
  // The cascade's own uses are released again.
  EXPECT_EQ(dict->Uses(dict->Qrxfld40), 1);
  EXPECT_EQ(dict->Uses(dict->Qrxkey40), 1);

  // An entry without definitions: only the entry goes.
  ASSERT_EQ(dict->RegisterFile("EMPTY.DAT", "EMP"), 3);
  // There is no ReadFile here: the delete relies on RegisterFile leaving the new entry in the
  // buffer. Of entries 2 and 3 one remains, and the two fields of file 2 are untouched.
  EXPECT_EQ(dict->DelQrxfil40(), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40"), 2);
}

TEST_F(OperationsTest, CascadeOpensTheChildTablesAndClosesThemAfter) {
  TwoFiles();
  // The fixture holds one use of each child table, so one release brings the count to 0 and closes
  // it. The cascade must then open both tables itself.
  dict->Release(dict->Qrxfld40);
  dict->Release(dict->Qrxkey40);
  ASSERT_FALSE(dict->Qrxfld40.IsOpen());
  ReadFile(2);
  EXPECT_EQ(dict->DelQrxfil40(), 0);
  EXPECT_FALSE(dict->Qrxfld40.IsOpen());
  EXPECT_FALSE(dict->Qrxkey40.IsOpen());
  EXPECT_EQ(dict->Uses(dict->Qrxfld40), 0);
  // These counts work although the child tables are closed again, because Rows reads through its
  // own OtherStation.
  EXPECT_EQ(Rows("Qrxfld40", 2), 0);
  EXPECT_EQ(Rows("Qrxfld40", 1), 3);
  EXPECT_EQ(Rows("Qrxkey40", 1), 2);
}

TEST_F(OperationsTest, CascadeStopsWhenAChildDeleteFails) {
  TwoFiles();
  ReadFile(1);
  OtherStation other(dir);
  // BEGIN IMMEDIATE takes SQLite's write lock at once but still lets others read. The cascade can
  // therefore find the first field of file 1 and fails on deleting it.
  other.Exec("BEGIN IMMEDIATE");  // another copy is writing
  EXPECT_EQ(dict->DelQrxfil40(), 1);
  other.Exec("ROLLBACK");
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{17});
  const MessageSpec& m = presenter->shown[0];
  EXPECT_EQ(m.title, "Delete Operation Error");
  EXPECT_EQ(m.text,
            "An error (Access Denied (5)) was experienced when attempting to delete a record from the file Qrxfld40.");
  EXPECT_EQ(m.buttons, Buttons::Ok);
  EXPECT_EQ(Rows("Qrxfil40", 1), 1);  // the entry stays
  EXPECT_EQ(Rows("Qrxkey40", 1), 2);  // the keys were not reached
  // The failing path has to give back its use as well, leaving the one taken by the fixture.
  EXPECT_EQ(dict->Uses(dict->Qrxfld40), 1);
}

TEST_F(OperationsTest, CascadeReportsAChildTableThatCannotBeRead) {
  TwoFiles();
  ReadFile(1);
  // The cascade deletes fields first, then keys, then the entry. With the key table gone it gets
  // through the three fields and fails at the second step.
  OtherStation(dir).Exec("DROP TABLE Qrxkey40");  // another program took the key table away
  EXPECT_EQ(dict->DelQrxfil40(), 1);
  // Message 35 reports a failed read, not the failed delete of message 17: the cascade looks for
  // key records before it deletes them.
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{35});
  EXPECT_EQ(presenter->shown[0].title, "Record Retrieval Error");
  const std::string& text = presenter->shown[0].text;
  // The reason between the parentheses is left open, so the fixed text is matched on both sides of
  // it. Calling rfind with position 0 can match at the very start and nowhere else.
  EXPECT_EQ(text.rfind("Error: (", 0), 0u) << text;
  EXPECT_NE(text.find(") attempting to access a record from the Qrxkey40 file.  Returning to previous window."),
            std::string::npos)
      << text;
  // Definitions deleted before the failure stay deleted; the entry stays.
  EXPECT_EQ(Rows("Qrxfld40", 1), 0);
  EXPECT_EQ(Rows("Qrxfil40", 1), 1);
}

TEST_F(OperationsTest, CascadeReportsAnEntryThatCannotBeDeleted) {
  TwoFiles();
  ReadFile(1);
  // Another program refuses every delete of an entry, but not of its definitions.
  OtherStation(dir).Exec(
      "CREATE TRIGGER keep_entries BEFORE DELETE ON Qrxfil40 BEGIN SELECT RAISE(ABORT, 'entries are kept'); END");
  // The trigger refuses the last step of the cascade, so the failure comes when the fields and
  // keys of file 1 have already been deleted.
  EXPECT_EQ(dict->DelQrxfil40(), 1);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{17});
  EXPECT_EQ(presenter->shown[0].title, "Delete Operation Error");
  EXPECT_EQ(presenter->shown[0].buttons, Buttons::Ok);
  const std::string& text = presenter->shown[0].text;
  EXPECT_EQ(text.rfind("An error (", 0), 0u) << text;
  EXPECT_NE(text.find(") was experienced when attempting to delete a record from the file Qrxfil40."),
            std::string::npos)
      << text;
  // No transaction: the definitions are gone, the entry stays, another file keeps its own.
  EXPECT_EQ(Rows("Qrxfil40", 1), 1);
  EXPECT_EQ(Rows("Qrxfld40", 1), 0);
  EXPECT_EQ(Rows("Qrxkey40", 1), 0);
  EXPECT_EQ(Rows("Qrxfld40", 2), 2);
  EXPECT_EQ(Rows("Qrxkey40", 2), 1);
  EXPECT_EQ(dict->Uses(dict->Qrxfld40), 1);
  EXPECT_EQ(dict->Uses(dict->Qrxkey40), 1);
}

TEST_F(OperationsTest, CascadeOfAnEntryDeletedElsewhereDeletesNothing) {
  TwoFiles();
  ReadFile(1);
  OtherStation(dir).Exec("DELETE FROM Qrxfil40 WHERE DATNUMB = 1");
  EXPECT_EQ(dict->DelQrxfil40(), 1);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{17});
  EXPECT_NE(presenter->shown[0].text.find("from the file Qrxfil40."), std::string::npos);
  // All three fields are still there, so the missing entry is noticed before any definition is
  // deleted. In the trigger test above the entry still existed, and the refusal came after the
  // definitions had gone.
  EXPECT_EQ(Rows("Qrxfld40", 1), 3);
}

TEST_F(OperationsTest, WriteBackReportsChangesByAnotherStation) {
  TwoFiles();
  ASSERT_EQ(dict->GetField(1, 2), kNoError);
  dict->Qrxfld40.rec.FLDDESC = Pad("Mine", 30);

  Dictionary station2(dir);  // another running copy
  ASSERT_TRUE(station2.Use(station2.Qrxfld40));
  ASSERT_EQ(station2.GetField(1, 2), kNoError);
  station2.Qrxfld40.rec.PICTURE = Pad("@N12", 12);
  // The second copy saves first. From here on the record that dict read no longer matches the
  // stored one.
  ASSERT_EQ(station2.PutQrxfld40(), 0);

  // The two copies changed different columns, FLDDESC here and PICTURE there, and the write is
  // still refused: the check covers the record, not just the columns being changed.
  EXPECT_EQ(dict->PutQrxfld40(), 1);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{15});
  EXPECT_EQ(presenter->shown[0].title, "Update Operation Error");
  EXPECT_EQ(presenter->shown[0].text, "This record was changed by another station.");
  ASSERT_EQ(station2.GetField(1, 2), kNoError);
  // The description is still 30 blanks, so the refused write stored nothing.
  EXPECT_EQ(station2.Qrxfld40.rec.FLDDESC, std::string(30, ' '));

  // Read again, the write goes through.
  presenter->Reset();
  ASSERT_EQ(dict->GetField(1, 2), kNoError);
  dict->Qrxfld40.rec.FLDDESC = Pad("Mine", 30);
  EXPECT_EQ(dict->PutQrxfld40(), 0);
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(OperationsTest, WriteBackReportsOtherFailuresWithTheTable) {
  TwoFiles();
  ReadFile(2);
  // Entry 2 would become orders/ord. Names and prefixes compare without case, so this collides
  // with ORDERS/ORD of entry 1.
  dict->Qrxfil40.rec.DATNAME = Pad("orders", 8);  // name and prefix of entry 1
  dict->Qrxfil40.rec.DATPREF = "ord";
  EXPECT_EQ(dict->PutQrxfil40(), 1);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{15});
  EXPECT_EQ(presenter->shown[0].text,
            "An error (Creates Duplicate Key (40)) was experienced when attempting to update a record from the "
            "file.  Probable Cause: Qrxfil40.");

  presenter->Reset();
  dict->Qrxkey40.rec.DATNUMB = 1;
  dict->Qrxkey40.rec.KEYNUMB = "1";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  dict->Qrxkey40.rec.KEYDESC = Pad("By order number", 30);
  OtherStation other(dir);
  other.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(dict->PutQrxkey40(), 1);
  other.Exec("ROLLBACK");
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{15});
  EXPECT_EQ(presenter->shown[0].text,
            "An error (Access Denied (5)) was experienced when attempting to update a record from the file.  "
            "Probable Cause: Qrxkey40.");
  presenter->Reset();
  // The same call succeeds without another Get: the write refused under the lock left both the
  // buffer and its changed description usable.
  EXPECT_EQ(dict->PutQrxkey40(), 0);
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(OperationsTest, DeleteOneFieldOrKeyDefinition) {
  TwoFiles();
  ASSERT_EQ(dict->GetField(1, 2), kNoError);
  EXPECT_EQ(dict->DelQrxfld40(), 0);
  EXPECT_EQ(Rows("Qrxfld40", 1), 2);
  EXPECT_EQ(dict->GetField(1, 2), kRecordNotFound);

  // Already deleted by another station: reported, naming the table.
  ASSERT_EQ(dict->GetField(1, 3), kNoError);
  // The row is removed after it was read, so the buffer still holds field 3 while the table does
  // not.
  OtherStation(dir).Exec("DELETE FROM Qrxfld40 WHERE DATNUMB = 1 AND FLDNUMB = 3");
  EXPECT_EQ(dict->DelQrxfld40(), 1);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{17});
  EXPECT_EQ(presenter->shown[0].text,
            "An error (Record Not Found (35)) was experienced when attempting to delete a record from the file "
            "Qrxfld40.");

  presenter->Reset();
  dict->Qrxkey40.rec.DATNUMB = 2;
  dict->Qrxkey40.rec.KEYNUMB = "1";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  EXPECT_EQ(dict->DelQrxkey40(), 0);
  EXPECT_EQ(Rows("Qrxkey40", 2), 0);
  EXPECT_EQ(Rows("Qrxkey40", 1), 2);
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(OperationsTest, KeyNumbersCompareCase) {
  ASSERT_EQ(dict->RegisterFile("ORDERS.DAT", "ORD"), 1);
  AddKey(1, "a", "LOWER");
  AddKey(1, "A", "UPPER");
  dict->Qrxkey40.rec = KEY{};
  dict->Qrxkey40.rec.DATNUMB = 1;
  dict->Qrxkey40.rec.KEYNUMB = "a";
  // File 1 already has a key "a", so this add is refused, while "a" and "A" were accepted side by
  // side above.
  EXPECT_EQ(dict->Qrxkey40.Add(), kDuplicateKey);

  dict->Qrxkey40.rec.KEYNUMB = "A";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  EXPECT_EQ(dict->Qrxkey40.rec.KEYNAME, Pad("UPPER", 12));
  EXPECT_EQ(dict->DelQrxkey40(), 0);
  // Just KEYNUMB is set again; DATNUMB is still 1 in the buffer after the delete. Finding LOWER
  // shows that deleting "A" did not take "a" with it.
  dict->Qrxkey40.rec.KEYNUMB = "a";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  EXPECT_EQ(dict->Qrxkey40.rec.KEYNAME, Pad("LOWER", 12));

  // Names and prefixes compare without case: the same pair cannot be entered twice.
  AddFile(5, "CUSTOMER", "CUS");
  dict->Qrxfil40.rec = DAT{};
  dict->Qrxfil40.rec.DATNUMB = 6;
  dict->Qrxfil40.rec.DATNAME = Pad("customer", 8);
  dict->Qrxfil40.rec.DATPREF = "cus";
  // Number 6 is free, so the refusal can come only from the name and prefix, which differ from
  // entry 5 in case alone.
  EXPECT_EQ(dict->Qrxfil40.Add(), kDuplicateKey);
  // Descriptions may repeat.
  AddFile(7, "A", "A");
  // AddFile does not set DATDESC, so entries 7 and 8 have the same description. This add would
  // fail if descriptions had to be unique.
  AddFile(8, "B", "B");
}

TEST_F(OperationsTest, FieldDefinitionsInSequenceOrder) {
  TwoFiles();
  // The user moves field 3 to the front and gives field 1 the same order as field 2.
  ASSERT_EQ(dict->GetField(1, 3), kNoError);
  dict->Qrxfld40.rec.SEQNUMB = -1;
  ASSERT_EQ(dict->PutQrxfld40(), 0);
  ASSERT_EQ(dict->GetField(1, 1), kNoError);
  dict->Qrxfld40.rec.SEQNUMB = 2;
  ASSERT_EQ(dict->PutQrxfld40(), 0);

  std::vector<FIE> fields;
  ASSERT_EQ(dict->ReadFields(1, FIE_KEY4, fields), kNoError);
  std::vector<std::int32_t> numbers;
  for (const FIE& f : fields) numbers.push_back(f.FLDNUMB);
  // Field 3 leads with sequence -1. Fields 1 and 2 share sequence 2, and the tie is settled by
  // field number, which gives 3, 1, 2.
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{3, 1, 2}));

  ASSERT_EQ(dict->ReadFields(1, FIE_KEY1, fields), kNoError);
  numbers.clear();
  for (const FIE& f : fields) numbers.push_back(f.FLDNUMB);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3}));

  ASSERT_EQ(dict->ReadFields(2, FIE_KEY4, fields), kNoError);  // the last file of the table
  EXPECT_EQ(fields.size(), 2u);
  // An unknown file is not an error. The vector still holds the two fields of file 2 at this
  // point, so ReadFields must empty it.
  ASSERT_EQ(dict->ReadFields(9, FIE_KEY4, fields), kNoError);
  EXPECT_TRUE(fields.empty());

  // Found by name, without regard to case.
  ASSERT_EQ(dict->FindField(2, "cus:name"), kNoError);
  EXPECT_EQ(dict->Qrxfld40.rec.FLDNUMB, 2);
  // The name exists in file 2, but the search stays within the file number given.
  EXPECT_EQ(dict->FindField(1, "CUS:NAME"), kRecordNotFound);
  ASSERT_EQ(dict->FindFile("customer", "CUS"), kNoError);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, 2);
}

TEST(DictionaryNames, TablesAreNamedFromTheStartUpDirectory) {
  // A trailing slash makes no difference to the table name, and the root directory keeps its
  // single slash without gaining a second.
  EXPECT_EQ(DictionaryTableName("/home/ann/data", "Qrxfil40"), "/home/ann/data/VESKOR22/!Qrxfil40");
  EXPECT_EQ(DictionaryTableName("/home/ann/data/", "CLAVIEW"), "/home/ann/data/VESKOR22/!CLAVIEW");
  EXPECT_EQ(DictionaryTableName("/", "Qrxkey40"), "/VESKOR22/!Qrxkey40");
  Dictionary d("/srv/x/");
  EXPECT_EQ(d.Qrxfld40.name(), "/srv/x/VESKOR22/!Qrxfld40");
  EXPECT_EQ(d.Qrxfld40.directory(), "/srv/x");
}

TEST_F(DictionaryTest, UseCountersOpenOnFirstUseAndCloseOnLastRelease) {
  EXPECT_EQ(dict->Uses(dict->CLAVIEW), 0);
  EXPECT_FALSE(dict->CLAVIEW.IsOpen());
  ASSERT_TRUE(dict->Use(dict->CLAVIEW));  // created in the same storage file
  ASSERT_TRUE(dict->Use(dict->CLAVIEW));
  EXPECT_EQ(dict->Uses(dict->CLAVIEW), 2);
  dict->Release(dict->CLAVIEW);
  EXPECT_TRUE(dict->CLAVIEW.IsOpen());
  dict->Release(dict->CLAVIEW);
  EXPECT_FALSE(dict->CLAVIEW.IsOpen());
  dict->Release(dict->CLAVIEW);  // one release too many does nothing
  EXPECT_EQ(dict->Uses(dict->CLAVIEW), 0);
  EXPECT_TRUE(presenter->shown.empty());
  // The three tables of the fixture and CLAVIEW make 4: closing a table leaves it in the storage
  // file.
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), 4);

  // CLAVIEW keeps every byte of a record.
  ASSERT_TRUE(dict->Use(dict->CLAVIEW));
  CLV& clv = dict->CLAVIEW.rec;
  // The length 8 is given because the text starts with a zero byte, which would otherwise end it
  // at once. Padding with byte 1 brings the data to exactly kDataSize, so the comparison below
  // covers the full record.
  const std::string data = std::string("\0\xff\x10 data", 8) + std::string(CLV::kDataSize - 8, '\x01');
  clv.THDNUMB = 2;
  clv.RECNUMB = 12;
  clv.RECSTAT = 0x10;
  clv.DELCHAIN = -5;
  clv.RECDATA = data;
  ASSERT_EQ(dict->CLAVIEW.Add(), kNoError);
  // clv refers to the table's own buffer. Clearing it makes sure that the values checked below
  // come from storage and not from the assignments above.
  dict->CLAVIEW.ClearRecord();
  clv.THDNUMB = 2;
  clv.RECNUMB = 12;
  ASSERT_EQ(dict->CLAVIEW.Get(CLV_RECNUM), kNoError);
  EXPECT_EQ(clv.RECDATA, data);
  EXPECT_EQ(clv.RECSTAT, 0x10);
  EXPECT_EQ(clv.DELCHAIN, -5);
}

TEST(DictionaryOpen, AFailingOpenNamesTheFullTableName) {
  char tmpl[] = "/tmp/vsk_dictopen_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    std::FILE* f = std::fopen(StoragePath(dir).c_str(), "wb");
    std::fputs("not a database at all, but text long enough to be taken for one....", f);
    std::fclose(f);
  }
  // The presenter is not handed to the dictionary, yet it receives its messages, so it has to
  // exist before the open is tried.
  RecordingPresenter p;
  Dictionary d(dir);
  EXPECT_FALSE(d.Use(d.Qrxfil40));
  // A failed Use is not counted, so the caller has nothing to release.
  EXPECT_EQ(d.Uses(d.Qrxfil40), 0);
  ASSERT_EQ(p.Numbers(), std::vector<int>{30});
  // Only the start of the text is compared, since the storage's own reason follows it.
  EXPECT_EQ(p.shown[0].text.rfind("File (" + dir + "/VESKOR22/!Qrxfil40) could not be opened.  Error: ", 0), 0u)
      << p.shown[0].text;
  EXPECT_EQ(p.stops, std::vector<std::string>{"Disk Error"});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vsk
