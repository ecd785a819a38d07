// The key order over any key file, against a small sound data file: the
// first input byte is the key's length (the data file's key descriptor says
// it), the rest is the key file. GoTop and NxtRec to the end, GoEnd and PreRec
// to the top, GetKeyPos on every row the walks passed and on positions the
// file never gave, and a walk back and forth that the input steers. Every walk
// ends within the entries the file can hold.
#include <algorithm>
#include <climits>

#include "format/keyfile.h"
#include "format/scanfile.h"
#include "fuzz/fuzz_files.h"
#include "tests/support/datafile_writer.h"

namespace {

using namespace vsk;

constexpr int kRecords = 20;
constexpr std::size_t kKeyLengthAt = 85 + 27 * 2 + 18;  // the key descriptor's KeyLength byte

const std::string& DataFile() {
  static const std::string bytes = [] {
    fixture::DataFileSpec spec;
    spec.fields = {fixture::Long("K:ID"), fixture::String("K:NAME", 10)};
    spec.keys = {{"K:BY_ID", {1}}};
    for (int i = 1; i <= kRecords; ++i) {
      fixture::Row row{i, "N" + std::to_string(i)};
      if (i % 7 == 0) row.Deleted();
      spec.rows.push_back(row);
    }
    return fixture::BuildDataFile(spec);
  }();
  return bytes;
}

// strict: the position came from a walk (a position restored from a row the
// file never gave may stand before the first entry with another record number).
void CheckAt(const ScanPosition& p, bool strict = true) {
  if (strict && p.at == ScanAt::PastEnd) FUZZ_CHECK(p.current == p.numrecs + 1);
  if (strict && p.at == ScanAt::BeforeFirst) FUZZ_CHECK(p.current == 0);
  FUZZ_CHECK(p.entry >= 0 && static_cast<std::size_t>(p.entry) <= p.page.entries.size() + 1);
  FUZZ_CHECK(p.page.entries.size() <= KeyEntriesPerPage(p.keyLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string dat = DataFile();
  dat[kKeyLengthAt] = static_cast<char>(data[0]);
  const std::string_view keyBytes = fuzz::AsView(data + 1, size - 1);
  const std::string path = fuzz::WriteInput("K.DAT", dat);
  fuzz::WriteInput("K.K01", keyBytes);

  ScanFile scan;
  FUZZ_CHECK(scan.OpenData(path, Access::ReadOnlyDenyNone) == 0);
  FUZZ_CHECK(scan.ReadHead() == 0);
  scan.tables = BuildTables(scan.head, DefaultDefinitions(scan.head));
  if (scan.SelectOrder(1) != 0) {
    // A key file whose header page cannot be read leaves record order.
    FUZZ_CHECK(scan.position.order == ScanOrder::Record && scan.position.current == 0);
    return 0;
  }
  ScanPosition& pos = scan.position;
  FUZZ_CHECK(pos.order == ScanOrder::Key && pos.at == ScanAt::BeforeFirst);
  const std::int64_t pages = (static_cast<std::int64_t>(keyBytes.size()) + 511) / 512;
  // The page a walk starts on, then at most one page a step for as many steps
  // as the file has pages.
  const std::int64_t bound = (pages + 1) * static_cast<std::int64_t>(KeyEntriesPerPage(pos.keyLength)) + 2;

  // A few rows of the walks to restore: every 4th, up to 32 (restoring
  // more rows of the same pages only repeats the same reads).
  std::vector<RowPosition> rows;
  std::int64_t visited = 0;
  auto visit = [&] {
    CheckAt(pos);
    if (visited++ % 4 == 0 && rows.size() < 32) rows.push_back(scan.PutKeyPos());
    const int rc = scan.LoadRecord(pos.current);
    FUZZ_CHECK(rc == kRecordLoaded || rc == kRecordOutOfRange);
  };

  scan.GoTop();
  CheckAt(pos);
  std::int64_t steps = 0;
  for (scan.NxtRec(); pos.at != ScanAt::PastEnd; scan.NxtRec()) {
    FUZZ_CHECK(++steps <= bound);
    visit();
  }
  scan.NxtRec();
  FUZZ_CHECK(pos.at == ScanAt::PastEnd && pos.current == kRecords + 1);

  scan.GoEnd();
  CheckAt(pos);
  steps = 0;
  for (scan.PreRec(); pos.at != ScanAt::BeforeFirst; scan.PreRec()) {
    FUZZ_CHECK(++steps <= bound);
    visit();
  }
  scan.PreRec();
  FUZZ_CHECK(pos.at == ScanAt::BeforeFirst && pos.current == 0);

  // Every row restores the record it was taken at, and the walk goes on from it.
  for (const RowPosition& row : rows) {
    scan.GetKeyPos(row);
    FUZZ_CHECK(pos.current == row.record);
    CheckAt(pos);
    scan.NxtRec();
    CheckAt(pos);
    scan.GetKeyPos(row);
    scan.PreRec();
    CheckAt(pos);
  }
  for (std::int32_t page : {-1, 0, 1, static_cast<std::int32_t>(pages), static_cast<std::int32_t>(pages) - 1, INT_MAX,
                            INT_MIN}) {
    for (std::int32_t entry : {-1, 0, 1, 2, 255, INT_MAX}) {
      scan.GetKeyPos(RowPosition{5, page, entry});
      CheckAt(pos, false);
      scan.NxtRec();
      CheckAt(pos, false);
      scan.PreRec();
      CheckAt(pos, false);
    }
  }

  // Back and forth as the key file's own bytes say; each step reads at most
  // as many pages as the file holds. A zero byte (a page's unused end) steps
  // on: were it a jump to the top, most steps would descend from the root.
  scan.GoTop();
  for (std::size_t i = 0; i < std::min<std::size_t>(keyBytes.size(), 100); ++i) {
    const unsigned char b = static_cast<unsigned char>(keyBytes[keyBytes.size() - 1 - i]);
    switch (b % 5) {
      case 1: scan.GoTop(); break;
      case 2: scan.GoEnd(); break;
      case 3: scan.PreRec(); break;
      default: scan.NxtRec(); break;
    }
    CheckAt(pos);
  }

  scan.SelectOrder(0);
  FUZZ_CHECK(pos.order == ScanOrder::Record);
  return 0;
}
