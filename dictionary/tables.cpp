// The layouts of the dictionary tables: one column per record field, one
// index per key. Text components compare without case, except in KEY:KEY1.
#include "dictionary/dictionary.h"

#include "format/fieldtype.h"
#include "runtime/fixedtext.h"

namespace vsk {

const RecordLayout<DAT>& DatLayout() {
  static const RecordLayout<DAT> layout{
      "Qrxfil40",
      {LongField("DATNUMB", &DAT::DATNUMB), StringField("DATDESC", 30, &DAT::DATDESC),
       StringField("DATNAME", 8, &DAT::DATNAME), StringField("DATPREF", 3, &DAT::DATPREF),
       StringField("CREFLAG", 1, &DAT::CREFLAG), StringField("RCLFLAG", 1, &DAT::RCLFLAG),
       LongField("RECLENG", &DAT::RECLENG), StringField("DATFULL", 255, &DAT::DATFULL),
       StringField("CODEPAGE", 10, &DAT::CODEPAGE)},
      {{"DAT_KEY1", {"DATNUMB"}, true, false},
       {"DAT_KEY2", {"DATPREF", "DATFULL"}, true, false},
       {"DAT_KEY3", {"DATFULL", "DATPREF"}, true, false},
       {"DAT_KEY4", {"DATDESC", "DATNUMB"}, false, false}},
      // An entry whose 8-character name is not the start of its whole name
      // (typed in by the user, or renamed) is known by that name.
      [](DAT& d) {
        std::string start = Clip(d.DATFULL).substr(0, 8);
        if (Pad(start, 8) != d.DATNAME) d.DATFULL = Pad(Clip(d.DATNAME), 255);
      }};
  return layout;
}

const RecordLayout<FIE>& FieLayout() {
  static const RecordLayout<FIE> layout{
      "Qrxfld40",
      {LongField("DATNUMB", &FIE::DATNUMB), LongField("FLDNUMB", &FIE::FLDNUMB),
       StringField("FLDNAME", 16, &FIE::FLDNAME), StringField("FLDDESC", 30, &FIE::FLDDESC),
       StringField("FLDTYPE", 1, &FIE::FLDTYPE), StringField("PICTURE", 12, &FIE::PICTURE),
       StringField("FLDFLG1", 1, &FIE::FLDFLG1), StringField("FLDFLG2", 1, &FIE::FLDFLG2),
       StringField("FLDFLG3", 1, &FIE::FLDFLG3), StringField("FLDFLG4", 1, &FIE::FLDFLG4),
       StringField("FLDFLG5", 1, &FIE::FLDFLG5), StringField("FLDFLG6", 1, &FIE::FLDFLG6),
       StringField("FLDFLG7", 1, &FIE::FLDFLG7), StringField("FLDFLG8", 1, &FIE::FLDFLG8),
       StringField("FLDCHOI", 76, &FIE::FLDCHOI), ShortField("FLDLENG", &FIE::FLDLENG),
       LongField("SEQNUMB", &FIE::SEQNUMB)},
      {{"FIE_KEY1", {"DATNUMB", "FLDNUMB"}, true, false},
       {"FIE_KEY2", {"DATNUMB", "FLDNAME"}, false, false},
       {"FIE_KEY3", {"DATNUMB", "FLDDESC"}, false, false},
       {"FIE_KEY4", {"DATNUMB", "SEQNUMB"}, false, false}}};
  return layout;
}

const RecordLayout<KEY>& KeyLayout() {
  static const RecordLayout<KEY> layout{
      "Qrxkey40",
      {LongField("DATNUMB", &KEY::DATNUMB), StringField("KEYNUMB", 1, &KEY::KEYNUMB),
       StringField("KEYTYPE", 1, &KEY::KEYTYPE), StringField("KEYNAME", 12, &KEY::KEYNAME),
       StringField("KEYDESC", 30, &KEY::KEYDESC), StringField("KEYUNIQ", 1, &KEY::KEYUNIQ),
       StringField("KEYCASE", 1, &KEY::KEYCASE), StringField("KEYEXCL", 1, &KEY::KEYEXCL),
       ShortField("FIELD01", &KEY::FIELD01), ShortField("FIELD02", &KEY::FIELD02),
       ShortField("FIELD03", &KEY::FIELD03), ShortField("FIELD04", &KEY::FIELD04),
       ShortField("FIELD05", &KEY::FIELD05), ShortField("FIELD06", &KEY::FIELD06),
       ShortField("FIELD07", &KEY::FIELD07)},
      {{"KEY_KEY1", {"DATNUMB", "KEYNUMB"}, true, true}}};
  return layout;
}

const RecordLayout<CLV>& ClvLayout() {
  static const RecordLayout<CLV> layout{
      "CLAVIEW",
      {LongField("THDNUMB", &CLV::THDNUMB), LongField("RECNUMB", &CLV::RECNUMB), ByteField("RECSTAT", &CLV::RECSTAT),
       LongField("DELCHAIN", &CLV::DELCHAIN), StringField("RECDATA", static_cast<int>(CLV::kDataSize), &CLV::RECDATA)},
      {{"CLV_RECNUM", {"THDNUMB", "RECNUMB"}, true, false}}};
  return layout;
}

// Columns that dictionaries written by earlier versions lack, added by the
// storage's migration step on first open. One line per column; `fill` gives
// the value for the entries already there ("" for blank or 0).
const std::vector<ColumnAddition>& DictionaryMigrations() {
  static const std::vector<ColumnAddition> steps{
      {"Qrxfil40", "DATFULL", "DATNAME"},  // entries made before whole names were kept
      {"Qrxfil40", "CODEPAGE", ""},        // entries made before code pages were kept: none chosen
  };
  return steps;
}

std::optional<FieldTypeDefault> DefaultFieldType(int typeCode, int fieldLength) {
  const auto letter = TypeLetter(typeCode);
  if (!letter) return std::nullopt;
  return FieldTypeDefault{*letter, *DefaultPicture(typeCode, fieldLength)};
}

}  // namespace vsk
