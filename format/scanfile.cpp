#include "format/scanfile.h"

#include "format/paths.h"
#include "runtime/errors.h"

namespace vsk {

ScanFile::ScanFile() = default;

int ScanFile::OpenData(const std::string& path, Access access) {
  path_ = path;
  access_ = access;
  return data_.Open(path, access);
}

int ScanFile::OpenMemo() {
  memo_.Close();
  const std::string found = LocateFile(MemoFilePath(path_));
  if (found.empty()) {
    SetLastError(kFileNotFound, MemoFilePath(path_));
    return kFileNotFound;
  }
  // The data file's guard byte keeps a second read-write scan out; the memo
  // file itself is never locked beyond one save.
  const int rc = memo_.Open(found, access_ == Access::ReadOnlyDenyNone ? Access::ReadOnlyDenyNone : Access::ReadWrite);
  if (rc == 0) memo_.SetMask(MemoMaskOf(head.scrambling));
  return rc;
}

void ScanFile::Close() {
  key_.Close();
  memo_.Close();
  data_.Close();
}

std::string ScanFile::ShortName() const { return vsk::ShortName(path_); }

int ScanFile::ReadHead() {
  const int rc = vsk::ReadHead(data_, head);
  StartRecordOrder(position, head.cfh.NUMRECS);
  return rc;
}

int ScanFile::LoadRecord(std::int64_t n) { return vsk::LoadRecord(data_, head.cfh, n, clv, recordPosition); }

int ScanFile::SaveRecord() { return vsk::SaveRecord(data_, head.cfh, clv, recordPosition); }

std::int32_t ScanFile::MemoPointer() const { return memo_.IsOpen() ? clv.DELCHAIN : 0; }

int ScanFile::SelectOrder(int k) {
  key_.Close();
  StartRecordOrder(position, head.cfh.NUMRECS);
  int rc = 0;
  if (k >= 1) {
    const std::string found =
        static_cast<std::size_t>(k) <= head.keys.size() ? LocateFile(KeyFilePath(path_, k)) : std::string();
    if (found.empty()) {
      SetLastError(kFileNotFound, KeyFilePath(path_, k));
      rc = kFileNotFound;
    } else if ((rc = key_.Open(found, Access::ReadOnlyDenyNone)) == 0) {  // never written
      rc = StartKeyOrder(position, key_, head.keys[static_cast<std::size_t>(k) - 1].KeyLength, head.cfh.NUMRECS,
                         KeyPagesMaskOf(head.scrambling));
      if (rc != 0) {
        key_.Close();
        StartRecordOrder(position, head.cfh.NUMRECS);
      }
    }
  }
  GoTop();
  return rc;
}

}  // namespace vsk
