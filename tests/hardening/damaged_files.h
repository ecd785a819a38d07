#pragma once
// The damaged-file suite: a sound data file with its key and memo files,
// written by the fixture writers, and a table of cases that each break one
// thing in a copy of them. Every reader is run over every case: vskdump, the
// loader, and the grid paging through the file in each order.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::hardening {

// H.DAT: 12 records (4 and 9 deleted) of H:ID (LONG), H:NAME (STRING 10) and
// H:AMT (DECIMAL 5,2); its first key H:BY_ID in H.K01 (three entries a leaf,
// two a node, so the ten entries span four leaves and three levels); a memo
// NOTES in H.MEM for records 2, 5 and 7 (record 7's over two blocks).
struct SoundFiles {
  fixture::DataFileSpec spec;
  fixture::Layout layout;
  fixture::KeyFileLayout key;
  std::string data, keyFile, memo;  // paths
};
SoundFiles WriteSoundFiles(const fixture::TempDir& dir);

// Little-endian values patched into a file at a 0-based offset.
void Patch16(const std::string& path, std::int64_t offset, std::int16_t v);
void Patch32(const std::string& path, std::int64_t offset, std::int32_t v);

// Header offsets (0-based).
inline constexpr int kNumKeysAt = 4, kNumRecsAt = 5, kNumDelsAt = 9, kNumFldsAt = 13, kRecLenAt = 19,
                     kDataStartAt = 21;
// 0-based offset of field descriptor n (from 1).
inline std::int64_t FieldAt(int n) { return 85 + 27 * (n - 1); }
// 0-based offset of the chain (memo pointer) of record r.
std::int64_t ChainAt(const SoundFiles& f, int r);

enum class Load { Loads, Fails };

struct DamagedCase {
  using Make = std::function<std::string(const fixture::TempDir& dir, const SoundFiles& sound)>;
  DamagedCase(std::string name, Make make, std::vector<std::string> dumpArgs, int dumpCode, std::string dumpMessage,
              int dumpRows)
      : name(std::move(name)), make(std::move(make)), dumpArgs(std::move(dumpArgs)), dumpCode(dumpCode),
        dumpMessage(std::move(dumpMessage)), dumpRows(dumpRows) {}

  std::string name;  // a test name: letters, digits and "_"
  // Breaks the sound files in dir (or writes others) and returns the data file's path.
  Make make;

  // vskdump with these options before the path: its exit code, a part of its
  // message (none for 0), and the rows it writes before it ends.
  std::vector<std::string> dumpArgs;
  int dumpCode = 0;
  std::string dumpMessage;
  int dumpRows = 0;
  // The records of those rows, in order, when they are not the active
  // records from the first on.
  std::vector<int> dumpRecords;

  // The loader: loads, or fails with this ScanStatus.
  int loadStatus = 0;
  // The grid's first row's label in record order (blanks removed); a record
  // the file does not hold shows "?" where a record shows "*" or nothing.
  std::string firstLabel;
  // What the status bar says once the grid has been paged in key order
  // (part of it; nothing to check when empty).
  std::string keyStatus;
  // The text of the one message box the scanner shows as it opens (none when empty).
  std::string loadMessage;
  // Paging down in key order reaches the end (leaves that link in a cycle
  // repeat their rows for as long as the user pages on).
  bool keyOrderEnds = true;
  // The case copies a real sample file, which a plain clone does not have.
  bool readsSamples = false;
};

const std::vector<DamagedCase>& DamagedCases();
// Test output names a case by its name.
void PrintTo(const DamagedCase& c, std::ostream* os);

}  // namespace vsk::hardening
