#pragma once
// For tests over the tables' storage file: a fresh start-up directory per
// test, and another program's connection to the storage file in it.
// Header-only, so that test folders that do not link vsk_test_support use it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/storage/keyedtable.h"

namespace vsk::testing {

// Another station's connection to the storage file (another program, or another
// copy of this one).
class OtherStation {
 public:
  explicit OtherStation(const std::string& dir) {
    EXPECT_EQ(sqlite3_open(StoragePath(dir).c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 100);
  }
  ~OtherStation() { sqlite3_close(db_); }
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  void Exec(const std::string& sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  }
  // The first column of the first row, -1 when there is none.
  long long Number(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Another process that holds the write lock of the storage file at path: it
// runs sql (say "BEGIN IMMEDIATE") and keeps its transaction open until
// Release, or until the object goes (a failed assertion included); should
// the test's process lose track of it, it ends by itself after 20 s.
class LockHoldingProcess {
 public:
  LockHoldingProcess(const std::string& path, const std::string& sql) {
    int ready[2], release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      alarm(20);
      sqlite3* db = nullptr;
      char c = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                       sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
                   ? 'y'
                   : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 0;
    holding_ = child_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~LockHoldingProcess() { Release(); }
  LockHoldingProcess(const LockHoldingProcess&) = delete;
  LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

  // Whether it took the lock.
  bool holding() const { return holding_; }
  // Lets the lock go and waits for the process; true when it ended so.
  bool Release() {
    if (child_ <= 0) return false;
    const bool told = release_ >= 0 && write(release_, "x", 1) == 1;
    if (release_ >= 0) close(release_);
    release_ = -1;
    int status = 0;
    const bool ended = waitpid(child_, &status, 0) == child_;
    child_ = -1;
    return told && ended;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

// Each test runs in its own directory under /tmp (named from prefix), removed
// afterwards even when the test took its permissions away; the storage busy
// timeout is short so that a locked file fails fast. A derived SetUp calls
// this one first and returns on HasFatalFailure().
class StorageDirTest : public ::testing::Test {
 public:
  explicit StorageDirTest(const char* prefix) : prefix_(prefix) {}

  void SetUp() override {
    SetStorageBusyTimeout(100);
    std::string tmpl = "/tmp/" + prefix_ + "XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  std::string dir;

 private:
  std::string prefix_;
};

// A data file table as an older version wrote it: no whole-name column, its
// name keys over the 8-character name, and two entries.
inline constexpr const char* kOlderDictionarySql =
    "CREATE TABLE Qrxfil40 (DATNUMB INT32 NOT NULL, DATDESC CHAR(30) NOT NULL COLLATE NOCASE, DATNAME CHAR(8) NOT "
    "NULL COLLATE NOCASE, DATPREF CHAR(3) NOT NULL COLLATE NOCASE, CREFLAG CHAR(1) NOT NULL COLLATE BINARY, RCLFLAG "
    "CHAR(1) NOT NULL COLLATE BINARY, RECLENG INT32 NOT NULL);"
    "CREATE UNIQUE INDEX DAT_KEY1 ON Qrxfil40 (DATNUMB);"
    "CREATE UNIQUE INDEX DAT_KEY2 ON Qrxfil40 (DATPREF COLLATE NOCASE, DATNAME COLLATE NOCASE);"
    "CREATE UNIQUE INDEX DAT_KEY3 ON Qrxfil40 (DATNAME COLLATE NOCASE, DATPREF COLLATE NOCASE);"
    "CREATE INDEX DAT_KEY4 ON Qrxfil40 (DATDESC COLLATE NOCASE, DATNUMB);"
    "INSERT INTO Qrxfil40 VALUES (1, 'Orders                        ', 'ORDERS  ', 'ORD', ' ', ' ', 0),"
    " (2, '                              ', 'customer', 'CUS', ' ', ' ', 0);";

}  // namespace vsk::testing
