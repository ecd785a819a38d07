// The loader's registration of a scanned file and its fields.
#include "dictionary/dictionary.h"

#include <algorithm>

#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace vsk {

namespace {

constexpr int kRecordInsertError = 14;

}  // namespace

std::int32_t Dictionary::RegisterFile(std::string_view shortName, std::string_view filePrefix,
                                      std::int32_t recordLength, const CutNameCheck& isThisFile) {
  const std::string_view name = shortName.substr(0, shortName.find('.'));
  const std::string prefix = Pad(filePrefix, 3);
  DAT& dat = Qrxfil40.rec;
  fieldFailureShown_ = false;
  // The look-up, the highest number and the add are one transaction: copies
  // registering at once wait for each other (up to the busy timeout) instead
  // of taking the same number. A failure is shown, never passed over.
  auto failed = [&] {
    const RunError error = LastError();
    Qrxfil40.Rollback();
    SetLastError(error.code, error.detail);
    StandardMessage(kRecordInsertError);
    return 0;
  };
  if (Qrxfil40.Begin() != kNoError) {
    StandardMessage(kRecordInsertError);
    return 0;
  }
  if (FindFile(name, prefix) == kNoError) {
    if (recordLength > 0) dat.RECLENG = recordLength;
    if (Qrxfil40.Put() != kNoError) return failed();  // written back, its other fields unchanged
    if (Qrxfil40.Commit() != kNoError) return failed();
    return dat.DATNUMB;
  }
  if (LastError().code != kRecordNotFound) return failed();
  if (name.size() > 8 && isThisFile) {
    const std::string cut(name.substr(0, 8));
    if (FindFile(cut, prefix) == kNoError) {
      if (Upper(Clip(dat.DATFULL)) == Upper(cut) && isThisFile(cut + std::string(shortName.substr(name.size())))) {
        dat.DATFULL = Pad(name, 255);
        if (recordLength > 0) dat.RECLENG = recordLength;
        if (Qrxfil40.Put() != kNoError) return failed();
        if (Qrxfil40.Commit() != kNoError) return failed();
        return dat.DATNUMB;
      }
    } else if (LastError().code != kRecordNotFound) {
      return failed();
    }
  }
  // The highest number below 99999; 99999 and numbers above are passed over,
  // so the new number never leaves the range. Previous reads the entry at or
  // before the position, hence the position one below the top.
  std::int32_t highest = 0;
  dat.DATNUMB = 99998;
  if (Qrxfil40.Set(DAT_KEY1) == kNoError && Qrxfil40.Previous() == kNoError && dat.DATNUMB > 0)
    highest = dat.DATNUMB;
  else if (LastError().code != kRecordNotAvailable)
    return failed();
  dat = DAT{};
  dat.DATNAME = Pad(name, 8);
  dat.DATFULL = Pad(name, 255);
  dat.DATPREF = prefix;
  dat.RECLENG = std::max<std::int32_t>(recordLength, 0);
  dat.DATNUMB = highest + 1;
  // Without an entry the fields have nothing to belong to: registering them
  // under this number could overwrite another file's definitions.
  if (Qrxfil40.Add() != kNoError) return failed();
  if (Qrxfil40.Commit() != kNoError) return failed();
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
  // The first failure of a file's fields is shown once; the load goes on with
  // the descriptor's own values for the fields that could not be kept.
  auto failed = [&] {
    if (fieldFailureShown_) return;
    fieldFailureShown_ = true;
    StandardMessage(kRecordInsertError);
  };
  fie.DATNUMB = datnumb;
  fie.FLDNUMB = fldnumb;
  if (Qrxfld40.Get(FIE_KEY1) == kNoError) {
    if (fie.FLDNAME == name) {
      // The user's description, picture, width and order survive; a length
      // or type that no longer matches the file's (another file under the
      // same entry, a restructured file) is taken from the file, with the
      // type's default picture when the type changed.
      const auto d = DefaultFieldType(typeCode, fldLength);
      const bool typeChanged = d && Clip(fie.FLDTYPE) != std::string(1, d->letter);
      if (fie.FLDLENG == fldLength && !typeChanged) return;
      fie.FLDLENG = fldLength;
      if (typeChanged) {
        fie.FLDTYPE = std::string(1, d->letter);
        fie.PICTURE = Pad(d->picture, 12);
      }
      if (Qrxfld40.Put() != kNoError) failed();
      return;
    }
    fill();
    if (Qrxfld40.Put() != kNoError) failed();
    return;
  }
  if (LastError().code != kRecordNotFound) return failed();
  fie = FIE{};
  fill();
  if (Qrxfld40.Add() != kNoError) failed();
}

bool Dictionary::RegisterKey(std::int32_t datnumb, int k, std::string_view keyName, const std::vector<int>& fields,
                             char unique, char caseSensitive) {
  if (datnumb <= 0 || k < 1 || k > 35) return true;
  const std::string number(1, static_cast<char>(k <= 9 ? '0' + k : 'A' + (k - 10)));
  std::string_view own = keyName.substr(0, keyName.find_last_not_of(' ') + 1);
  if (const std::size_t colon = own.find(':'); colon != std::string_view::npos) own.remove_prefix(colon + 1);
  const std::string name = Pad(own.substr(0, 12), 12);
  std::int16_t slots[7] = {};
  for (std::size_t i = 0; i < fields.size() && i < 7; ++i)
    slots[i] = static_cast<std::int16_t>(std::clamp(fields[i], 0, 32767));
  KEY& key = Qrxkey40.rec;
  auto fill = [&] {
    key.KEYNAME = name;
    std::int16_t* into[7] = {&key.FIELD01, &key.FIELD02, &key.FIELD03, &key.FIELD04,
                             &key.FIELD05, &key.FIELD06, &key.FIELD07};
    for (int i = 0; i < 7; ++i) *into[i] = slots[i];
    if (unique != ' ' && Clip(key.KEYUNIQ).empty()) key.KEYUNIQ = std::string(1, unique);
    if (caseSensitive != ' ' && Clip(key.KEYCASE).empty()) key.KEYCASE = std::string(1, caseSensitive);
  };
  key = KEY{};
  key.DATNUMB = datnumb;
  key.KEYNUMB = number;
  if (Qrxkey40.Get(KEY_KEY1) == kNoError) {
    const KEY before = key;
    fill();
    return key == before || Qrxkey40.Put() == kNoError;
  }
  if (LastError().code != kRecordNotFound) return false;
  key = KEY{};
  key.DATNUMB = datnumb;
  key.KEYNUMB = number;
  fill();
  return Qrxkey40.Add() == kNoError;
}

}  // namespace vsk
