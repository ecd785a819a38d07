#include "format/keyfile.h"

#include <algorithm>

#include "format/bytes.h"
#include "runtime/errors.h"

namespace vsk {

std::size_t KeyEntriesPerPage(int keyLength) {
  return (kKeyPageSize - kKeyPageHead) / (static_cast<std::size_t>(std::max(keyLength, 0)) + 4);
}

int ReadKeyPage(BinFile& keyFile, std::int32_t p, int keyLength, KeyPage& page) {
  page = KeyPage{};
  page.number = p;
  if (p < 0) return kRecordNotAvailable;
  const std::size_t want = std::min(kKeyPageSize, keyFile.bufferSize());
  const int rc = keyFile.Read(std::int64_t{p} * static_cast<std::int64_t>(kKeyPageSize) + 1, want);
  const std::size_t got = rc == 0 ? std::min(keyFile.BytesRead(), want) : 0;
  if (got == 0) return rc ? rc : kRecordNotAvailable;
  page.inFile = true;
  const unsigned char* b = keyFile.buffer();  // cleared past the bytes read
  page.header.count = b[0];
  if (got >= 9) {
    page.header.next = GetI32(b + 1);
    page.header.previous = GetI32(b + 5);
  }
  const std::size_t entrySize = static_cast<std::size_t>(std::max(keyLength, 0)) + 4;
  const std::size_t fit = got >= kKeyPageHead ? (got - kKeyPageHead) / entrySize : 0;
  const std::size_t n = std::min<std::size_t>(page.header.count, fit);
  page.entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* e = b + kKeyPageHead + i * entrySize;
    page.entries.push_back(KeyPageEntry{GetI32(e), std::string(reinterpret_cast<const char*>(e + 4), entrySize - 4)});
  }
  return 0;
}

int ReadKeyFileHeader(BinFile& keyFile, KeyFileHeader& header) {
  header = KeyFileHeader{};
  const int rc = keyFile.Read(1, std::min(kKeyPageSize, keyFile.bufferSize()));
  if (rc != 0) return rc;
  if (keyFile.BytesRead() < 34) return kRecordNotAvailable;
  const unsigned char* b = keyFile.buffer();
  header.root = GetI32(b);
  header.entries = GetI32(b + 4);
  header.entryLength = GetU16(b + 31);
  header.levels = b[33];
  return 0;
}

std::string CheckKeyFileHeader(const KeyFileHeader& header, std::int64_t fileSize, int keyLength) {
  const std::int64_t pages = (std::max<std::int64_t>(fileSize, 0) + kKeyPageSize - 1) / kKeyPageSize;
  if (header.root < 1 || header.root >= pages)
    return "its root page " + std::to_string(header.root) + " lies outside the file";
  if (header.levels < 1 || header.levels >= pages)
    return "its level count " + std::to_string(header.levels) + " does not fit its " + std::to_string(pages) + " pages";
  if (header.entries < 0) return "its header counts " + std::to_string(header.entries) + " entries";
  if (header.entryLength != 0 && header.entryLength != keyLength + 4)
    return "its entries are " + std::to_string(header.entryLength) + " bytes long, not " + std::to_string(keyLength + 4);
  return {};
}

void StartRecordOrder(ScanPosition& pos, std::int64_t numrecs) {
  pos = ScanPosition{};
  pos.order = ScanOrder::Record;
  pos.numrecs = std::max<std::int64_t>(numrecs, 0);
}

