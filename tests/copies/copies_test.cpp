// Several copies of the program at once, as separate processes (the copy
// program beside this test): registrations, first starts and settings writes
// of one copy never cost another copy's work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "runtime/errors.h"
#include "runtime/profile.h"
#include "tests/support/storage_env.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;
using testing::OtherStation;

pid_t StartCopy(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = VSK_COPY_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit codes of the copies, in order; a copy still running after the
// time limit is killed and counts as failed (-1).
std::vector<int> WaitForCopies(const std::vector<pid_t>& pids, std::chrono::seconds limit = std::chrono::seconds(90)) {
  std::vector<int> codes(pids.size(), -2);
  const auto end = std::chrono::steady_clock::now() + limit;
  std::size_t left = pids.size();
  while (left > 0 && std::chrono::steady_clock::now() < end) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      if (codes[i] != -2) continue;
      int status = 0;
      if (::waitpid(pids[i], &status, WNOHANG) == pids[i]) {
        codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        --left;
      }
    }
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::size_t i = 0; i < pids.size(); ++i) {
    if (codes[i] != -2) continue;
    ::kill(pids[i], SIGKILL);
    ::waitpid(pids[i], nullptr, 0);
    codes[i] = -1;
  }
  return codes;
}

class CopiesTest : public testing::StorageDirTest {
 public:
  CopiesTest() : StorageDirTest("vsk_copies_") {}
};

TEST_F(CopiesTest, EightCopiesRegisteringAtOnceKeepEveryEntryWithItsOwnNumber) {
  constexpr int kCopies = 8, kFiles = 200;
  std::vector<pid_t> pids;
  for (int c = 0; c < kCopies; ++c) pids.push_back(StartCopy({"register", dir, "copy" + std::to_string(c), std::to_string(kFiles)}));
  EXPECT_EQ(WaitForCopies(pids), std::vector<int>(kCopies, 0));

  OtherStation db(dir);
  EXPECT_EQ(db.Number("SELECT count(*) FROM Qrxfil40"), kCopies * kFiles);
  EXPECT_EQ(db.Number("SELECT count(DISTINCT DATNUMB) FROM Qrxfil40"), kCopies * kFiles);
  EXPECT_EQ(db.Number("SELECT max(DATNUMB) FROM Qrxfil40"), kCopies * kFiles);
  // Every file's field belongs to its own entry.
  EXPECT_EQ(db.Number("SELECT count(*) FROM Qrxfld40 WHERE DATNUMB IN (SELECT DATNUMB FROM Qrxfil40)"),
            kCopies * kFiles);
}

TEST_F(CopiesTest, EightCopiesStartingAtOnceInANewDirectoryAllOpenTheDictionary) {
  constexpr int kCopies = 8, kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    const std::string fresh = dir + "/round" + std::to_string(round);
    ASSERT_TRUE(fs::create_directory(fresh));
    std::vector<pid_t> pids;
    for (int c = 0; c < kCopies; ++c) pids.push_back(StartCopy({"start", fresh}));
    ASSERT_EQ(WaitForCopies(pids), std::vector<int>(kCopies, 0)) << "round " << round;
    EXPECT_EQ(OtherStation(fresh).Number("SELECT count(*) FROM sqlite_schema WHERE name = 'Qrxfil40'"), 1);
  }
}

TEST_F(CopiesTest, EightCopiesWritingSettingsAtOnceKeepEveryEntry) {
  constexpr int kCopies = 8, kEntries = 100;
  const std::string ini = dir + "/config/VESKOR22/VESKOR22.INI";
  std::vector<pid_t> pids;
  for (int c = 0; c < kCopies; ++c) pids.push_back(StartCopy({"settings", ini, "copy" + std::to_string(c), std::to_string(kEntries)}));
  EXPECT_EQ(WaitForCopies(pids), std::vector<int>(kCopies, 0));

  Profile profile(ini);
  int kept = 0;
  for (int c = 0; c < kCopies; ++c)
    for (int i = 1; i <= kEntries; ++i)
      if (profile.Get("Copies", "copy" + std::to_string(c) + "-" + std::to_string(i)) == std::to_string(i)) ++kept;
  EXPECT_EQ(kept, kCopies * kEntries);
}

}  // namespace
}  // namespace vsk
