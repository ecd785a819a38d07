// Where the dictionary lives: in the start-up directory, or in the user's data
// directory when the start-up directory cannot be written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dictionary/dictionary.h"
#include "runtime/errors.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/storage_env.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;

class DictionaryLocationTest : public testing::StorageDirTest {
 public:
  DictionaryLocationTest() : StorageDirTest("vsk_dictloc_") {}
};

TEST_F(DictionaryLocationTest, AWritableStartUpDirectoryHoldsTheDictionary) {
  EXPECT_EQ(DictionaryDirectory(dir), dir);
  EXPECT_EQ(DictionaryDirectory(dir + "/"), dir);
}

// The start-up directory read-only, with a dictionary already in it (which
// SQLite cannot share from there): the program's dictionary is the user's own
// and files register in it. Run in a child that is not root, since file
// permissions do not bind root.
TEST_F(DictionaryLocationTest, AReadOnlyStartUpDirectoryUsesTheUsersDataDirectory) {
  const std::string start = dir + "/start", data = dir + "/data";
  ASSERT_TRUE(fs::create_directory(start));
  {
    Dictionary existing(start);
    testing::RecordingPresenter p;
    ASSERT_TRUE(existing.Use(existing.Qrxfil40));
    existing.Release(existing.Qrxfil40);
  }
  ASSERT_TRUE(fs::exists(StoragePath(start)));
  ::chmod(dir.c_str(), 0777);
  ::chmod(StoragePath(start).c_str(), 0444);
  ::chmod(start.c_str(), 0555);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    if (DictionaryDirectory(start) != data + "/VESKOR22") ::_exit(11);
    testing::RecordingPresenter p;
    Dictionary d(DictionaryDirectory(start));
    if (!d.Use(d.Qrxfil40) || !d.Use(d.Qrxfld40)) ::_exit(12);
    if (d.RegisterFile("ORDERS.DAT", "ORD") != 1) ::_exit(13);
    d.Release(d.Qrxfld40);
    d.Release(d.Qrxfil40);
    ::_exit(p.shown.empty() ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(StoragePath(data + "/VESKOR22")));
  EXPECT_EQ(testing::OtherStation(data + "/VESKOR22").Number("SELECT count(*) FROM Qrxfil40"), 1);
}

}  // namespace
}  // namespace vsk
