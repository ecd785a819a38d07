#include <string>

#include "scanner/session.h"
#include "scanner_fixture.h"
#include "runtime/profile.h"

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
