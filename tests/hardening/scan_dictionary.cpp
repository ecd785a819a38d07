/*
 * Builds a dictionary and a settings object over one temporary directory, which is declared first
 * and so outlives both.
 */
#include "scan_dictionary.h"

#include "dictionary/dictionary.h"
#include "runtime/storage/keyedtable.h"
#include "runtime/profile.h"

namespace vsk::hardening {

ScanDictionary::ScanDictionary()
    : dictionary_(std::make_unique<Dictionary>(dir_.path())),
      profile_(std::make_unique<Profile>(dir_.File("VESKOR22.INI"))) {
  SetStorageBusyTimeout(100);
}

// Defined here because unique_ptr needs the complete types to delete them.
ScanDictionary::~ScanDictionary() = default;

}  // namespace vsk::hardening
