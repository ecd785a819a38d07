#pragma once
// A dictionary in a temporary start-up directory, with a recording presenter
// and the three dictionary tables in use.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dictionary/dictionary.h"
#include "shell/runtime/errors.h"
#include "shell/runtime/fixedtext.h"
#include "tests/support/recording_presenter.h"

namespace vsk {

// Another program's connection to the storage file.
class OtherStation {
 public:
  explicit OtherStation(const std::string& dir) {
    EXPECT_EQ(sqlite3_open(StoragePath(dir).c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 100);
  }
  ~OtherStation() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  }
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

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStorageBusyTimeout(100);
    char tmpl[] = "/tmp/vsk_dict_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    presenter = std::make_unique<testing::RecordingPresenter>();
    dict = std::make_unique<Dictionary>(dir);
    ASSERT_TRUE(dict->Use(dict->Qrxfil40));
    ASSERT_TRUE(dict->Use(dict->Qrxfld40));
    ASSERT_TRUE(dict->Use(dict->Qrxkey40));
    ASSERT_TRUE(presenter->shown.empty());
  }
  void TearDown() override {
    dict.reset();
    presenter.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Adds a data-file entry with the given number directly.
  void AddFile(std::int32_t number, const std::string& name, const std::string& prefix = "PRE") {
    dict->Qrxfil40.rec = DAT{};
    dict->Qrxfil40.rec.DATNUMB = number;
    dict->Qrxfil40.rec.DATNAME = Pad(name, 8);
    dict->Qrxfil40.rec.DATPREF = Pad(prefix, 3);
    ASSERT_EQ(dict->Qrxfil40.Add(), kNoError) << LastError().detail;
  }
  void AddKey(std::int32_t datnumb, const std::string& keynumb, const std::string& name) {
    dict->Qrxkey40.rec = KEY{};
    dict->Qrxkey40.rec.DATNUMB = datnumb;
    dict->Qrxkey40.rec.KEYNUMB = keynumb;
    dict->Qrxkey40.rec.KEYNAME = Pad(name, 12);
    ASSERT_EQ(dict->Qrxkey40.Add(), kNoError) << LastError().detail;
  }
  long long Count(const std::string& sql) { return OtherStation(dir).Number(sql); }

  std::string dir;
  std::unique_ptr<testing::RecordingPresenter> presenter;
  std::unique_ptr<Dictionary> dict;
};

}  // namespace vsk
