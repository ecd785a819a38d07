/*
 * Builds small data and key files, loads one into a scan and puts a grid on it whose text the
 * tests read back. A spec goes to disk through Write, then Open calls Load, which fills scan and
 * loaded, and sets up the grid from both. WriteKey takes the path Write returned and a spec that
 * holds key k. Labels, Column and Headers read through grid, so Open has to come before them.
 */
#include "scanner_fixture.h"

#include <cstdio>

#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/storage/keyedtable.h"

namespace vsk::scantest {

fixture::DataFileSpec NumberedFile(int n) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 10)};
  for (int i = 1; i <= n; ++i) {
    fixture::Row row;
    row.values = {fixture::Value(i), fixture::Value("NAME" + std::to_string(i))};
    spec.rows.push_back(std::move(row));
  }
  return spec;
}

fixture::DataFileSpec WideFile(int fields, int rows) {
  fixture::DataFileSpec spec;
  for (int f = 1; f <= fields; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "TST:F%02d", f);
    spec.fields.push_back(fixture::String(name, 6));
  }
  for (int r = 1; r <= rows; ++r) {
    fixture::Row row;
    for (int f = 1; f <= fields; ++f) row.values.emplace_back("r" + std::to_string(r) + "f" + std::to_string(f));
    spec.rows.push_back(row);
  }
  return spec;
}

ScanTest::ScanTest() : dict(dictionaryDir.path()), definitions(dict.get()) {
  SetStorageBusyTimeout(100);
  // EXPECT here, since gtest's ASSERT macros return from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(definitions.UseTables());
}

ScanTest::~ScanTest() {
  // The grid was built on scan and definitions, so it goes before either is closed or released.
  grid.reset();
  scan.Close();
  definitions.ReleaseTables();
}

std::string ScanTest::Write(const std::string& name, const fixture::DataFileSpec& spec) {
  const std::string path = files.File(name);
  fixture::WriteDataFile(path, spec);
  return path;
}

fixture::KeyFileLayout ScanTest::WriteKey(const std::string& path, const fixture::DataFileSpec& spec, int k,
                                          int leafCapacity, int nodeCapacity) {
  fixture::KeyFileSpec key;
  key.keyLength = spec.keys[static_cast<std::size_t>(k) - 1].length;
  // A negative length is replaced by the sum of the key's field lengths: fields of 4 and 10 bytes
  // give 14. Keys and fields count from 1, hence the - 1.
  if (key.keyLength < 0) {
    const fixture::Layout layout = fixture::LayOut(spec);
    key.keyLength = 0;
    for (int f : spec.keys[static_cast<std::size_t>(k) - 1].fields) key.keyLength += layout.lengths[f - 1];
  }
  key.entries = fixture::KeyEntriesFor(spec, k);
  key.leafCapacity = leafCapacity;
  key.nodeCapacity = nodeCapacity;
  key.reversePages = true;
  char ext[8];
  // The key number is in hexadecimal: key 10 of X.DAT goes to X.K0A.
  std::snprintf(ext, sizeof ext, ".K%02X", k);
  return fixture::WriteKeyFile(path.substr(0, path.rfind('.')) + ext, key);
}

void ScanTest::Load(const std::string& path, bool readOnly) {
  loaded = LoadHeader(scan, path, ScanAccess(readOnly), definitions);
  ASSERT_EQ(loaded.status, kScanOk) << LoadFailureLine(scan.ShortName(), loaded);
}

Grid& ScanTest::Open(const std::string& path, int pageSize, bool readOnly) {
  Load(path, readOnly);
  grid = std::make_unique<Grid>(scan, definitions, loaded.datnumb);
  grid->RebuildColumnMap();
  grid->RefreshFieldTable();
  grid->ColumnSetup();
  grid->SetPageSize(pageSize);
  grid->ResetGrid();
  return *grid;
}

std::vector<std::string> ScanTest::Labels() const { return Column(1); }

std::string Trim(const std::string& s) {
  std::string t = Clip(s);
  // For an all-blank text the search gives npos, on which substr would throw; the min turns it
  // into an empty result.
  return t.substr(std::min(t.find_first_not_of(' '), t.size()));
}

std::vector<std::string> ScanTest::Column(int gridColumn) const {
  std::vector<std::string> out;
  for (int r = 1; r <= grid->rowCount(); ++r) out.push_back(Trim(grid->CellText(r, gridColumn)));
  return out;
}

std::vector<std::string> ScanTest::Headers() const {
  std::vector<std::string> out;
  for (int c = 2; c <= kGridFields + 1 && !grid->HeaderText(c).empty(); ++c) out.push_back(grid->HeaderText(c));
  return out;
}

}  // namespace vsk::scantest
