#pragma once
// The dictionary of scanned files: the tables Qrxfil40 (DAT), Qrxfld40 (FIE),
// Qrxkey40 (KEY) and CLAVIEW (CLV) in the storage file of the start-up
// directory, their use counters, the registration steps of the loader and the
// delete and write-back operations of the forms.
//
// Each table has one record buffer, `rec`, that every operation acts on: a
// form or list that reads a record leaves it there, and DelQrxfil40,
// PutQrxfil40 and the others work on it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/records.h"
#include "runtime/storage/keyedtable.h"

namespace vsk {

// Keys, in the order of each table's layout.
enum DatKey { DAT_KEY1, DAT_KEY2, DAT_KEY3, DAT_KEY4 };  // number; prefix+name; name+prefix; description+number
enum FieKey { FIE_KEY1, FIE_KEY2, FIE_KEY3, FIE_KEY4 };  // (DATNUMB, then) number; name; description; sequence
enum KeyKey { KEY_KEY1 };                                // DATNUMB, KEYNUMB (compares case)
enum ClvKey { CLV_RECNUM };                              // THDNUMB, RECNUMB

const RecordLayout<DAT>& DatLayout();
const RecordLayout<FIE>& FieLayout();
const RecordLayout<KEY>& KeyLayout();
const RecordLayout<CLV>& ClvLayout();
// The columns the storage's migration step adds to older dictionaries.
const std::vector<ColumnAddition>& DictionaryMigrations();

// The name of a dictionary table as messages show it: the start-up directory
// (without a trailing "/") followed by "/VESKOR22/!" and the table.
std::string DictionaryTableName(std::string_view startDirectory, std::string_view table);

// What registration writes into a new field definition for a descriptor type
// code: the type letter and the default display picture. None for codes
// without a letter (0 and 14 to 255), whose values are left as they are.
struct FieldTypeDefault {
  char letter;
  std::string picture;
};
std::optional<FieldTypeDefault> DefaultFieldType(int typeCode, int fieldLength);

class Dictionary {
 public:
  explicit Dictionary(std::string startDirectory);
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  const std::string& directory() const { return directory_; }

  Table<DAT> Qrxfil40;
  Table<FIE> Qrxfld40;
  Table<KEY> Qrxkey40;
  Table<CLV> CLAVIEW;

  // Use counters: the first use opens the table through StandardOpen
  // (created when missing), the last release closes it. Use returns false only
  // when the standard open ended the program. The first use of any table
  // brings an older storage up to date first (DictionaryMigrations).
  bool Use(KeyedTable& table);
  void Release(KeyedTable& table);
  std::int32_t Uses(const KeyedTable& table) const;

  // Registration, called by the loader with Qrxfil40 and Qrxfld40 in use.
  // Finds the entry of a scanned file by its whole name (up to the first ".")
  // and prefix, or adds it with the next number; returns its DAT:DATNUMB, or 0
  // when the entry could be neither found nor added. Qrxfil40.rec holds it.
  // A record length above 0 is kept in DAT:RECLENG (a found entry is brought
  // up to date with it).
  // Dictionaries of earlier versions kept only the first 8 characters of a
  // longer name: such an entry (whole name those 8 characters, same prefix)
  // is taken over, its whole name written, when isThisFile says that the file
  // last scanned under that cut name (given with the file's extension,
  // "CUSTOMER.DAT") is this one; otherwise the file gets an entry of its own.
  using CutNameCheck = std::function<bool(const std::string& cutShortName)>;
  std::int32_t RegisterFile(std::string_view shortName, std::string_view filePrefix, std::int32_t recordLength = 0,
                            const CutNameCheck& isThisFile = {});
  // Makes sure field definition (datnumb, fldnumb) describes the field: kept
  // when its name matches, refilled when the name differs, added when missing.
  // Qrxfld40.rec holds the definition afterwards. Does nothing for datnumb <= 0.
  // The first failure among a file's fields is shown ("Record Insert Error").
  void RegisterField(std::int32_t datnumb, std::int32_t fldnumb, std::string_view fldName, int typeCode,
                     std::int16_t fldLength);
  // Makes sure key k (from 1) of a scanned file has its definition: the
  // name (the part after the record prefix's ":", 12 characters) and the
  // component fields as the file's key descriptor gives them. A definition
  // already there keeps the user's description and attributes. What the file
  // tells of an attribute (unique, case sensitive: 'Y' or 'N', ' ' when it
  // does not say) fills one that is still blank, so the key form shows what
  // is known. Keys past
  // the 35th (a one-character number: 1-9, then A-Z) are not kept. Qrxkey40
  // must be in use. False when the definition could not be written.
  bool RegisterKey(std::int32_t datnumb, int k, std::string_view keyName, const std::vector<int>& fields,
                   char unique = ' ', char caseSensitive = ' ');

  // The forms' operations on the current record: 0 done, 1 failed (with the
  // standard message shown).
  int DelQrxfil40();  // with every field and key definition of the file
  int DelQrxfld40();
  int DelQrxkey40();
  int PutQrxfil40();
  int PutQrxfld40();
  int PutQrxkey40();

  // Access paths. Each returns the table's error code (0 = found / done).
  // A file's field definitions in a key's order (FIE_KEY1 number, FIE_KEY4
  // sequence, ...), read while FIE:DATNUMB stays the same; Qrxfld40.rec is
  // left at the last record read.
  int ReadFields(std::int32_t datnumb, FieKey order, std::vector<FIE>& out);
  int GetField(std::int32_t datnumb, std::int32_t fldnumb);   // by FIE_KEY1 into Qrxfld40.rec
  int FindField(std::int32_t datnumb, std::string_view fldName);  // by FIE_KEY2 into Qrxfld40.rec
  int FindFile(std::string_view datName, std::string_view datPref);
  // The code page last chosen for a file, by its whole name (up to the first
  // ".") under any prefix: "" when no entry of that name holds one. Needs
  // Qrxfil40 in use; Qrxfil40.rec is left on the last entry read.
  std::string LastCodePage(std::string_view shortName);
  // Stores the code page's name in entry datnumb (read again first, so what
  // others changed in it stays); 0 or the error.
  int StoreCodePage(std::int32_t datnumb, std::string_view codePage);  // whole name, by DAT_KEY3 into Qrxfil40.rec

 private:
  bool DeleteChildren(KeyedTable& table, int key, std::int32_t datnumb, const char* tableName);

  std::string directory_;
  std::map<const KeyedTable*, std::int32_t> uses_;
  bool migrated_ = false;
  bool fieldFailureShown_ = false;  // for the file registered last
};

// The directory whose storage file serves as the dictionary of a start-up
// directory: that directory when the user may write in it, else the user's
// data directory ($XDG_DATA_HOME/VESKOR22, by default ~/.local/share/VESKOR22),
// made when missing. (The storage's journal needs files beside it, so a
// dictionary in a directory that cannot be written cannot be shared safely.)
std::string DictionaryDirectory(std::string_view startDirectory);

// The program's dictionary, set up by the start-up from the current directory.
void SetDictionary(Dictionary* dictionary);
Dictionary* GetDictionary();

}  // namespace vsk
