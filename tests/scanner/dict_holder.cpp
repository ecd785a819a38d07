/*
 * Gives tests direct access to the stored definitions of one Dictionary, which the holder creates
 * on a directory and owns. The setters share one path: Update reads the field's record into the
 * Qrxfld40 buffer, a small function changes one member there, and Put writes the record back. The
 * read has to come first, because Put stores what the buffer holds. Counts and lookups go through
 * the same Dictionary.
 */
#include "dict_holder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dictionary/dictionary.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk::scantest {

DictionaryHolder::DictionaryHolder(const std::string& dir) : dictionary_(new Dictionary(dir)) {}
// Defined here because the header only declares Dictionary, and delete needs the complete type to
// run its destructor.
DictionaryHolder::~DictionaryHolder() { delete dictionary_; }

std::vector<FieldDef> DictionaryHolder::Fields(std::int32_t datnumb) { return Definitions(*dictionary_).ByNumber(datnumb); }

namespace {

// The change is a plain function pointer, so the lambdas passed in cannot capture, and the new
// value travels as text instead. A failed ASSERT leaves only this function; the caller carries on
// with the failure recorded.
void Update(Dictionary& d, std::int32_t datnumb, std::int32_t fldnumb, void (*change)(FIE&, const std::string&),
            const std::string& value) {
  ASSERT_EQ(d.GetField(datnumb, fldnumb), kNoError) << "field " << fldnumb;
  change(d.Qrxfld40.rec, value);
  ASSERT_EQ(d.Qrxfld40.Put(), kNoError) << LastError().detail;
}

}  // namespace

void DictionaryHolder::SetDescription(std::int32_t datnumb, std::int32_t fldnumb, const std::string& desc) {
  Update(*dictionary_, datnumb, fldnumb, [](FIE& f, const std::string& v) { f.FLDDESC = Pad(v, 30); }, desc);
}
void DictionaryHolder::SetShown(std::int32_t datnumb, std::int32_t fldnumb, bool shown) {
  Update(*dictionary_, datnumb, fldnumb, [](FIE& f, const std::string& v) { f.FLDFLG8 = v; }, shown ? "1" : "0");
}
void DictionaryHolder::SetSequence(std::int32_t datnumb, std::int32_t fldnumb, std::int32_t seqnumb) {
  Update(*dictionary_, datnumb, fldnumb, [](FIE& f, const std::string& v) { f.SEQNUMB = std::stoi(v); },
         std::to_string(seqnumb));
}
void DictionaryHolder::SetWidth(std::int32_t datnumb, std::int32_t fldnumb, const std::string& fldchoi) {
  Update(*dictionary_, datnumb, fldnumb, [](FIE& f, const std::string& v) { f.FLDCHOI = Pad(v, 76); }, fldchoi);
}
void DictionaryHolder::SetPicture(std::int32_t datnumb, std::int32_t fldnumb, const std::string& picture) {
  Update(*dictionary_, datnumb, fldnumb, [](FIE& f, const std::string& v) { f.PICTURE = Pad(v, 12); }, picture);
}
void DictionaryHolder::DeleteField(std::int32_t datnumb, std::int32_t fldnumb) {
  ASSERT_EQ(dictionary_->GetField(datnumb, fldnumb), kNoError);
  ASSERT_EQ(dictionary_->Qrxfld40.Delete(), kNoError);
}
long long DictionaryHolder::CountFiles() {
  std::int64_t n = -1;
  dictionary_->Qrxfil40.Records(n);
  return n;
}
long long DictionaryHolder::CountFields(std::int32_t datnumb) {
  return static_cast<long long>(Fields(datnumb).size());
}

// A name other than the first three, even a misspelt one, gives the count of CLAVIEW.
int DictionaryHolder::Uses(const char* table) {
  Dictionary& d = *dictionary_;
  if (std::strcmp(table, "Qrxfil40") == 0) return d.Uses(d.Qrxfil40);
  if (std::strcmp(table, "Qrxfld40") == 0) return d.Uses(d.Qrxfld40);
  if (std::strcmp(table, "Qrxkey40") == 0) return d.Uses(d.Qrxkey40);
  return d.Uses(d.CLAVIEW);
}

std::int32_t DictionaryHolder::FileNumber(const std::string& name, const std::string& prefix) {
  return dictionary_->FindFile(name, prefix) == kNoError ? dictionary_->Qrxfil40.rec.DATNUMB : 0;
}

}  // namespace vsk::scantest
