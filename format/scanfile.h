#pragma once
// The files of one scan and their state: the data file with its head and
// tables, the record buffer, the memo file, the key file and the scan position.
// Each scanner owns one ScanFile, so several scans can be open at once. The
// operations are those of header.h, record.h, keyfile.h and memo.h bound to this
// scan's files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "format/header.h"
#include "format/keyfile.h"
#include "format/memo.h"
#include "format/record.h"
#include "runtime/binfile.h"

namespace vsk {

class ScanFile {
 public:
  ScanFile();

  // Opens the data file (a raw buffer that holds the longest record) and remembers its path and
  // access mode. The memo file opens read-write (without a lock) when the data
  // file does; key files, which the program never writes, always read only.
  int OpenData(const std::string& path, Access access);
  // Opens the memo file beside the data file (MemoFilePath, found in any case).
  // 2 when there is none. The memo of an encrypted file is read and written
  // through the head's key, so ReadHead comes first.
  int OpenMemo();
  // Closes every file of the scan; the first failure reported (the files are
  // closed either way).
  RunError Close();

  BinFile& data() { return data_; }  // its buffer is the raw buffer CLA:CLABYTES
  BinFile& memo() { return memo_; }
  BinFile& keyFile() { return key_; }
  const std::string& path() const { return path_; }
  Access access() const { return access_; }
  std::string ShortName() const;  // SHORTNAME

  // Reads the head into `head` (tables are built by the caller with BuildTables).
  int ReadHead();
  // The header's counts, dates and attributes again after another program's
  // change (the descriptors, tables and scan order stay): the orders then
  // walk the records the header counts now.
  int ReloadHeader();
  RecordKind kind() const { return KindOf(head.cfh); }
  std::int64_t ActiveRecords() const { return std::int64_t{head.cfh.NUMRECS} - head.cfh.NUMDELS; }

  // The records the scan's orders walk: NUMRECS, none for a file whose
  // records are compressed (whose every LoadRecord is out of range).
  std::int64_t RowsToShow() const;
  int LoadRecord(std::int64_t n);  // kRecordLoaded, kRecordOutOfRange, kRecordUnreadable
  int SaveRecord();                // 0 or the error; never changes the file's size
  std::string RecordLabel(std::int64_t n) const { return vsk::RecordLabel(clv, kind(), n); }
  std::string FormatField(const FieldEntry& e) const { return vsk::FormatField(clv, e); }
  // The loaded record's memo pointer when the scan has a memo file open, else 0.
  std::int32_t MemoPointer() const;

  // k = 0: record order; k >= 1: key order through key file k (opened read
  // only). A key file that is missing or cannot be read
  // leaves record order and returns its error. Either way the position is then
  // at the top.
  int SelectOrder(int k);
  void GoTop();
  void GoEnd();
  void NxtRec();
  void PreRec();
  void ReadKeyPage(std::int32_t p) { vsk::ReadKeyPage(position, key_, p); }
  RowPosition PutKeyPos() const;
  void GetKeyPos(const RowPosition& row);

  // A view: rows of the current record or key order (positions as PutKeyPos
  // gave them there) in an order of their own; the walk then steps through
  // them (position.order is View) and a row's position is its place in the
  // view. ClearView returns to the order beneath, at the row given (a row of
  // that order), or at the top.
  using ViewRows = std::vector<RowPosition>;
  void SetView(std::shared_ptr<const ViewRows> rows);
  void ClearView(const RowPosition* at = nullptr);
  bool HasView() const { return view_ != nullptr; }
  const ViewRows* view() const { return view_.get(); }
  // The order beneath the view (Record or Key); the current order without one.
  ScanOrder baseOrder() const { return view_ ? baseOrder_ : position.order; }
  // The view's row that stands for position p of the view (valid p only).
  const RowPosition& ViewRow(const RowPosition& p) const { return (*view_)[static_cast<std::size_t>(p.keyPos) - 1]; }
  std::int64_t viewPlace() const { return viewPlace_; }  // 0 before the first row, size + 1 past the last
  // The position of place p of the view (0 before its first row).
  RowPosition ViewPosition(std::int64_t p) const;

  int ReadMemo(std::int64_t p, std::string& text) { return vsk::ReadMemo(memo_, p, text); }
  int WriteMemo(std::int64_t p, std::string_view text) { return vsk::WriteMemo(memo_, p, text); }
  // The whole chain of the memo that starts at block p (format/memo.h).
  int ReadMemoChain(std::int64_t p, std::string& text) { return vsk::ReadMemoChain(memo_, p, text); }
  int WriteMemoChain(std::int64_t p, std::string_view text) { return vsk::WriteMemoChain(memo_, p, text); }

  Head head;
  Tables tables;
  CLV clv;
  std::int64_t recordPosition = 0;  // 1-based position of the record last loaded, 0 when none
  ScanPosition position;

 private:
  BinFile data_{kRecordBufferSize};
  BinFile memo_{4096};
  BinFile key_{kKeyPageSize};
  std::shared_ptr<const ViewRows> view_;
  ScanOrder baseOrder_ = ScanOrder::Record;
  std::int64_t viewPlace_ = 0;
  void StandInView();
  std::string path_;
  Access access_ = Access::ReadOnlyDenyNone;
};

}  // namespace vsk
