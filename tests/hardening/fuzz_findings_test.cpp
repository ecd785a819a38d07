// Faults the fuzz targets found, each with the smallest fixture that shows it.
// Their inputs are kept in fuzz/regressions/<target>/ as well.
#include <gtest/gtest.h>

#include <algorithm>

#include "dump_output.h"
#include "format/scanfile.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::hardening {
namespace {

using namespace fixture;

// fuzz/regressions/vskdump/structure-name-in-code-page: the structure listing
// is written as the file's bytes, while the CSV header converts the same name
// from the code page; a name byte above 127 makes output that is not UTF-8.
TEST(FuzzFindingsTest, StructureListingIsConvertedFromTheCodePage) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("T:ID"), String("T:CAF\x82", 6)};  // 0x82 is e acute in CP437 and CP850
  spec.rows = {Row{1, "x"}};
  WriteDataFile(dir.File("T.DAT"), spec);

  const DumpResult csv = RunDump({dir.File("T.DAT")});
  ASSERT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(CsvLines(csv.out)[0], "Record,T:ID,T:CAF\xC3\xA9");
  for (const char* cp : {"CP437", "cp850"}) {
    const DumpResult s = RunDump({"--structure", "--codepage", cp, dir.File("T.DAT")});
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.out.find("T:CAF\xC3\xA9"), std::string::npos) << cp << ": " << s.out;
    EXPECT_EQ(s.out.find('\x82'), std::string::npos) << cp << ": the listing holds the file's own byte";
  }
}

// fuzz/regressions/vskdump/message-with-control-bytes: the reason for a
// damaged head quotes a field name as the file holds it, so a name with a line
// feed or an escape sequence splits the message or reaches the terminal.
TEST(FuzzFindingsTest, DamageMessageIsOneLineOfText) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("T:ID"), String("T:A\nB\x1b[2J", 6)};
  spec.fields[1].offset = 3000;  // outside the record
  spec.recLen = 5 + 4 + 6;
  spec.rows = {Row{1, "x"}};
  WriteDataFile(dir.File("T.DAT"), spec);

  const DumpResult r = RunDump({dir.File("T.DAT")});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.err.empty());
  EXPECT_NE(r.err.find("field 2"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      << r.err;
}

// Found while writing the key-order target: a walk counts the pages it
// crosses so that leaves linked in a cycle end it, but the count runs on from
// NxtRec into PreRec, so a sound file walked forward to its end and then back
// ends its way back early, as if it held a cycle.
TEST(FuzzFindingsTest, KeyOrderWalksBackAllTheWayAfterWalkingForward) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("K:ID")};
  spec.keys = {{"K:BY_ID", {1}}};
  for (int i = 1; i <= 20; ++i) spec.rows.emplace_back(std::initializer_list<Value>{i});
  WriteDataFile(dir.File("K.DAT"), spec);
  KeyFileSpec key;
  key.keyLength = 4;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = 2;   // ten leaves
  key.nodeCapacity = 30;  // under one root: twelve pages
  WriteKeyFile(dir.File("K.K01"), key);

  ScanFile scan;
  ASSERT_EQ(scan.OpenData(dir.File("K.DAT"), Access::ReadOnlyDenyNone), 0);
  ASSERT_EQ(scan.ReadHead(), 0);
  scan.tables = BuildTables(scan.head, DefaultDefinitions(scan.head));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  std::vector<std::int64_t> forward, back;
  for (scan.NxtRec(); scan.position.at == ScanAt::OnRecord && forward.size() < 100; scan.NxtRec())
    forward.push_back(scan.position.current);
  for (scan.PreRec(); scan.position.at == ScanAt::OnRecord && back.size() < 100; scan.PreRec())
    back.push_back(scan.position.current);
  ASSERT_EQ(forward.size(), 20u);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, forward);
  EXPECT_EQ(scan.position.fault, KeyFault::None);
}

}  // namespace
}  // namespace vsk::hardening
