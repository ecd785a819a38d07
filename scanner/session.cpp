/*
 * Carries one file's scan from loading to closing. Start puts the dictionary's tables in use and
 * loads the file, Open prepares the grid's first page, and Close saves widths and settings before
 * letting go. A failed load, Abandon, Close and the destructor go through Release, and
 * tablesInUse_ tells whether the tables must still be given back.
 */
#include "scanner/session.h"

#include "dictionary/dictionary.h"
#include "format/paths.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/profile.h"
#include "runtime/storage/stdopen.h"

namespace vsk {

ScanSession::ScanSession(Dictionary& dictionary, Profile& profile) : definitions_(dictionary), profile_(profile) {}

ScanSession::~ScanSession() { Release(); }

// The grid goes first because it was built on file_ and definitions_. A successful close leaves
// closeFailure_ alone, so a second Release does not wipe an earlier failure.
void ScanSession::Release() {
  grid_.reset();
  if (RunError e = file_.Close(); e.failed()) closeFailure_ = std::move(e);
  if (tablesInUse_) definitions_.ReleaseTables();
  tablesInUse_ = false;
}

LoadResult ScanSession::Start(const std::string& path, bool readOnly, const ProgressStep& step) {
  Release();
  // Cleared after Release, so a failure closing the previous file is not reported for this scan.
  closeFailure_ = RunError{};
  readOnly_ = readOnly;
  load_ = LoadResult{};
  // A dictionary another copy holds, given up by the user (Cancel in
  // "Dictionary Busy"): the file is scanned without being registered.
  bool unregistered = false;
  if (definitions_.UseTables()) {
    tablesInUse_ = true;
  } else if (!StopRequested() && LastError().detail == kDictionaryBusy) {
    unregistered = true;
  } else {
    load_.status = kScanCannotOpen;
    return load_;
  }
  definitions_.SetRegistering(!unregistered);
  // The path kept for the cut name tells whether an old entry is this file's.
  definitions_.SetCutNameCheck([this, path](const std::string& cutShortName) {
    const std::string kept = profile_.Get(kFileNamesSection, cutShortName + "Path", "");
    return !kept.empty() && SameFile(kept, path);
  });
  load_ = LoadHeader(file_, path, ScanAccess(readOnly), definitions_, step);
  if (load_.status != kScanOk) {
    Release();
    return load_;
  }
  load_.unregistered = unregistered;
  grid_.emplace(file_, definitions_, load_.datnumb);
  return load_;
}

void ScanSession::Abandon() { Release(); }

bool ScanSession::SetCodePage(CodePage cp) {
  if (!grid_) return false;
  grid_->SetCodePage(cp);
  // Without an entry number there is nothing to write, which counts as success; with one but no
  // tables in use the answer is false.
  if (load_.datnumb <= 0 || !tablesInUse_) return load_.datnumb <= 0;
  return definitions_.dictionary().StoreCodePage(load_.datnumb, CodePageName(cp)) == 0;
}

void ScanSession::Open(int pageSize) {
  if (!grid_) return;
  Grid& g = *grid_;
  g.RebuildColumnMap();
  g.RefreshFieldTable();
  g.ColumnSetup();
  g.SetPageSize(pageSize);
  g.ResetGrid();
  g.Select(1);
  g.NewSelection();
}

std::string ScanSession::SavedListFormat() const {
  return profile_.Get(kFileNamesSection, Clip(shortName()) + "List", DefaultListFormat());
}

bool ScanSession::Close(std::span<const int> widths) {
  if (!grid_) {
    Release();
    return true;
  }
  // The widths go to the dictionary, so this comes before the tables are released.
  grid_->SaveColumnWidths(widths);
  const std::string format = grid_->ListFormat();
  if (tablesInUse_) definitions_.ReleaseTables();
  tablesInUse_ = false;
  const std::string name = Clip(shortName());
  const std::string path = file_.path();
  bool ok = profile_.Put(kFileNamesSection, name + "Path", path);
  // Put stands before the && so that this entry is written even when the first one failed.
  ok = profile_.Put(kFileNamesSection, name + "List", format) && ok;
  Release();
  return ok;
}

}  // namespace vsk
