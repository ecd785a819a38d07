#pragma once
// The test dictionary, in a translation unit of its own: the dictionary's
// records and the scanned file's record buffer share a name, so they never
// meet in one file.
#include <cstdint>
#include <string>
#include <vector>

#include "scanner/definitions.h"

namespace vsk {

class Dictionary;

namespace scantest {

class DictionaryHolder {
 public:
  explicit DictionaryHolder(const std::string& dir);
  ~DictionaryHolder();
  Dictionary& get() { return *dictionary_; }
  // Field definitions as stored, by field number.
  std::vector<FieldDef> Fields(std::int32_t datnumb);
  // Writes description, picture, shown flag or sequence number of a definition directly.
  void SetDescription(std::int32_t datnumb, std::int32_t fldnumb, const std::string& desc);
  void SetShown(std::int32_t datnumb, std::int32_t fldnumb, bool shown);
  void SetSequence(std::int32_t datnumb, std::int32_t fldnumb, std::int32_t seqnumb);
  void SetWidth(std::int32_t datnumb, std::int32_t fldnumb, const std::string& fldchoi);
  void SetPicture(std::int32_t datnumb, std::int32_t fldnumb, const std::string& picture);
  void DeleteField(std::int32_t datnumb, std::int32_t fldnumb);
  long long CountFiles();
  long long CountFields(std::int32_t datnumb);
  int Uses(const char* table);  // use count of "Qrxfil40", "Qrxfld40", "Qrxkey40" or "CLAVIEW"
  // The entry of a data file by name and prefix; 0 when there is none.
  std::int32_t FileNumber(const std::string& name, const std::string& prefix);

 private:
  Dictionary* dictionary_;
};

}  // namespace scantest
}  // namespace vsk
