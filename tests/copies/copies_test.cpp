// Several copies of the program at once, as separate processes (the copy
// program beside this test): registrations, first starts and settings writes
// of one copy never cost another copy's work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/browse.h"
#include "dictionary/dictionary.h"
#include "runtime/globals.h"
#include "runtime/errors.h"
#include "runtime/profile.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/storage_env.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;
using testing::OtherStation;

// Starts the copy program; memoryLimit > 0 bounds its address space (left out
// under the sanitizers, which reserve more than any limit that would catch a leak).
pid_t StartCopy(const std::vector<std::string>& args, rlim_t memoryLimit = 0) {
  std::vector<char*> argv;
  std::string program = VSK_COPY_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (memoryLimit > 0) {
      rlimit lim{memoryLimit, memoryLimit};
      ::setrlimit(RLIMIT_AS, &lim);
    }
#else
    (void)memoryLimit;
#endif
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

// A dictionary of an earlier version, opened by eight copies at once: one
// brings it up to date (with one backup), none fails, every entry stays.
TEST_F(CopiesTest, EightCopiesOpeningAnOlderDictionaryAtOnceAllOpenIt) {
  constexpr int kCopies = 8, kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    const std::string old = dir + "/old" + std::to_string(round);
    ASSERT_TRUE(fs::create_directory(old));
    OtherStation(old).Exec(testing::kOlderDictionarySql);
    std::vector<pid_t> pids;
    for (int c = 0; c < kCopies; ++c) pids.push_back(StartCopy({"start", old}));
    ASSERT_EQ(WaitForCopies(pids), std::vector<int>(kCopies, 0)) << "round " << round;
    OtherStation db(old);
    EXPECT_EQ(db.Number("SELECT count(*) FROM pragma_table_info('Qrxfil40') WHERE name = 'DATFULL'"), 1);
    EXPECT_EQ(db.Number("SELECT count(*) FROM Qrxfil40 WHERE rtrim(DATFULL) = rtrim(DATNAME)"), 2);
    // The backup is the dictionary as it was, before the column came.
    sqlite3* bak = nullptr;
    ASSERT_EQ(sqlite3_open_v2((StoragePath(old) + ".bak").c_str(), &bak, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(bak, "SELECT count(*), (SELECT count(*) FROM Qrxfil40) FROM pragma_table_info('Qrxfil40')", -1,
                       &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 7);
    EXPECT_EQ(sqlite3_column_int(st, 1), 2);
    sqlite3_finalize(st);
    sqlite3_close(bak);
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

// A list left open in one copy while a second deletes the shown entry and a
// third registers a new file, which takes the same number: deleting from the
// list reports that the entry is gone and deletes nothing.
TEST_F(CopiesTest, AListLeftOpenDoesNotDeleteTheEntryAnotherCopyAddedInPlaceOfTheShownOne) {
  OtherStation db(dir);
  for (int round = 1; round <= 3; ++round) {
    const std::string shown = "shown" + std::to_string(round), added = "added" + std::to_string(round);
    ASSERT_EQ(WaitForCopies({StartCopy({"register", dir, shown, "1"})}), std::vector<int>{0});
    testing::RecordingPresenter presenter;
    Dictionary d(dir);
    ASSERT_TRUE(d.Use(d.Qrxfil40));
    Browse list(d.Qrxfil40, "Qrxfil40", {{"DATNUMB", "n6"}, {"DATNAME", "s8"}}, {DAT_KEY1});
    ASSERT_TRUE(list.start(0, false));
    ASSERT_EQ(list.rows().size(), 1u);

    ASSERT_EQ(WaitForCopies({StartCopy({"delete", dir, shown + "-1"})}), std::vector<int>{0});
    ASSERT_EQ(WaitForCopies({StartCopy({"register", dir, added, "1"})}), std::vector<int>{0});
    ASSERT_EQ(db.Number("SELECT DATNUMB FROM Qrxfil40"), 1) << "the number came back";

    bool formRan = false;
    list.update(kDeleteRequest, [&](std::int32_t) {
      formRan = true;
      return d.DelQrxfil40() == 0 ? kCompleted : kCancelled;
    });
    EXPECT_FALSE(formRan);
    ASSERT_EQ(presenter.Numbers(), std::vector<int>{35});
    EXPECT_EQ(presenter.shown[0].title, "Record Retrieval Error");
    EXPECT_EQ(db.Number("SELECT count(*) FROM Qrxfil40"), 1);
    EXPECT_EQ(db.Number("SELECT count(*) FROM Qrxfld40"), 1);
    d.Release(d.Qrxfil40);
    // The next round starts from an empty dictionary again.
    ASSERT_EQ(WaitForCopies({StartCopy({"delete", dir, added + "-1"})}), std::vector<int>{0});
  }
}

// Field definitions written by another program with values that do not fit
// their columns (a display order beyond 32 bits, a name longer than its
// field): the scanner still opens, in bounded time and memory.
TEST_F(CopiesTest, AScannerOpensOverDictionaryRowsWhoseValuesDoNotFitTheirColumns) {
  using fixture::DataFileSpec, fixture::Long, fixture::String, fixture::WriteDataFile;
  DataFileSpec spec;
  spec.fields = {Long("W:ID"), String("W:NAME", 20), Long("W:COUNT")};
  spec.rows = {fixture::Row{1, "ONE", 10}, fixture::Row{2, "TWO", 20}};
  const std::string data = dir + "/W.DAT";
  WriteDataFile(data, spec);
  ASSERT_EQ(WaitForCopies({StartCopy({"open", dir, data})}), std::vector<int>{0});

  OtherStation db(dir);
  ASSERT_EQ(db.Number("SELECT count(*) FROM Qrxfld40"), 3);
  db.Exec("UPDATE Qrxfld40 SET SEQNUMB = 4294967301 WHERE FLDNUMB = 2");
  db.Exec(
      "INSERT INTO Qrxfld40 SELECT DATNUMB, 9, 'a field name much longer than its sixteen', FLDDESC, FLDTYPE, PICTURE,"
      " FLDFLG1, FLDFLG2, FLDFLG3, FLDFLG4, FLDFLG5, FLDFLG6, FLDFLG7, FLDFLG8, FLDCHOI, FLDLENG, 5000000000"
      " FROM Qrxfld40 WHERE FLDNUMB = 1");
  for (int round = 0; round < 3; ++round) {
    const auto codes = WaitForCopies({StartCopy({"open", dir, data}, rlim_t{1} << 30)}, std::chrono::seconds(30));
    ASSERT_EQ(codes, std::vector<int>{0}) << "round " << round;
  }
}

}  // namespace
}  // namespace vsk
