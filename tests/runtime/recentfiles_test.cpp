// The recent files and the last session's files in the settings file, read
// back by another Profile on the same file as the next start of the program
// would.
#include "runtime/recentfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentFilesTest, TheLastEightNewestFirstAcrossRestarts) {
  fixture::TempDir dir;
  const std::string ini = dir.File("VESKOR22.INI");
  {
    Profile p(ini);
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(AddRecentFile(p, "/data/F" + std::to_string(i) + ".DAT"));
    // Opened again: back to the front, listed once.
    ASSERT_TRUE(AddRecentFile(p, "/data/F5.DAT"));
  }
  Profile next(ini);
  EXPECT_EQ(RecentFiles(next), (Paths{"/data/F5.DAT", "/data/F10.DAT", "/data/F9.DAT", "/data/F8.DAT",
                                      "/data/F7.DAT", "/data/F6.DAT", "/data/F4.DAT", "/data/F3.DAT"}));
  ASSERT_TRUE(RemoveRecentFile(next, "/data/F9.DAT"));
  EXPECT_EQ(RecentFiles(Profile(ini)).size(), 7u);
  EXPECT_EQ(RecentFiles(Profile(ini))[2], "/data/F8.DAT");
  ASSERT_TRUE(ClearRecentFiles(next));
  EXPECT_TRUE(RecentFiles(Profile(ini)).empty());
}

TEST(RecentFilesTest, TheLastSessionsFilesReplaceTheOnesBefore) {
  fixture::TempDir dir;
  const std::string ini = dir.File("VESKOR22.INI");
  Profile p(ini);
  ASSERT_TRUE(SaveSessionFiles(p, {"/a/ONE.DAT", "/a/TWO.DAT", "/a/THREE.DAT"}));
  EXPECT_EQ(LastSessionFiles(Profile(ini)), (Paths{"/a/ONE.DAT", "/a/TWO.DAT", "/a/THREE.DAT"}));
  ASSERT_TRUE(SaveSessionFiles(p, {"/a/FOUR.DAT"}));
  EXPECT_EQ(LastSessionFiles(Profile(ini)), (Paths{"/a/FOUR.DAT"}));
  ASSERT_TRUE(SaveSessionFiles(p, {}));
  EXPECT_TRUE(LastSessionFiles(Profile(ini)).empty());
  // The recent list is another section.
  EXPECT_TRUE(RecentFiles(Profile(ini)).empty());
}

TEST(RecentFilesTest, AnUnwritableSettingsFileIsReported) {
  Profile p("/proc/no-such-place/VESKOR22.INI");
  EXPECT_FALSE(AddRecentFile(p, "/data/F1.DAT"));
  EXPECT_TRUE(RecentFiles(p).empty());
}

}  // namespace
}  // namespace vsk
