#pragma once
// The records of the dictionary tables. Texts are blank-padded to their field
// width; a default-constructed record is a cleared one (blanks and zeros).
// CLV, the record buffer of a scanned file, comes from the format layer.
#include <cstdint>
#include <string>

#include "format/record.h"

namespace vsk {

// Qrxfil40: one entry per data file.
struct DAT {
  std::int32_t DATNUMB = 0;
  std::string DATDESC = std::string(30, ' ');
  std::string DATNAME = std::string(8, ' ');
  std::string DATPREF = std::string(3, ' ');
  std::string CREFLAG = std::string(1, ' ');
  std::string RCLFLAG = std::string(1, ' ');
  std::int32_t RECLENG = 0;
  // The file's whole name up to its first "." (DATNAME keeps its first 8
  // characters for display); the entry is found by this one.
  std::string DATFULL = std::string(255, ' ');
  // The code page the file was last scanned in ("CP1252", ...); blank: none chosen yet.
  std::string CODEPAGE = std::string(10, ' ');
  bool operator==(const DAT&) const = default;
};

// Qrxfld40: one definition per field of a data file.
struct FIE {
  std::int32_t DATNUMB = 0;
  std::int32_t FLDNUMB = 0;
  std::string FLDNAME = std::string(16, ' ');
  std::string FLDDESC = std::string(30, ' ');
  std::string FLDTYPE = std::string(1, ' ');
  std::string PICTURE = std::string(12, ' ');
  // FLDFLAG: flags 1 to 3 are shown by the field list, 8 is the grid's shown flag.
  std::string FLDFLG1 = std::string(1, ' ');
  std::string FLDFLG2 = std::string(1, ' ');
  std::string FLDFLG3 = std::string(1, ' ');
  std::string FLDFLG4 = std::string(1, ' ');
  std::string FLDFLG5 = std::string(1, ' ');
  std::string FLDFLG6 = std::string(1, ' ');
  std::string FLDFLG7 = std::string(1, ' ');
  std::string FLDFLG8 = std::string(1, ' ');
  std::string FLDCHOI = std::string(76, ' ');  // the grid's column width, as a number in text
  std::int16_t FLDLENG = 0;
  std::int32_t SEQNUMB = 0;
  bool operator==(const FIE&) const = default;
};

// Qrxkey40: key definitions typed in by the user.
struct KEY {
  std::int32_t DATNUMB = 0;
  std::string KEYNUMB = std::string(1, ' ');
  std::string KEYTYPE = std::string(1, ' ');
  std::string KEYNAME = std::string(12, ' ');
  std::string KEYDESC = std::string(30, ' ');
  std::string KEYUNIQ = std::string(1, ' ');
  std::string KEYCASE = std::string(1, ' ');
  std::string KEYEXCL = std::string(1, ' ');
  // FLDLIST: the field numbers of the key's components, 0 in an empty slot.
  std::int16_t FIELD01 = 0;
  std::int16_t FIELD02 = 0;
  std::int16_t FIELD03 = 0;
  std::int16_t FIELD04 = 0;
  std::int16_t FIELD05 = 0;
  std::int16_t FIELD06 = 0;
  std::int16_t FIELD07 = 0;
  bool operator==(const KEY&) const = default;
};

// CLAVIEW holds CLV records, the record buffer of format/record.h.

}  // namespace vsk
