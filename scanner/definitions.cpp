/*
 * Stands between the scanner and the dictionary's tables: it registers a scanned file with its
 * fields and keys, reads field definitions back, and stores column positions and widths. The
 * number RegisterFile returns is handed to the field and key calls, where 0 or less means there is
 * no entry, so fields get default definitions and keys are skipped. Field data passes through the
 * one record buffer of Qrxfld40, so each method uses that buffer straight after the call that
 * fills it.
 */
#include "scanner/definitions.h"

#include <algorithm>
#include <climits>

#include "dictionary/dictionary.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/numbers.h"

namespace vsk {

namespace {

constexpr int kUpdateOperationError = 15;

// Copies the values out, so the result no longer depends on the table's buffer, which the next
// read overwrites.
FieldDef FromRecord(const FIE& f) {
  FieldDef d;
  d.FLDNUMB = f.FLDNUMB;
  d.SEQNUMB = f.SEQNUMB;
  d.FLDNAME = f.FLDNAME;
  d.FLDDESC = f.FLDDESC;
  d.PICTURE = f.PICTURE;
  d.FLDFLG8 = f.FLDFLG8;
  d.FLDCHOI = f.FLDCHOI;
  d.FLDLENG = f.FLDLENG;
  return d;
}

std::vector<FieldDef> Read(Dictionary& dict, std::int32_t datnumb, FieKey order) {
  std::vector<FIE> records;
  std::vector<FieldDef> out;
  // A failed read gives an empty list, which callers cannot tell from a file without fields.
  if (dict.ReadFields(datnumb, order, records) != kNoError) return out;
  out.reserve(records.size());
  for (const FIE& f : records) out.push_back(FromRecord(f));
  return out;
}

}  // namespace

int DefinitionNumber(std::string_view text) {
  // Clamping comes before the narrowing cast, so a value of 3000000000 becomes 2147483647 instead
  // of wrapping.
  const std::int64_t v = NumberToInt(TextToNumber(text));
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

bool Definitions::UseTables() {
  KeyedTable* tables[] = {&dictionary_.CLAVIEW, &dictionary_.Qrxfil40, &dictionary_.Qrxfld40, &dictionary_.Qrxkey40};
  for (std::size_t i = 0; i < std::size(tables); ++i) {
    // A failure gives back the tables already taken, last one first: if the third fails, the
    // second and then the first are released, and the failed one is not.
    if (!dictionary_.Use(*tables[i])) {
      while (i-- > 0) dictionary_.Release(*tables[i]);
      return false;
    }
  }
  return true;
}

// Balances one successful UseTables. After a false return nothing is held, so calling this would
// lower the use counts once too often.
void Definitions::ReleaseTables() {
  dictionary_.Release(dictionary_.CLAVIEW);
  dictionary_.Release(dictionary_.Qrxfil40);
  dictionary_.Release(dictionary_.Qrxfld40);
  dictionary_.Release(dictionary_.Qrxkey40);
}

std::int32_t Definitions::RegisterFile(std::string_view shortName, std::string_view filePrefix,
                                       std::int32_t recordLength) {
  if (!registering_) return 0;
  return dictionary_.RegisterFile(shortName, filePrefix, recordLength, cutNameCheck_);
}

FieldDefinition Definitions::RegisterField(std::int32_t datnumb, int n, const FieldDescriptor& d) {
  if (datnumb <= 0) return DefaultDefinition(n, d);
  dictionary_.RegisterField(datnumb, n, d.FldName, d.FldType, static_cast<std::int16_t>(d.FldLength));
  const FIE& f = dictionary_.Qrxfld40.rec;
  // Success is judged by the buffer, not by a return value: unless it holds this very file and
  // field, its contents belong to something else and the defaults are used.
  if (f.DATNUMB != datnumb || f.FLDNUMB != n) return DefaultDefinition(n, d);
  FieldDefinition def;
  def.picture = f.PICTURE;
  def.length = f.FLDLENG;
  def.seqnumb = f.SEQNUMB;
  // The width is kept as text in FLDCHOI, the field PutPlace and PutWidths write.
  def.width = DefinitionNumber(f.FLDCHOI);
  return def;
}

void Definitions::RegisterKey(std::int32_t datnumb, int k, const KeyDescriptor& d, KeyCase keyCase) {
  if (datnumb <= 0) return;
  std::vector<int> fields;
  for (const KeyComponent& c : d.components) fields.push_back(c.CompField);
  // A key that cannot be kept leaves the key list short; the scan goes on.
  // The header says whether the key allows duplicates, the key file whether
  // it compares case when its entries show it; whether it leaves out blank
  // values neither says, so that stays blank.
  const char unique = (d.KeyFlags & kKeyDuplicates) ? 'N' : 'Y';
  const char caseSensitive = keyCase == KeyCase::Kept ? 'Y' : keyCase == KeyCase::Ignored ? 'N' : ' ';
  dictionary_.RegisterKey(datnumb, k, d.KeyName, fields, unique, caseSensitive);
}

std::vector<FieldDef> Definitions::ByNumber(std::int32_t datnumb) { return Read(dictionary_, datnumb, FIE_KEY1); }

std::vector<FieldDef> Definitions::BySequence(std::int32_t datnumb) { return Read(dictionary_, datnumb, FIE_KEY4); }

std::optional<FieldDef> Definitions::Get(std::int32_t datnumb, std::int32_t fldnumb) {
  if (dictionary_.GetField(datnumb, fldnumb) != kNoError) return std::nullopt;
  return FromRecord(dictionary_.Qrxfld40.rec);
}

bool Definitions::PutPlace(std::int32_t datnumb, std::int32_t fldnumb, std::optional<std::int32_t> seqnumb,
                           int width) {
  // Reading the record first keeps its other values intact when it is written back; without a
  // seqnumb the stored order stays too.
  if (dictionary_.GetField(datnumb, fldnumb) != kNoError) return false;
  FIE& f = dictionary_.Qrxfld40.rec;
  if (seqnumb) f.SEQNUMB = *seqnumb;
  f.FLDCHOI = Pad(std::to_string(width), f.FLDCHOI.size());
  return dictionary_.PutQrxfld40() == 0;
}

// Stores all the widths in one transaction, so a failure part way leaves none of them changed.
bool Definitions::PutWidths(std::int32_t datnumb, const std::vector<std::pair<std::int32_t, int>>& widths) {
  if (widths.empty()) return true;
  Table<FIE>& table = dictionary_.Qrxfld40;
  auto failed = [&] {
    // The error is saved before the rollback and set again after it, because the rollback may
    // replace it and the message should report the original cause.
    const RunError error = LastError();
    table.Rollback();
    SetLastError(error.code, error.detail);
    StandardMessage(kUpdateOperationError, "Qrxfld40");
    return false;
  };
  // Nothing has begun when this fails, so it reports directly and skips the rollback in failed().
  if (table.Begin() != kNoError) {
    StandardMessage(kUpdateOperationError, "Qrxfld40");
    return false;
  }
  for (const auto& [fldnumb, width] : widths) {
    if (dictionary_.GetField(datnumb, fldnumb) != kNoError) {
      if (LastError().code == kRecordNotFound) continue;  // a field without a definition keeps no width
      return failed();
    }
    FIE& f = table.rec;
    f.FLDCHOI = Pad(std::to_string(width), f.FLDCHOI.size());
    const int rc = table.Put();
    if (rc != kNoError) return failed();
  }
  // The widths count as stored only once the commit succeeds; a failed commit is rolled back like
  // a failed write.
  if (table.Commit() != kNoError) return failed();
  return true;
}

}  // namespace vsk