int StartKeyOrder(ScanPosition& pos, BinFile& keyFile, int keyLength, std::int64_t numrecs,
                  const BinFile::Mask& pagesMask) {
  StartRecordOrder(pos, numrecs);
  KeyFileHeader header;
  keyFile.SetMask({});
  if (int rc = ReadKeyFileHeader(keyFile, header)) {
    if (rc == kRecordNotAvailable) keyFile.SetError(rc, "its header page is cut short");
    return rc;
  }
  std::string why = CheckKeyFileHeader(header, keyFile.Size(), keyLength);
  if (!why.empty() && pagesMask) {
    keyFile.SetMask(pagesMask);
    KeyFileHeader masked;
    if (ReadKeyFileHeader(keyFile, masked) == 0 && CheckKeyFileHeader(masked, keyFile.Size(), keyLength).empty()) {
      header = masked;
      why.clear();
    } else {
      keyFile.SetMask({});
    }
  }
  if (!why.empty()) {
    return keyFile.SetError(kRecordNotAvailable, why);
  }
  pos.entries = header.entries;
  pos.order = ScanOrder::Key;
  pos.keyLength = std::max(keyLength, 0);
  pos.root = header.root;
  pos.levels = header.levels;
  pos.pagesInFile = (std::max<std::int64_t>(keyFile.Size(), 0) + kKeyPageSize - 1) / kKeyPageSize;
  return 0;
}

void ReadKeyPage(ScanPosition& pos, BinFile& keyFile, std::int32_t p) {
  ReadKeyPage(keyFile, p, pos.keyLength, pos.page);
  if (!pos.page.inFile && pos.fault == KeyFault::None) {
    pos.fault = KeyFault::PageOutsideFile;
    pos.faultPage = p;
  }
}

namespace {

void RecordAt(ScanPosition& pos) {
  pos.at = pos.current < 1 ? ScanAt::BeforeFirst : pos.current > pos.numrecs ? ScanAt::PastEnd : ScanAt::OnRecord;
}

void StartWalk(ScanPosition& pos) {
  pos.pagesWalked = 0;
  pos.walkDirection = 0;
  pos.fault = KeyFault::None;
  pos.faultPage = 0;
  pos.faultEntry = 0;
  pos.faultRecord = 0;
}

// Follows the first (or last) entries from the root down to a leaf.
void Descend(ScanPosition& pos, BinFile& keyFile, bool first) {
  StartWalk(pos);
  pos.page = KeyPage{};
  std::int32_t p = pos.root;
  // A sound tree has fewer levels than the file has pages: a descent through
  // more would only read pages again.
  const std::int64_t levels = std::min<std::int64_t>(pos.levels, std::max<std::int64_t>(pos.pagesInFile - 1, 1));
  for (std::int64_t level = 0; level < levels; ++level) {
    ReadKeyPage(pos, keyFile, p);
    if (level + 1 == levels || pos.page.entries.empty()) break;
    const std::int32_t child = first ? pos.page.entries.front().value : pos.page.entries.back().value;
    // A page that names itself would only be read again, to the same end.
    if (child == p) break;
    p = child;
  }
}

void SetPastEnd(ScanPosition& pos) {
  pos.entry = static_cast<std::int32_t>(pos.page.entries.size()) + 1;
  pos.current = pos.numrecs + 1;
  pos.at = ScanAt::PastEnd;
}

void SetBeforeFirst(ScanPosition& pos) {
  pos.entry = 0;
  pos.current = 0;
  pos.at = ScanAt::BeforeFirst;
}

// One more page along a level's links; false when the walk may go no further.
// Turning back starts a new walk: a sound file walked to its end and back
// crosses every page twice, which is no cycle.
bool Step(ScanPosition& pos, BinFile& keyFile, std::int32_t link, int direction) {
  if (link == 0) return false;
  if (pos.walkDirection != direction) {
    pos.walkDirection = direction;
    pos.pagesWalked = 0;
  }
  if (pos.pagesWalked >= pos.pagesInFile) {
    pos.fault = KeyFault::Cycle;
    pos.faultPage = link;
    return false;
  }
  ++pos.pagesWalked;
  ReadKeyPage(pos, keyFile, link);
  return true;
}

// Takes the entry at the entry position; false (the fault noted) when it
// names no record of the file: the walk stops there, as a position past the
// last record (or before the first) stops it.
bool TakeEntry(ScanPosition& pos) {
  const std::int64_t record = pos.page.entries[static_cast<std::size_t>(pos.entry) - 1].value;
  if (record < 1 || record > pos.numrecs) {
    if (pos.fault == KeyFault::None) {
      pos.fault = KeyFault::RecordOutsideFile;
      pos.faultPage = pos.page.number;
      pos.faultEntry = pos.entry;
      pos.faultRecord = record;
    }
    return false;
  }
  pos.current = record;
  pos.at = ScanAt::OnRecord;
  return true;
}

}  // namespace

