// The loader's registration of a scanned file and its fields.
#include "dictionary/dictionary.h"

#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk {

std::int32_t Dictionary::RegisterFile(std::string_view shortName, std::string_view filePrefix) {
  const std::string_view name = shortName.substr(0, shortName.find('.'));
  const std::string prefix = Pad(filePrefix, 3);
  DAT& dat = Qrxfil40.rec;
  if (FindFile(name, prefix) == kNoError) {
    Qrxfil40.Put();  // written back unchanged; a failure goes unnoticed
    return dat.DATNUMB;
  }
  // The highest number up to 99999; numbers above are passed over.
  std::int32_t highest = 0;
  dat.DATNUMB = 99999;
  if (Qrxfil40.Set(DAT_KEY1) == kNoError && Qrxfil40.Previous() == kNoError && dat.DATNUMB > 0)
    highest = dat.DATNUMB;
  dat = DAT{};
  dat.DATNAME = Pad(name, 8);
  dat.DATFULL = Pad(name, 255);
  dat.DATPREF = prefix;
  dat.DATNUMB = highest + 1;
  // Without an entry the fields have nothing to belong to: registering them
  // under this number could overwrite another file's definitions.
  if (Qrxfil40.Add() != kNoError) return 0;
  return dat.DATNUMB;
}

void Dictionary::RegisterField(std::int32_t datnumb, std::int32_t fldnumb, std::string_view fldName, int typeCode,
                               std::int16_t fldLength) {
  if (datnumb <= 0) return;
  const std::string name = Pad(fldName, 16);
  FIE& fie = Qrxfld40.rec;
  auto fill = [&] {
    fie.DATNUMB = datnumb;
    fie.FLDNUMB = fldnumb;
    fie.SEQNUMB = fldnumb;
    fie.FLDNAME = name;
    fie.FLDFLG8.assign(1, '1');
    if (auto d = DefaultFieldType(typeCode, fldLength)) {
      fie.FLDTYPE = std::string(1, d->letter);
      fie.PICTURE = Pad(d->picture, 12);
    }
    fie.FLDLENG = fldLength;
  };
  fie.DATNUMB = datnumb;
  fie.FLDNUMB = fldnumb;
  if (Qrxfld40.Get(FIE_KEY1) == kNoError) {
    if (fie.FLDNAME == name) return;  // the user's description, picture, width and order survive
    fill();
    Qrxfld40.Put();  // failures go unnoticed, as in the whole load
    return;
  }
  fie = FIE{};
  fill();
  Qrxfld40.Add();
}

}  // namespace vsk
