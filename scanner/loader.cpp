#include "scanner/loader.h"

#include <algorithm>

#include "format/keycase.h"
#include "format/keyfile.h"
#include "format/paths.h"
#include "format/scramble.h"
#include "format/record.h"
#include "scanner/definitions.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/picture.h"

namespace vsk {

namespace {

// Whether key k (from 0) compares case, as a sample of its key file's
// entries shows it; Unknown without a readable key file.
KeyCase KeyCaseOfFile(ScanFile& file, const std::string& path, std::size_t k) {
  const std::string found = LocateFile(KeyFilePath(path, static_cast<int>(k) + 1));
  BinFile keyFile(kKeyPageSize);
  if (found.empty() || keyFile.Open(found, Access::ReadOnlyDenyNone) != 0) return KeyCase::Unknown;
  return KeyCaseOf(file.head, file.head.keys[k], file.data(), keyFile, KeyPagesMaskOf(file.head.scrambling));
}

// The system's reason of a file's failure, without the path that the driver
// puts in front of it ("/dir/F.DAT: in use by another program").
std::string Reason(const BinFile& f) {
  std::string detail = f.error().detail;
  const std::size_t sep = detail.rfind(": ");
  if (sep != std::string::npos && detail.find('/') < sep) detail.erase(0, sep + 2);
  return detail;
}

LoadResult Fail(ScanFile& file, int status, std::string detail = {}) {
  file.Close();
  LoadResult r;
  r.status = status;
  r.detail = std::move(detail);
  return r;
}

}  // namespace

std::string ScanStatusText(int status) {
  switch (status) {
    case kScanOk: return {};
    case kScanNotDat: return "not a .DAT data file";
    case kScanUnreadable: return "the file cannot be read";
    case kScanCannotOpen: return "the file cannot be opened";
    case kScanNoMemo: return "its memo file cannot be opened";
    case kScanNoRecords: return "the file holds no records";
    case kScanNotClarion: return "not a Clarion data file";
    case kScanDamagedHead: return "the file's header cannot be read";
    case kScanOpenHere: return "the file is already open in this program, in a scanner that can change it";
    default: return "the file cannot be scanned";
  }
}

Access ScanAccess(bool readOnly) { return readOnly ? Access::ReadOnlyDenyNone : Access::ReadWriteDenyWrite; }

std::string LoadFailureLine(std::string_view shortName, const LoadResult& result) {
  std::string line = std::string(shortName) + ": " + ScanStatusText(result.status);
  if (!result.detail.empty()) line += " (" + result.detail + ")";
  return line;
}

LoadFailureMessage FailureMessage(const std::string& path, const LoadResult& result) {
  LoadFailureMessage m;
  m.title = "File Not Scanned";
  m.text = LoadFailureLine(ShortName(path), result) + ".\n\n" + path;
  return m;
}

namespace {

// The data file opened and its head read and checked, in this order; on
// failure the file is closed again.
LoadResult OpenAndCheck(ScanFile& file, const std::string& path, Access access, const ProgressStep& progress) {
  file.Close();
  if (file.OpenData(path, access) != kNoError) return Fail(file, kScanCannotOpen, Reason(file.data()));
  if (file.data().Size() < 0) return Fail(file, kScanUnreadable, Reason(file.data()));
  if (progress) progress();
  file.tables = Tables{};
  if (file.ReadHead() != kNoError) return Fail(file, kScanUnreadable, Reason(file.data()));
  const Head& head = file.head;
  // A file is a data file by its signature, whatever its name (a copy named
  // .bak); a file with neither is named by what it lacks.
  if (!IsClarion(head.cfh)) return Fail(file, HasDatExtension(path) ? kScanNotClarion : kScanNotDat);
  // An owned file's counts are scrambled, and a head whose tables do not fit
  // the file would register nonsense as field definitions.
  if (std::string why = CheckHead(head); !why.empty()) return Fail(file, kScanDamagedHead, why);
  if (head.cfh.NUMRECS == 0) return Fail(file, kScanNoRecords);
  return {};
}

}  // namespace

LoadResult CheckScannable(const std::string& path) {
  ScanFile file;
  LoadResult result = OpenAndCheck(file, path, Access::ReadOnlyDenyNone, {});
  file.Close();
  return result;
}

LoadResult LoadHeader(ScanFile& file, const std::string& path, Access access, Definitions& definitions,
                      const ProgressStep& step) {
  auto progress = [&] {
    if (step) step();
  };
  if (LoadResult checked = OpenAndCheck(file, path, access, progress); checked.status != kScanOk) return checked;
  const Head& head = file.head;

  LoadResult result;
  progress();
  result.datnumb = definitions.RegisterFile(file.ShortName(), head.cfh.FILEPRE, head.cfh.RECLEN);
  progress();
  std::vector<FieldDefinition> defs;
  defs.reserve(head.fields.size());
  for (std::size_t i = 0; i < head.fields.size(); ++i) {
    progress();
    defs.push_back(definitions.RegisterField(result.datnumb, static_cast<int>(i + 1), head.fields[i]));
  }
  for (std::size_t k = 0; k < head.keys.size(); ++k) {
    const KeyCase keyCase = result.datnumb > 0 ? KeyCaseOfFile(file, path, k) : KeyCase::Unknown;
    definitions.RegisterKey(result.datnumb, static_cast<int>(k + 1), head.keys[k], keyCase);
  }
  file.tables = BuildTables(head, defs);
  result.pastEnd = PastEndNote(head.cfh, head.FILSIZE);

  if (HasMemo(head.cfh)) {
    progress();
    const int rc = file.OpenMemo();
    if (rc == kFileNotFound) {
      // The records do not need it: the scan goes on without memos.
      result.memoMissing = ShortName(MemoFilePath(path));
    } else if (rc != kNoError) {
      LoadResult failed = Fail(file, kScanNoMemo, Reason(file.memo()));
      failed.datnumb = result.datnumb;
      return failed;
    }
  }
  return result;
}

std::string PastEndNote(const CFH& cfh, std::int64_t fileSize) {
  const std::int64_t first = FirstRecordPastEnd(cfh, fileSize);
  if (first == 0) return {};
  const std::int64_t missing = std::int64_t{cfh.NUMRECS} - first + 1;
  return PastEndText(first) + " (" + std::to_string(missing) + " of the " + std::to_string(cfh.NUMRECS) +
         " records the header counts are missing)";
}

std::string MemoMissingText(std::string_view memoName) {
  return "The memo file " + std::string(memoName) + " is missing, so memos cannot be shown or edited.";
}

std::string ReadOnlyReason(const std::string& path) {
  const std::optional<std::uint16_t> attributes = FileAttributes(path);
  if (!attributes) return {};
  if (*attributes & kAttrLocked) return "The file's header says it is locked: uncheck Read Only to change it.";
  if (*attributes & kAttrReadOnly) return "The file's header says it is read only: uncheck Read Only to change it.";
  if (*attributes & kAttrOwned) return "This file is owned: uncheck Read Only to change it.";
  return {};
}

std::string ScannerTitle(std::string_view shortName, bool readOnly) {
  // A 12-character field: shorter names keep their blanks, longer ones are
  // shown whole (names here are not 8.3 names).
  std::string title(shortName);
  if (title.size() < 12) title.resize(12, ' ');
  if (readOnly) title += " Read Only!";
  return title;
}

std::vector<HeaderFact> HeaderFacts(const ScanFile& file) {
  const CFH& h = file.head.cfh;
  return {
      // The whole name, however long; a short one is blank-padded to 14.
      {"?SHORTNAME", "File Name",
       FormatTextPicture(file.ShortName(), "s" + std::to_string(std::max<std::size_t>(14, file.ShortName().size())))},
      {"?FILSIZE", "File Size", FormatPicture(static_cast<double>(file.head.FILSIZE), "n13")},
      {"?CFH:RECLEN", "Record Length", FormatPicture(h.RECLEN, "n10")},
      {"?ACTIVERECORDS", "Active Records", FormatPicture(static_cast<double>(file.ActiveRecords()), "n10")},
      {"?CFH:NUMDELS", "Deleted Records", FormatPicture(h.NUMDELS, "n10")},
      {"?CFH:CHGTIME", "Change Time", FormatPicture(h.CHGTIME, "t3")},
      {"?CFH:CHGDATE", "Date", FormatPicture(h.CHGDATE, "d1")},
      {"?PROTECTION", "Protection", ProtectionText(file.head.scrambling.protection)},
      {"?ATTRIBUTES", "Attributes", AttributeText(h.ATTRIBUTES)},
  };
}

}  // namespace vsk
