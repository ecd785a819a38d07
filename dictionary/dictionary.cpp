#include "dictionary/dictionary.h"

#include <utility>

#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/storage/stdopen.h"

namespace vsk {

namespace {

Dictionary* g_dictionary = nullptr;

// The start-up directory without trailing separators ("" for the root).
std::string Base(std::string_view dir) {
  std::string b(dir);
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b;
}

std::string StorageDirectory(std::string_view dir) {
  std::string b = Base(dir);
  return b.empty() ? std::string("/") : b;
}

}  // namespace

std::string DictionaryTableName(std::string_view startDirectory, std::string_view table) {
  return Base(startDirectory) + "/VESKOR22/!" + std::string(table);
}

Dictionary::Dictionary(std::string startDirectory)
    : Qrxfil40(DatLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "Qrxfil40")),
      Qrxfld40(FieLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "Qrxfld40")),
      Qrxkey40(KeyLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "Qrxkey40")),
      CLAVIEW(ClvLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "CLAVIEW")),
      directory_(std::move(startDirectory)) {}

bool Dictionary::Use(KeyedTable& table) {
  std::int32_t& n = uses_[&table];
  if (n == 0 && !migrated_) {
    // A storage that cannot be brought up to date is reported by the standard
    // open below (a damaged file, or a table that lacks a column).
    migrated_ = MigrateStorage(Qrxfil40.directory(), {&Qrxfil40, &Qrxfld40, &Qrxkey40, &CLAVIEW},
                               DictionaryMigrations()) == kNoError;
  }
  if (n == 0 && !StandardOpen(table)) return false;
  ++n;
  return true;
}

void Dictionary::Release(KeyedTable& table) {
  auto it = uses_.find(&table);
  if (it == uses_.end() || it->second == 0) return;
  if (--it->second == 0) table.Close();
}

std::int32_t Dictionary::Uses(const KeyedTable& table) const {
  auto it = uses_.find(&table);
  return it == uses_.end() ? 0 : it->second;
}

int Dictionary::ReadFields(std::int32_t datnumb, FieKey order, std::vector<FIE>& out) {
  out.clear();
  // Position at (datnumb, lowest value of the key's other component).
  Qrxfld40.ClearRecord();
  Row r = Qrxfld40.CurrentRow();
  const KeyDesc& key = Qrxfld40.desc().keys[order];
  for (std::size_t i = 1; i < key.components.size(); ++i) {
    int col = Qrxfld40.ColumnIndex(key.components[i]);
    r[col] = LowestValue(Qrxfld40.desc().columns[col]);
  }
  Qrxfld40.SetRow(std::move(r));
  Qrxfld40.rec.DATNUMB = datnumb;
  if (int rc = Qrxfld40.Set(order)) return rc;
  while (true) {
    int rc = Qrxfld40.Next();
    if (rc == kRecordNotAvailable) break;
    if (rc) return rc;
    if (Qrxfld40.rec.DATNUMB != datnumb) break;
    out.push_back(Qrxfld40.rec);
  }
  ClearLastError();
  return kNoError;
}

int Dictionary::GetField(std::int32_t datnumb, std::int32_t fldnumb) {
  Qrxfld40.rec.DATNUMB = datnumb;
  Qrxfld40.rec.FLDNUMB = fldnumb;
  return Qrxfld40.Get(FIE_KEY1);
}

int Dictionary::FindField(std::int32_t datnumb, std::string_view fldName) {
  Qrxfld40.rec.DATNUMB = datnumb;
  Qrxfld40.rec.FLDNAME = Pad(fldName, 16);
  return Qrxfld40.Get(FIE_KEY2);
}

int Dictionary::FindFile(std::string_view datName, std::string_view datPref) {
  Qrxfil40.rec.DATNAME = Pad(datName, 8);
  Qrxfil40.rec.DATFULL = Pad(datName, 255);
  Qrxfil40.rec.DATPREF = Pad(datPref, 3);
  return Qrxfil40.Get(DAT_KEY3);
}

void SetDictionary(Dictionary* dictionary) { g_dictionary = dictionary; }
Dictionary* GetDictionary() { return g_dictionary; }

}  // namespace vsk
