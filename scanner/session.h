#pragma once
// One scanner's state from start to close, without its windows: the tables it
// uses, the loaded file and the grid, and the settings it keeps per file (the
// "FileNames" entries). The scanner window drives it: Start under the progress
// window, Open when the window first opens, Close when it closes.
#include <optional>
#include <span>
#include <string>

#include "format/scanfile.h"
#include "scanner/definitions.h"
#include "scanner/grid.h"
#include "scanner/loader.h"

namespace vsk {

class Profile;

inline constexpr const char* kFileNamesSection = "FileNames";

class ScanSession {
 public:
  ScanSession(Dictionary& dictionary, Profile& profile);
  ~ScanSession();  // releases what is still held, without writing settings
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // Puts the dictionary's tables in use and loads the file. A failed load (or
  // tables that cannot be opened: kScanCannotOpen with no detail) releases the
  // tables and closes the files again.
  LoadResult Start(const std::string& path, bool readOnly, const ProgressStep& step = {});
  // A load cancelled by the user: released as a failed one.
  void Abandon();
  bool loaded() const { return grid_.has_value(); }

  // The window's first opening: the column map and field table from the
  // dictionary, the column set-up and the first page, its first row selected.
  void Open(int pageSize);

  // The code page the file's texts are shown and written in: the grid's, and
  // kept in the file's dictionary entry for its next scan. False when the
  // entry could not be written (the grid uses it all the same).
  bool SetCodePage(CodePage cp);

  // The grid's saved format ("FileNames", SHORTNAME & "List"), or the default.
  std::string SavedListFormat() const;

  // Closing: the column widths to the dictionary (widths[k - 1] for field
  // column k; none: the columns' own), the tables released, the "FileNames"
  // entries written, the files closed. False when the settings could not be
  // written (the files are closed all the same).
  bool Close(std::span<const int> widths = {});
  // The failure the system reported when the scan's files were last closed
  // (none: code kNoError); a failed close can mean written bytes were lost.
  const RunError& closeFailure() const { return closeFailure_; }

  ScanFile& file() { return file_; }
  Grid& grid() { return *grid_; }
  Definitions& definitions() { return definitions_; }
  const LoadResult& load() const { return load_; }
  bool readOnly() const { return readOnly_; }
  std::string shortName() const { return file_.ShortName(); }
  std::string title() const { return ScannerTitle(shortName(), readOnly_); }

 private:
  void Release();

  Definitions definitions_;
  Profile& profile_;
  ScanFile file_;
  std::optional<Grid> grid_;
  LoadResult load_;
  bool readOnly_ = false;
  bool tablesInUse_ = false;
  RunError closeFailure_;
};

}  // namespace vsk
