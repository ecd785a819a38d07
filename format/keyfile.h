#pragma once
// Key files and the scan position. A key file is a sequence of 512-byte pages;
// page 0 holds the header (root page at offset 0, number of levels at offset
// 33), every other page is a node of a B+ tree: entry count (offset 0), next and
// previous page on the same level (1, 5), then entries of a 32-bit value and the
// key value from offset 13. Above the leaves the value is a child page; in a
// leaf it is a record number. Following the leaves' next links visits every key
// entry in key order. Key files are only read.
//
// The scan position walks the records in record order (every record, deleted
// ones included) or in key order (the records that have key entries).
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/binfile.h"

namespace vsk {

inline constexpr std::size_t kKeyPageSize = 512;
inline constexpr std::size_t kKeyPageHead = 13;

struct KeyPageHeader {
  std::uint8_t count = 0;  // as stored; the entries may be fewer (see ReadKeyPage)
  std::int32_t next = 0;
  std::int32_t previous = 0;
};

struct KeyPageEntry {
  std::int32_t value = 0;  // child page, or record number in a leaf
  std::string key;         // key length bytes
};

struct KeyPage {
  std::int32_t number = 0;
  KeyPageHeader header;
  std::vector<KeyPageEntry> entries;
  bool inFile = false;  // false for a page the file does not hold (read as empty)
};

// The most entries of this key length that fit one page.
std::size_t KeyEntriesPerPage(int keyLength);

// Reads page p. An entry count that does not fit the page (or the bytes the
// file holds of it) is cut to what fits; a page outside the file reads as an
// empty page with no links. Returns 0, or 33 for a page outside the file.
int ReadKeyPage(BinFile& keyFile, std::int32_t p, int keyLength, KeyPage& page);

struct KeyFileHeader {
  std::int32_t root = 0;
  std::int32_t entries = 0;       // key entries the file holds
  std::uint16_t entryLength = 0;  // the key value and the 4-byte pointer
  std::uint8_t levels = 0;        // levels of the tree, the root level included
};
int ReadKeyFileHeader(BinFile& keyFile, KeyFileHeader& header);
// Why a key file's header cannot be right for a key of keyLength bytes in a
// file of fileSize bytes (a root outside the file, a level count the pages
// cannot hold, a negative entry count, another entry length); empty when it
// can be.
std::string CheckKeyFileHeader(const KeyFileHeader& header, std::int64_t fileSize, int keyLength);

// View: the walk steps through a list of rows of the record or key order
// (a filter's matches, a sort's order), held by the scan (ScanFile::SetView).
enum class ScanOrder { Record = 0, Key = 1, View = 2 };
enum class ScanAt { BeforeFirst, OnRecord, PastEnd };
// RecordOutsideFile: an entry names a record number below 1 or past NUMRECS.
enum class KeyFault { None, PageOutsideFile, Cycle, RecordOutsideFile };

// Where a scan stands. current is 0 before the first record and NUMRECS + 1
// past the last (64-bit, so NUMRECS + 1 always fits).
struct ScanPosition {
  ScanOrder order = ScanOrder::Record;
  std::int64_t current = 0;
  std::int64_t numrecs = 0;  // CFH:NUMRECS of the scanned file
  // Key order:
  int keyLength = 0;
  std::int32_t root = 0;
  std::uint8_t levels = 0;
  KeyPage page;           // the page held in memory: current page, header, entries
  std::int32_t entry = 0; // from 1; 0 before the first entry, entries + 1 past the last
  ScanAt at = ScanAt::BeforeFirst;
  // A walk along linked pages reads at most as many pages as the file holds, so
  // pages that link in a cycle end the walk instead of repeating it.
  std::int64_t pagesInFile = 0;
  std::int64_t pagesWalked = 0;
  int walkDirection = 0;  // +1 along next links, -1 along previous links, 0 before a walk
  KeyFault fault = KeyFault::None;  // why the last walk ended early
  std::int32_t faultPage = 0;
  std::int32_t faultEntry = 0;    // RecordOutsideFile: the entry of faultPage
  std::int64_t faultRecord = 0;   // RecordOutsideFile: the record it names
  std::int64_t entries = 0;  // the entry count of the key file's header
};

// Why the last walk of pos ended early, as a user reads it ("page 40 lies
// outside the file"); empty when it did not.
std::string KeyFaultText(const ScanPosition& pos);

// What a grid row keeps of the position.
struct RowPosition {
  std::int64_t record = 0;
  std::int32_t keyPage = 0;
  std::int32_t keyPos = 0;
};

// Record order over numrecs records.
void StartRecordOrder(ScanPosition& pos, std::int64_t numrecs);
// Key order over an open key file: reads page 0 for the root and the levels.
// A header that cannot be right (CheckKeyFileHeader) is read again through
// pagesMask when one is given (the key file of an owned data file may have its
// pages scrambled), which then stays on the file; when neither reading is
// right the file is left unmasked and the result is 33 with the reason in
// keyFile.error().detail.
int StartKeyOrder(ScanPosition& pos, BinFile& keyFile, int keyLength, std::int64_t numrecs,
                  const BinFile::Mask& pagesMask = {});

// keyFile is used in key order only.
void ReadKeyPage(ScanPosition& pos, BinFile& keyFile, std::int32_t p);
void GoTop(ScanPosition& pos, BinFile& keyFile);
void GoEnd(ScanPosition& pos, BinFile& keyFile);
void NxtRec(ScanPosition& pos, BinFile& keyFile);
void PreRec(ScanPosition& pos, BinFile& keyFile);
RowPosition PutKeyPos(const ScanPosition& pos);
void GetKeyPos(ScanPosition& pos, BinFile& keyFile, const RowPosition& row);

}  // namespace vsk
