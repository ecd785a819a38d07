#pragma once
// Writer of key files: B+ trees in 512-byte pages with linked pages on every
// level, for tests and benchmarks. Small page capacities let a few entries span
// several pages and levels.
//
//   KeyFileSpec key;
//   key.keyLength = 4;
//   key.entries = KeyEntriesFor(spec, 1);  // the rows' entries of key 1, in key order
//   key.leafCapacity = 2;
//   KeyFileLayout tree = WriteKeyFile(dir.File("CUSTOMER.K01"), key);
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/datafile_writer.h"

namespace vsk::fixture {

struct KeyFileEntry {
  std::string key;  // key value bytes (cut or zero-padded to the key length)
  std::int32_t record = 0;
};

struct KeyFileSpec {
  int keyLength = 4;
  std::vector<KeyFileEntry> entries;  // in key order, as they go into the leaves
  int leafCapacity = 3;               // entries per leaf (at most what fits a page)
  int nodeCapacity = 3;               // entries per page above the leaves
  int levels = 0;                     // 0: as many as the entries need; more adds one-entry levels on top
  bool reversePages = false;          // number the pages against key order, so nothing may assume page p + 1 follows p
};

struct KeyFileLayout {
  std::int32_t root = 0;
  int levels = 0;
  std::int32_t pageCount = 0;                     // pages in the file, page 0 included
  std::vector<std::vector<std::int32_t>> pages;  // per level from the root down, each level in key order
  const std::vector<std::int32_t>& leaves() const { return pages.back(); }
};

std::string BuildKeyFile(const KeyFileSpec& spec, KeyFileLayout* layout = nullptr);
KeyFileLayout WriteKeyFile(const std::string& path, const KeyFileSpec& spec);

// The key entries of key k (from 1) of a data file: every row that is not
// deleted, with the key value made from its components' values so that bytes
// sort in key order (numbers big-endian with the sign flipped, texts as they
// are), ordered by value and then record number.
std::vector<KeyFileEntry> KeyEntriesFor(const DataFileSpec& spec, int k);
// The key value of one row for key k, as KeyEntriesFor makes it (encoder made from spec).
std::string KeyValueOf(const DataFileSpec& spec, const RecordEncoder& encoder, int k, const Row& row);

// Page bytes for damaged-file tests: a page with the given entries and links.
std::string KeyPageBytes(int keyLength, const std::vector<KeyFileEntry>& entries, std::int32_t next,
                         std::int32_t previous, int count = -1);

}  // namespace vsk::fixture
