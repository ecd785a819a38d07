// The look at a scanned file that notices another program's change: the
// size, the header and the page's records as the file stores them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/watch.h"
#include "scanner_fixture.h"
#include "tests/support/owned_writer.h"

namespace vsk::scantest {
namespace {

class WatchTest : public ScanTest {};

// Looks at records 3 and 7 (and one the header does not count) after each
// change: only what the look keeps tells a change.
TEST_F(WatchTest, ALookKeepsTheHeaderAndThePagesRecordsAsStored) {
  const fixture::DataFileSpec spec = NumberedFile(10);
  const fixture::Layout l = fixture::LayOut(spec);
  for (const bool encrypted : {false, true}) {
    const std::string path = files.File(encrypted ? "SECRET.DAT" : "PLAIN.DAT");
    const std::string plain = fixture::BuildDataFile(spec);
    const std::string stored = encrypted ? fixture::OwnDataFile(plain, spec, {0x5A, 0xC3}, true) : plain;
    fixture::WriteFileBytes(path, stored);
    Load(path);
    const std::vector<std::int64_t> page = {3, 7, 0, 11};
    const FileLook first = LookAt(scan, page);
    const std::string what = encrypted ? "encrypted" : "plain";
    ASSERT_TRUE(first.readable) << what;
    EXPECT_EQ(first.size, static_cast<std::int64_t>(stored.size())) << what;
    EXPECT_EQ(first.header, stored.substr(0, CFH::kSize)) << what;
    const auto recordAt = [&](const std::string& bytes, int n) {
      return bytes.substr(static_cast<std::size_t>(l.dataStart + (n - 1) * l.recordLength),
                          static_cast<std::size_t>(l.recordLength));
    };
    EXPECT_EQ(first.rows, recordAt(stored, 3) + recordAt(stored, 7)) << what << ": the stored bytes, in the page's order";

    struct Change {
      const char* what;
      std::size_t at;  // a byte of the file
      bool seen;
    };
    const auto inRecord = [&](int n) { return static_cast<std::size_t>(l.dataStart + (n - 1) * l.recordLength + 9); };
    const std::vector<Change> changes = {
        {"a record off the page", inRecord(5), false},
        {"a record on the page", inRecord(7), true},
        {"the header's record count", 5, true},
    };
    for (const Change& c : changes) {
      std::string bytes = stored;
      bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x01);
      fixture::WriteFileBytes(path, bytes);
      EXPECT_EQ(LookAt(scan, page) == first, !c.seen) << what << ": " << c.what;
    }
    fixture::WriteFileBytes(path, stored + "MORE");
    EXPECT_EQ(LookAt(scan, page).size, first.size + 4) << what;
    // The last record cut short: the look holds what is left of it.
    fixture::WriteFileBytes(path, stored.substr(0, stored.size() - 2));
    EXPECT_EQ(LookAt(scan, {10}).rows, recordAt(stored, 10).substr(0, static_cast<std::size_t>(l.recordLength) - 2))
        << what;
    scan.Close();
  }
  ASSERT_EQ(std::remove(scan.path().c_str()), 0);
  EXPECT_FALSE(LookAt(scan, {1}).readable) << "a path that does not open";
}

}  // namespace
}  // namespace vsk::scantest
