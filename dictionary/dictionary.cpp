/*
 * Opens the dictionary tables on demand and looks up or stores records through each table's single
 * buffer, rec. A lookup puts its key values into rec and the read leaves its result there, so
 * whatever the buffer held before is lost. Use comes before any lookup and is paired with Release,
 * since a count per table decides when it opens and closes. The path helpers settle which
 * directory holds the storage and how messages name its tables.
 */
#include "dictionary/dictionary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
  // Base turns "/" into "", so the root is restored here; "/data/" becomes "/data".
  return b.empty() ? std::string("/") : b;
}

// Creates dir and its parents; true when it is a directory afterwards.
bool MakeDirectories(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = dir.find_last_of('/');
  // Parents are made first; the slash > 0 test ends the recursion at a top-level name such as
  // "/a".
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash))) return false;
  // EEXIST counts as success because another process may create the directory after the stat
  // above.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string DictionaryDirectory(std::string_view startDirectory) {
  const std::string start = StorageDirectory(startDirectory);
  if (::access(start.c_str(), W_OK | X_OK) == 0) return start;
  std::string base;
  // A relative XDG_DATA_HOME is ignored and HOME is tried instead.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    return start;  // nowhere else to go: the standard open reports what fails there
  }
  const std::string dir = Base(base) + "/VESKOR22";
  return MakeDirectories(dir) ? dir : start;
}

std::string DictionaryTableName(std::string_view startDirectory, std::string_view table) {
  return Base(startDirectory) + "/VESKOR22/!" + std::string(table);
}

// Members are initialised in declaration order, and directory_ is declared after the tables, so
// startDirectory is moved from only once they have read it.
Dictionary::Dictionary(std::string startDirectory)
    : Qrxfil40(DatLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "Qrxfil40")),
      Qrxfld40(FieLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "Qrxfld40")),
      Qrxkey40(KeyLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "Qrxkey40")),
      CLAVIEW(ClvLayout(), StorageDirectory(startDirectory), DictionaryTableName(startDirectory, "CLAVIEW")),
      directory_(std::move(startDirectory)) {}

bool Dictionary::Use(KeyedTable& table) {
  // A table not seen before gets a count of 0 here.
  std::int32_t& n = uses_[&table];
  if (n == 0 && !migrated_) {
    // A storage that cannot be brought up to date is reported by the standard
    // open below (a damaged file, or a table that lacks a column).
    migrated_ = MigrateStorage(Qrxfil40.directory(), {&Qrxfil40, &Qrxfld40, &Qrxkey40, &CLAVIEW},
                               DictionaryMigrations()) == kNoError;
  }
  if (n == 0 && !StandardOpen(table)) return false;
  // Counted only after a successful open, so a Use that returned false needs no Release.
  ++n;
  return true;
}

void Dictionary::Release(KeyedTable& table) {
  auto it = uses_.find(&table);
  // A surplus Release is ignored, which keeps the count from going below 0.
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
  // Starts at 1 because component 0 is DATNUMB, which is set after SetRow has replaced the whole
  // record.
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
    // For datnumb 5 the loop ends at the first record of a higher number, which then stays in rec.
    if (Qrxfld40.rec.DATNUMB != datnumb) break;
    out.push_back(Qrxfld40.rec);
  }
  // Reaching the end of the table is the normal finish, so its error is not left for a later
  // LastError check.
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

std::string Dictionary::LastCodePage(std::string_view shortName) {
  const std::string name = Upper(Clip(shortName.substr(0, shortName.find('.'))));
  DAT& dat = Qrxfil40.rec;
  // The cleared record leaves the prefix blank, so reading starts ahead of the name's prefixed
  // entries.
  dat = DAT{};
  dat.DATFULL = Pad(name, 255);
  if (Qrxfil40.Set(DAT_KEY3) != kNoError) return {};
  // Entries of one name differ by prefix only; a few at most.
  for (int i = 0; i < 1000 && Qrxfil40.Next() == kNoError; ++i) {
    if (Upper(Clip(dat.DATFULL)) != name) break;
    if (!Clip(dat.CODEPAGE).empty()) return Clip(dat.CODEPAGE);
  }
  return {};
}

int Dictionary::StoreCodePage(std::int32_t datnumb, std::string_view codePage) {
  DAT& dat = Qrxfil40.rec;
  dat.DATNUMB = datnumb;
  if (const int rc = Qrxfil40.Get(DAT_KEY1); rc != kNoError) return rc;
  // An unchanged code page costs no write.
  if (Clip(dat.CODEPAGE) == codePage) return kNoError;
  dat.CODEPAGE = Pad(codePage, 10);
  return Qrxfil40.Put();
}

// Only the pointer is kept: the caller owns the dictionary and must keep it alive while it is set.
void SetDictionary(Dictionary* dictionary) { g_dictionary = dictionary; }
Dictionary* GetDictionary() { return g_dictionary; }

}  // namespace vsk
