#pragma once
// A dictionary and a settings file of their own, in a temporary directory, for
// scans of damaged files. Kept in a translation unit of its own: the
// dictionary's records and the scanned file's record buffer share a name.
#include <memory>
#include <string>

#include "tests/support/tempdir.h"

namespace vsk {

class Dictionary;
class Profile;

namespace hardening {

class ScanDictionary {
 public:
  ScanDictionary();
  ~ScanDictionary();
  Dictionary& dictionary() { return *dictionary_; }
  Profile& profile() { return *profile_; }
  const std::string& directory() const { return dir_.path(); }

 private:
  fixture::TempDir dir_;
  std::unique_ptr<Dictionary> dictionary_;
  std::unique_ptr<Profile> profile_;
};

}  // namespace hardening
}  // namespace vsk