void GoTop(ScanPosition& pos, BinFile& keyFile) {
  if (pos.order == ScanOrder::Key) Descend(pos, keyFile, true);
  SetBeforeFirst(pos);
}

void GoEnd(ScanPosition& pos, BinFile& keyFile) {
  if (pos.order == ScanOrder::Key) Descend(pos, keyFile, false);
  SetPastEnd(pos);
}

void NxtRec(ScanPosition& pos, BinFile& keyFile) {
  if (pos.order == ScanOrder::Record) {
    pos.current = std::min(pos.current + 1, pos.numrecs + 1);
    RecordAt(pos);
    return;
  }
  if (pos.at == ScanAt::PastEnd) return;
  ++pos.entry;
  while (static_cast<std::size_t>(pos.entry) > pos.page.entries.size()) {
    if (!Step(pos, keyFile, pos.page.header.next, +1)) return SetPastEnd(pos);
    pos.entry = 1;
  }
  if (!TakeEntry(pos)) SetPastEnd(pos);
}

void PreRec(ScanPosition& pos, BinFile& keyFile) {
  if (pos.order == ScanOrder::Record) {
    pos.current = std::max<std::int64_t>(pos.current - 1, 0);
    RecordAt(pos);
    return;
  }
  if (pos.at == ScanAt::BeforeFirst) return;
  --pos.entry;
  while (pos.entry < 1) {
    if (!Step(pos, keyFile, pos.page.header.previous, -1)) return SetBeforeFirst(pos);
    pos.entry = static_cast<std::int32_t>(pos.page.entries.size());
  }
  if (!TakeEntry(pos)) SetBeforeFirst(pos);
}

std::string KeyFaultText(const ScanPosition& pos) {
  switch (pos.fault) {
    case KeyFault::None:
      return {};
    case KeyFault::PageOutsideFile:
      return "page " + std::to_string(pos.faultPage) + " lies outside the file";
    case KeyFault::Cycle:
      return "its pages link back to page " + std::to_string(pos.faultPage);
    case KeyFault::RecordOutsideFile:
      return "page " + std::to_string(pos.faultPage) + " entry " + std::to_string(pos.faultEntry) + " names record " +
             std::to_string(pos.faultRecord) + ", which the data file does not hold";
  }
  return {};
}

RowPosition PutKeyPos(const ScanPosition& pos) {
  RowPosition row;
  row.record = pos.current;
  if (pos.order == ScanOrder::Key) {
    row.keyPage = pos.page.number;
    row.keyPos = pos.entry;
  }
  return row;
}

void GetKeyPos(ScanPosition& pos, BinFile& keyFile, const RowPosition& row) {
  pos.current = row.record;
  if (pos.order == ScanOrder::Record) {
    pos.current = std::clamp<std::int64_t>(row.record, 0, pos.numrecs + 1);
    RecordAt(pos);
    return;
  }
  StartWalk(pos);
  ReadKeyPage(pos, keyFile, row.keyPage);
  const std::int64_t count = static_cast<std::int64_t>(pos.page.entries.size());
  pos.entry = static_cast<std::int32_t>(std::clamp<std::int64_t>(row.keyPos, 0, count + 1));
  if (pos.entry >= 1 && pos.entry <= count) {
    if (!TakeEntry(pos)) SetPastEnd(pos);
  } else
    pos.at = pos.entry < 1 ? ScanAt::BeforeFirst : ScanAt::PastEnd;
}

}  // namespace vsk
