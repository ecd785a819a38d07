#include <sqlite3.h>

#include <string>

#include "scanner/session.h"
#include "scanner_fixture.h"
#include "runtime/fixedtext.h"
#include "runtime/profile.h"
#include "runtime/storage/keyedtable.h"
#include "runtime/storage/stdopen.h"
#include "tests/support/storage_env.h"
#include "dictionary/dictionary.h"

namespace vsk::scantest {
namespace {

class SessionTest : public ScanTest {
 protected:
  Profile profile{files.File("VESKOR22.INI")};
};

TEST_F(SessionTest, AFailedStartReleasesEverything) {
  const int uses = dict.Uses("Qrxfld40");
  {
    ScanSession session(dict.get(), profile);
    const LoadResult r = session.Start(files.File("NONE.DAT"), false);
    EXPECT_EQ(r.status, kScanCannotOpen);
    EXPECT_FALSE(session.loaded());
    for (const char* t : {"Qrxfil40", "Qrxfld40", "Qrxkey40", "CLAVIEW"}) EXPECT_EQ(dict.Uses(t), uses) << t;
  }
  {
    ScanSession session(dict.get(), profile);
    ASSERT_EQ(session.Start(Write("CANCEL.DAT", NumberedFile(2)), false).status, kScanOk);
    EXPECT_EQ(dict.Uses("CLAVIEW"), uses + 1);
    session.Abandon();  // Cancel in the progress window
    EXPECT_EQ(dict.Uses("CLAVIEW"), uses);
    EXPECT_FALSE(session.file().data().IsOpen());
  }
  EXPECT_TRUE(presenter.shown.empty());
}

// An entry an earlier version made under the first 8 characters of a longer
// name is the file's own when the path kept for that cut name is the file's:
// taken over with its description; another file's cut entry is left alone.
TEST_F(SessionTest, AnEntryUnderTheCutNameIsTakenOverWhenItsPathIsTheFiles) {
  fixture::DataFileSpec spec = NumberedFile(2);
  spec.filePrefix = "TST";
  const std::string path = Write("CUSTOMERS.DAT", spec);
  const std::string elsewhere = Write("CUSTOMER.DAT", spec);
  struct Case {
    const char* what;
    std::string keptPath;  // FileNames "CUSTOMER.DATPath"
    bool takenOver;
  };
  const std::vector<Case> cases = {
      {"kept path names another file", elsewhere, false},
      {"no path kept", "", false},
      {"kept path names this file", path, true},
  };
  Dictionary& d = dict.get();
  ASSERT_TRUE(d.Use(d.Qrxfil40));
  const std::int32_t old = d.RegisterFile("CUSTOMER.DAT", "TST", 12);
  ASSERT_GT(old, 0);
  d.Qrxfil40.rec.DATDESC = Pad("The customers", 30);
  ASSERT_EQ(d.Qrxfil40.Put(), kNoError);
  d.Release(d.Qrxfil40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profile.Put("FileNames", "CUSTOMER.DATPath", c.keptPath);
    ScanSession session(dict.get(), profile);
    ASSERT_EQ(session.Start(path, true).status, kScanOk);
    const std::int32_t got = session.load().datnumb;
    ASSERT_GT(got, 0);
    EXPECT_EQ(got == old, c.takenOver) << got;
    ASSERT_TRUE(d.Use(d.Qrxfil40));
    d.Qrxfil40.rec.DATNUMB = old;
    ASSERT_EQ(d.Qrxfil40.Get(DAT_KEY1), kNoError);
    EXPECT_EQ(Clip(d.Qrxfil40.rec.DATDESC), "The customers");
    EXPECT_EQ(Clip(d.Qrxfil40.rec.DATFULL), c.takenOver ? "CUSTOMERS" : "CUSTOMER");
    if (!c.takenOver) {
      // The file's own entry, made this time, is found next time: remove it
      // so that the next case meets the cut entry alone.
      d.Qrxfil40.rec.DATNUMB = got;
      ASSERT_EQ(d.Qrxfil40.Get(DAT_KEY1), kNoError);
      ASSERT_EQ(d.Qrxfil40.Delete(), kNoError);
    }
    d.Release(d.Qrxfil40);
    ASSERT_TRUE(session.Close());
  }
  EXPECT_TRUE(presenter.shown.empty());
}

// A first scan while another process holds the dictionary's write lock and
// its tables are still to be made: Cancel in "Dictionary Busy" scans the file
// all the same, without an entry, and the program goes on.
TEST_F(SessionTest, ABusyDictionaryGivenUpScansTheFileUnregistered) {
  fixture::TempDir freshDir;
  Dictionary fresh(freshDir.path());
  const std::string storage = StoragePath(fresh.Qrxfil40.directory());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storage.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE Other (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  testing::LockHoldingProcess other(storage, "BEGIN IMMEDIATE");
  ASSERT_TRUE(other.holding());
  SetStorageBusyTimeout(100);
  presenter.Answer(Button::Cancel);
  {
    ScanSession session(fresh, profile);
    const LoadResult r = session.Start(Write("BUSY.DAT", NumberedFile(2)), true);
    EXPECT_EQ(r.status, kScanOk);
    EXPECT_TRUE(r.unregistered);
    EXPECT_EQ(r.datnumb, 0);
    ASSERT_TRUE(session.loaded());
    session.Open(2);
    EXPECT_EQ(session.grid().rowCount(), 2);
    EXPECT_TRUE(session.Close());
  }
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "Dictionary Busy");
  EXPECT_TRUE(presenter.stops.empty());
  EXPECT_TRUE(other.Release());
  SetStorageBusyTimeout(5000);
  // Once the other copy is gone the next scan registers the file.
  presenter.Reset();
  ScanSession again(fresh, profile);
  const LoadResult r = again.Start(files.File("BUSY.DAT"), true);
  EXPECT_EQ(r.status, kScanOk);
  EXPECT_FALSE(r.unregistered);
  EXPECT_GT(r.datnumb, 0);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(SessionTest, CloseKeepsTheFormatPathAndWidthsForTheNextScan) {
  const std::string path = Write("KEEP.DAT", WideFile(3, 4));
  {
    ScanSession session(dict.get(), profile);
    ASSERT_EQ(session.Start(path, true).status, kScanOk);
    EXPECT_EQ(session.title(), "KEEP.DAT     Read Only!");
    EXPECT_EQ(session.SavedListFormat(), DefaultListFormat());  // seen for the first time
    session.Open(2);
    Grid& g = session.grid();
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.selected(), 1);
    g.SetColumnWidth(3, 66);
    ASSERT_TRUE(session.Close());
    EXPECT_FALSE(session.file().data().IsOpen());
  }
  EXPECT_EQ(profile.Get("FileNames", "KEEP.DATPath"), path);
  const std::string format = profile.Get("FileNames", "KEEP.DATList");
  EXPECT_NE(format.find("66L(2)|M~F02~"), std::string::npos) << format;

  ScanSession again(dict.get(), profile);
  ASSERT_EQ(again.Start(path, false).status, kScanOk);
  EXPECT_EQ(again.title(), "KEEP.DAT    ");
  EXPECT_EQ(again.SavedListFormat(), format);
  again.Open(2);
  EXPECT_EQ(again.grid().columns()[1].width, 66);
  EXPECT_EQ(again.grid().columns()[0].width, 24);
}

}  // namespace
}  // namespace vsk::scantest
