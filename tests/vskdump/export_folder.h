#pragma once
// The folder of fixture files that the table exports (SQLite, PostgreSQL)
// are tested on: a customer file with every field type, a group key, a memo,
// a deleted record and a unique key that the rows break; an orders file; an
// owned and encrypted twin of it; a damaged file; a file that is no data
// file; and a subfolder.
#include <filesystem>
#include <string>

#include "tests/support/datafile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::fixture {

// A folder of data files as an application leaves them.
struct Folder {
  TempDir dir;
  DataFileSpec cust;
  Folder() {
    cust.filePrefix = cust.recordPrefix = "CUS";
    cust.fields = {Long("CUS:ID"),          String("CUS:NAME", 12),   Group("CUS:AMOUNTS", 9),
                   Decimal("CUS:BAL", 7, 2), Decimal("CUS:LIM", 5, 2), Real("CUS:RATE"),
                   Byte("CUS:B"),           Short("CUS:S"),           String("CUS:RECORD", 4),
                   Decimal("CUS:WHOLE", 7, 0), Decimal("CUS:WIDE", 15, 4), Decimal("CUS:EDGE", 10, 5)};
    cust.keys = {{"CUS:BY_ID", {1}, 0x00},
                 {"CUS:BY_NAME", {2}, 0x10},
                 {"CUS:BY_AMOUNTS", {3}, 0x00}};  // unique, but two rows share their amounts
    cust.memoName = "NOTES";
    MemoFileBuilder memos(' ');
    const std::int32_t m1 = memos.Add(std::string(250, 'a') + "\xE9");
    memos.Write(dir.File("CUST.MEM"));
    cust.rows = {Row{1, "SMITH", "", "-12.50", "3.00", 0.1, 255, -2, "r1", "1234567", "12345678901.2345", "12345.6789"}
                     .Memo(m1),
                 Row{2, "ADAMS", "", "-12.50", "3.00", 1.5, 0, 0, "", "0", "0", "0"}.Deleted(),
                 Row{3, "\x81" "BER", "", "7.00", "1.00", -2.5, 1, 32767, "", "-7", "-0.0001", "-1.00001"},
                 Row{4, "SMITH", "", "7.00", "1.00", 2.0, 2, -32768, "", "0", "0", "0"}};
    WriteDataFile(dir.File("CUST.DAT"), cust);

    DataFileSpec orders;
    orders.fields = {Long("ORD:NO"), Long("ORD:CUST")};
    orders.keys = {{"ORD:KEY1", {1}, 0x00}};
    orders.rows = {Row{10, 1}, Row{11, 3}};
    WriteDataFile(dir.File("orders.dat"), orders);

    // An owned and encrypted twin of orders: read through its recovered key.
    WriteFileBytes(dir.File("OWNED.DAT"), OwnDataFile(BuildDataFile(orders), orders, {0x5A, 0xC3}, true));

    DataFileSpec broken = orders;
    broken.numRecs = 5;  // three records more than the file holds
    WriteDataFile(dir.File("BROKEN.DAT"), broken);

    WriteFileBytes(dir.File("README.DAT"), "not a data file");  // no signature: not taken
    std::filesystem::create_directory(dir.File("sub"));
    WriteDataFile(dir.File("sub/MORE.DAT"), orders);
  }
  std::string Out() const { return dir.File("out/all.db"); }
};

}  // namespace vsk::fixture
