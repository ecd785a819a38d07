#include "format/scanfile.h"

#include <algorithm>

#include "format/paths.h"
#include "format/recordsource.h"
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
    return memo_.SetError(kFileNotFound, MemoFilePath(path_));
  }
  // The data file's guard byte keeps a second read-write scan out; the memo
  // file itself is never locked beyond one save.
  const int rc = memo_.Open(found, access_ == Access::ReadOnlyDenyNone ? Access::ReadOnlyDenyNone : Access::ReadWrite);
  if (rc == 0) memo_.SetMask(MemoMaskOf(head.scrambling));
  return rc;
}

RunError ScanFile::Close() {
  RunError first;
  for (BinFile* f : {&key_, &memo_, &data_})
    if (f->Close() != kNoError && !first.failed()) first = f->error();
  return first;
}

std::string ScanFile::ShortName() const { return vsk::ShortName(path_); }

int ScanFile::ReadHead() {
  const int rc = vsk::ReadHead(data_, head);
  StartRecordOrder(position, RowsToShow());
  return rc;
}

int ScanFile::ReloadHeader() {
  Head now;
  const int rc = vsk::ReadHead(data_, now);
  if (rc != 0) return rc;
  head.cfh = now.cfh;
  head.FILSIZE = now.FILSIZE;
  position.numrecs = RowsToShow();
  return 0;
}

std::int64_t ScanFile::RowsToShow() const { return RecordsCompressed(head.cfh) ? 0 : head.cfh.NUMRECS; }

int ScanFile::LoadRecord(std::int64_t n) {
  if (RecordsCompressed(head.cfh)) return kRecordOutOfRange;  // never shown as data
  return vsk::LoadRecord(data_, head.cfh, n, clv, recordPosition);
}

int ScanFile::SaveRecord() { return vsk::SaveRecord(data_, head.cfh, clv, recordPosition); }

std::int32_t ScanFile::MemoPointer() const { return memo_.IsOpen() ? clv.DELCHAIN : 0; }

// A view row's position: its place in the view, marked by a key page the
// key orders never use.
namespace {
constexpr std::int32_t kViewPage = -2;
}  // namespace

void ScanFile::StandInView() {
  const std::int64_t n = static_cast<std::int64_t>(view_->size());
  viewPlace_ = std::clamp<std::int64_t>(viewPlace_, 0, n + 1);
  if (viewPlace_ < 1) {
    position.current = 0;
    position.at = ScanAt::BeforeFirst;
  } else if (viewPlace_ > n) {
    position.current = position.numrecs + 1;
    position.at = ScanAt::PastEnd;
  } else {
    position.current = (*view_)[static_cast<std::size_t>(viewPlace_) - 1].record;
    position.at = ScanAt::OnRecord;
  }
}

void ScanFile::GoTop() {
  if (!view_) return vsk::GoTop(position, key_);
  viewPlace_ = 0;
  StandInView();
}

void ScanFile::GoEnd() {
  if (!view_) return vsk::GoEnd(position, key_);
  viewPlace_ = static_cast<std::int64_t>(view_->size()) + 1;
  StandInView();
}

void ScanFile::NxtRec() {
  if (!view_) return vsk::NxtRec(position, key_);
  if (position.at != ScanAt::PastEnd) ++viewPlace_;
  StandInView();
}

void ScanFile::PreRec() {
  if (!view_) return vsk::PreRec(position, key_);
  if (position.at != ScanAt::BeforeFirst) --viewPlace_;
  StandInView();
}

RowPosition ScanFile::PutKeyPos() const {
  if (!view_) return vsk::PutKeyPos(position);
  return RowPosition{position.current, kViewPage, static_cast<std::int32_t>(viewPlace_)};
}

void ScanFile::GetKeyPos(const RowPosition& row) {
  if (!view_) return vsk::GetKeyPos(position, key_, row);
  viewPlace_ = row.keyPage == kViewPage ? row.keyPos : 0;
  StandInView();
}

RowPosition ScanFile::ViewPosition(std::int64_t p) const {
  const std::int64_t n = view_ ? static_cast<std::int64_t>(view_->size()) : 0;
  p = std::clamp<std::int64_t>(p, 0, n + 1);
  const std::int64_t record = p < 1 ? 0 : p > n ? position.numrecs + 1 : (*view_)[static_cast<std::size_t>(p) - 1].record;
  return RowPosition{record, kViewPage, static_cast<std::int32_t>(p)};
}

void ScanFile::SetView(std::shared_ptr<const ViewRows> rows) {
  if (!view_) baseOrder_ = position.order;
  view_ = std::move(rows);
  position.order = ScanOrder::View;
  viewPlace_ = 0;
  StandInView();
}

void ScanFile::ClearView(const RowPosition* at) {
  if (!view_) return;
  view_.reset();
  position.order = baseOrder_;
  if (at)
    GetKeyPos(*at);
  else
    GoTop();
}

int ScanFile::SelectOrder(int k) {
  view_.reset();
  key_.Close();
  StartRecordOrder(position, RowsToShow());
  int rc = 0;
  if (k >= 1) {
    const std::string found =
        static_cast<std::size_t>(k) <= head.keys.size() ? LocateFile(KeyFilePath(path_, k)) : std::string();
    if (found.empty()) {
      rc = key_.SetError(kFileNotFound, KeyFilePath(path_, k));
    } else if ((rc = key_.Open(found, Access::ReadOnlyDenyNone)) == 0) {  // never written
      rc = StartKeyOrder(position, key_, head.keys[static_cast<std::size_t>(k) - 1].KeyLength, RowsToShow(),
                         KeyPagesMaskOf(head.scrambling));
      if (rc != 0) {
        key_.Close();
        StartRecordOrder(position, RowsToShow());
      }
    }
  }
  GoTop();
  return rc;
}

}  // namespace vsk
