#pragma once
// The scanner's access to the dictionary: the use of its tables, the
// registration steps of the load and the field definitions (Qrxfld40) that
// drive the grid's columns. Kept apart from the record code so that the
// dictionary's records and the scanned file's record buffer never meet in one
// translation unit.
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/header.h"
#include "format/keycase.h"

namespace vsk {

class Dictionary;

// What the scanner uses of one field definition (FIE), texts blank-padded as stored.
struct FieldDef {
  std::int32_t FLDNUMB = 0;
  std::int32_t SEQNUMB = 0;
  std::string FLDNAME;
  std::string FLDDESC;
  std::string PICTURE;
  std::string FLDFLG8;  // the grid's shown flag, a number in text
  std::string FLDCHOI;  // the grid's column width, a number in text
  std::int16_t FLDLENG = 0;
};

// The whole number a definition's text holds (FIE:FLDCHOI, FIE:FLDFLG8), 0 when none.
int DefinitionNumber(std::string_view text);

class Definitions {
 public:
  explicit Definitions(Dictionary& dictionary) : dictionary_(dictionary) {}

  Dictionary& dictionary() { return dictionary_; }

  // The scanner's tables, CLAVIEW, Qrxfil40, Qrxfld40 and Qrxkey40, through
  // their use counts. Use is all or nothing: false (nothing left in use) when a
  // standard open ended the program.
  bool UseTables();
  void ReleaseTables();

  // The registration steps of the load (Qrxfil40 and Qrxfld40 in use).
  std::int32_t RegisterFile(std::string_view shortName, std::string_view filePrefix, std::int32_t recordLength = 0);
  // Whether an entry of an earlier version under the file's cut name is this
  // file's (see Dictionary::RegisterFile); none: never taken over.
  // Off: RegisterFile registers nothing and answers 0 (the tables are not in use).
  void SetRegistering(bool on) { registering_ = on; }
  void SetCutNameCheck(std::function<bool(const std::string&)> check) { cutNameCheck_ = std::move(check); }
  // Registers field n and hands back what its definition gives the field
  // table; the default definition when the file has no entry (datnumb 0).
  FieldDefinition RegisterField(std::int32_t datnumb, int n, const FieldDescriptor& d);
  // Key k's definition in the dictionary, from the file's key descriptor.
  void RegisterKey(std::int32_t datnumb, int k, const KeyDescriptor& d, KeyCase keyCase = KeyCase::Unknown);

  // A file's definitions in the order of FIE:KEY1 (field number) or FIE:KEY4
  // (sequence number); empty when the table cannot be read.
  std::vector<FieldDef> ByNumber(std::int32_t datnumb);
  std::vector<FieldDef> BySequence(std::int32_t datnumb);
  std::optional<FieldDef> Get(std::int32_t datnumb, std::int32_t fldnumb);

  // Writes the field's width into FIE:FLDCHOI and, when given, its place into
  // FIE:SEQNUMB. False when the field has no definition, or when the write
  // failed (reported through the standard message).
  bool PutPlace(std::int32_t datnumb, std::int32_t fldnumb, std::optional<std::int32_t> seqnumb, int width);
  // The widths of several columns (field number, width) in one transaction:
  // a dictionary held by another copy is waited for once (up to the busy
  // timeout) and reported once ("Update Operation Error"), not per column.
  bool PutWidths(std::int32_t datnumb, const std::vector<std::pair<std::int32_t, int>>& widths);

 private:
  Dictionary& dictionary_;
  bool registering_ = true;
  std::function<bool(const std::string&)> cutNameCheck_;
};

}  // namespace vsk
