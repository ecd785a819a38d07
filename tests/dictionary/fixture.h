/*
 * Gives each dictionary test a storage directory of its own, a presenter that records messages,
 * and a Dictionary with three tables already in use. The helpers add rows through the dictionary's
 * table buffers, so calling one replaces the record a test had read there. Counts go through a
 * separate OtherStation instead, which leaves those buffers alone.
 */
#pragma once
// A dictionary in a temporary start-up directory, with a recording presenter
// and the three dictionary tables in use.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dictionary/dictionary.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/storage_env.h"

namespace vsk {

using testing::OtherStation;

class DictionaryTest : public testing::StorageDirTest {
 protected:
  DictionaryTest() : StorageDirTest("vsk_dict_") {}

  void SetUp() override {
    StorageDirTest::SetUp();
    // A fatal failure in the base set-up returns from that function but not from this one, so it
    // is checked before dir is used.
    if (HasFatalFailure()) return;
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
    StorageDirTest::TearDown();
  }

  // Adds a data-file entry with the given number directly.
  void AddFile(std::int32_t number, const std::string& name, const std::string& prefix = "PRE") {
    // The buffer still holds the last record used; clearing it keeps old values out of the fields
    // not set below.
    dict->Qrxfil40.rec = DAT{};
    dict->Qrxfil40.rec.DATNUMB = number;
    dict->Qrxfil40.rec.DATNAME = Pad(name, 8);
    dict->Qrxfil40.rec.DATFULL = Pad(name, 255);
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

  std::unique_ptr<testing::RecordingPresenter> presenter;
  std::unique_ptr<Dictionary> dict;
};

}  // namespace vsk
