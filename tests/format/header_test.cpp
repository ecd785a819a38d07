// The head reader: header facts, descriptor positions, the tables built from
// them, and damaged heads.
#include <gtest/gtest.h>

#include "format/bytes.h"
#include "format/header.h"
#include "format/listing.h"
#include "format/scanfile.h"
#include "runtime/fixedtext.h"
#include "tests/format/format_fixture.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/samples.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using namespace fixture;

// What each sample's head must show. The numbers of one file hang together: dataStart plus numRecs
// times recLen is size, as in 247 + 7 x 36 = 499.
struct SampleFacts {
  const char* file;
  int numKeys, numRecs, numDels, numFlds, recLen, dataStart;
  long long size;
  const char* prefix;
  bool memo;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SampleFacts.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SampleFacts& f, std::ostream* os) { *os << f.file; }

class SampleHeadTest : public ::testing::TestWithParam<SampleFacts> {};

TEST_P(SampleHeadTest, ReadsTheHeaderFactsOfRealFiles) {
  VSK_REQUIRE_SAMPLES();
  const SampleFacts& f = GetParam();
  ScanFile scan;
  OpenScan(scan, SamplePath(f.file));
  const CFH& h = scan.head.cfh;
  EXPECT_TRUE(IsClarion(h));
  EXPECT_EQ(h.NUMKEYS, f.numKeys);
  EXPECT_EQ(h.NUMRECS, f.numRecs);
  EXPECT_EQ(h.NUMDELS, f.numDels);
  EXPECT_EQ(h.NUMFLDS, f.numFlds);
  EXPECT_EQ(h.RECLEN, f.recLen);
  EXPECT_EQ(h.DATASTART, f.dataStart);
  EXPECT_EQ(scan.head.FILSIZE, f.size);
  EXPECT_EQ(h.FILEPRE, f.prefix);
  EXPECT_EQ(HasMemo(h), f.memo);
  EXPECT_EQ(scan.head.fields.size(), static_cast<std::size_t>(f.numFlds));
  EXPECT_EQ(scan.head.keys.size(), static_cast<std::size_t>(f.numKeys));
  EXPECT_TRUE(scan.head.complete);
  EXPECT_EQ(CheckHead(scan.head), "");
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleHeadTest,
                         ::testing::Values(SampleFacts{"TEST3.DAT", 0, 7, 0, 6, 36, 247, 499, "TST", false},
                                           SampleFacts{"adv3.dat", 3, 4, 0, 8, 44, 382, 558, "TES", true},
                                           SampleFacts{"ANSW1.DAT", 1, 12, 0, 5, 1716, 271, 20863, "AN1", false}),
                         [](const ::testing::TestParamInfo<SampleFacts>& info) {
                           // Test names may hold letters, digits and underscores, so TEST3.DAT
                           // becomes TEST3_DAT.
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

TEST(HeadTest, Test3HeaderDateAndTimeAndFields) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("TEST3.DAT"));
  EXPECT_EQ(scan.head.cfh.CHGDATE, 74105);  // 19 November 2003
  // Hundredths of a second: 5862731 / 100 is 58627 s, or 16:17:07.
  EXPECT_EQ(scan.head.cfh.CHGTIME, 5862731);  // 4:17 PM
  // The memo name is NUL bytes in this file: no memo.
  EXPECT_EQ(scan.head.cfh.MEMNAME, std::string(12, ' '));
  const auto& f = scan.head.fields;
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].FldName, "TST:B           ");
  EXPECT_EQ(f[0].FldType, 5);
  EXPECT_EQ(f[4].FldType, 8);
  // The numbers agree with each other: 9 + 2 digits and a sign nibble make 12 nibbles, 6 bytes.
  // The next field thus starts at 21 and ends at 31, and with the 5 bytes ahead of the fields that
  // is the record length of 36.
  EXPECT_EQ(f[4].FldOffset, 15);
  EXPECT_EQ(f[4].FldLength, 6);
  EXPECT_EQ(f[4].FldDecSig, 9);
  EXPECT_EQ(f[4].FldDecDec, 2);
  EXPECT_EQ(f[5].FldName, "TST:ST          ");
  EXPECT_EQ(f[5].FldLength, 10);
}

TEST(HeadTest, Adv3KeysAndComponents) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("adv3.dat"));
  const auto& k = scan.head.keys;
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(Clip(k[0].KeyName), "TES:BY_ID");
  EXPECT_EQ(k[0].KeyLength, 4);
  ASSERT_EQ(k[2].components.size(), 2u);
  EXPECT_EQ(k[2].components[0].CompField, 7);
  EXPECT_EQ(k[2].components[1].CompField, 8);
  EXPECT_EQ(k[2].KeyLength, 3);
  // The descriptors run right up to the first record here: 85 + 8 x 27 for the fields, 3 x 19 for
  // the keys and 4 x 6 for the components is 382.
  EXPECT_EQ(scan.head.tablesEnd, scan.head.cfh.DATASTART);
  // Entry 0 stands for record order, so key k sits at index k, the same number SelectOrder takes.
  EXPECT_EQ(scan.tables.sortList, (SortList{"Record #", "TES:BY_ID", "TES:BY_T", "TES:COMP"}));
  EXPECT_EQ(SortListText(scan.tables.sortList), "Record #|TES:BY_ID|TES:BY_T|TES:COMP");
  // The key table carries the type of the field that the first component names.
  EXPECT_EQ(scan.tables.keys[0].firstType, 1);  // LONG
  EXPECT_EQ(scan.tables.keys[1].firstType, 3);  // STRING
  EXPECT_EQ(scan.tables.keys[2].firstType, 5);  // BYTE
}

// Three fields and one key of two components: the key head lies at position 167,
// its components at 186 and 192.
TEST(HeadTest, DescriptorPositions) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("A:ONE"), String("A:TWO", 5), Short("A:THREE")};
  // The components name field 3 before field 1, so a reader that sorted them would be caught.
  spec.keys = {{"A:KEY", {3, 1}}};
  spec.rows = {Row{1, "x", 2}};
  WriteDataFile(dir.File("A.DAT"), spec);
  // Positions count from one: the 85 header bytes put the first descriptor at 86, and with 27
  // bytes each the third starts at 86 + 54 and the keys at 86 + 81.
  EXPECT_EQ(FieldDescriptorPosition(1), 86);
  EXPECT_EQ(FieldDescriptorPosition(3), 140);
  EXPECT_EQ(KeyDescriptorsPosition(3), 167);

  // The raw bytes are checked before the reader runs, so a failure tells a wrong fixture from a
  // wrong reader.
  const std::string bytes = ReadFileBytes(dir.File("A.DAT"));
  // The component count comes ahead of the name. The literal is split because A is a hex digit and
  // would otherwise join the escape.
  EXPECT_EQ(bytes.substr(166, 6), std::string("\x02" "A:KEY", 6));
  // Position 186 is offset 185: component 1's type, then its field number.
  EXPECT_EQ(bytes.substr(185, 3), std::string("\x06\x03\x00", 3));
  EXPECT_EQ(bytes.substr(191, 3), std::string("\x01\x01\x00", 3));

  ScanFile scan;
  OpenScan(scan, dir.File("A.DAT"));
  ASSERT_EQ(scan.head.keys.size(), 1u);
  ASSERT_EQ(scan.head.keys[0].components.size(), 2u);
  EXPECT_EQ(scan.head.keys[0].components[0].CompField, 3);
  EXPECT_EQ(scan.head.keys[0].components[1].CompField, 1);
  EXPECT_EQ(scan.head.fields[2].FldOffset, 9);
  // 85 + 3 x 27 + 19 + 2 x 6 is the offset just past the last component.
  EXPECT_EQ(scan.head.tablesEnd, 197);
  EXPECT_EQ(scan.tables.keys[0].firstType, 6);
}

TEST(HeadTest, NoFieldsReadsKeysFromPosition86) {
  TempDir dir;
  DataFileSpec spec;
  spec.keys = {{"A:EMPTY", {}}};
  spec.extraRecordBytes = 3;
  spec.rows = {Row{}};
  WriteDataFile(dir.File("A.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("A.DAT"));
  EXPECT_TRUE(scan.tables.fields.empty());
  EXPECT_EQ(scan.tables.columns, ColumnMap{});
  ASSERT_EQ(scan.head.keys.size(), 1u);
  EXPECT_EQ(Clip(scan.head.keys[0].KeyName), "A:EMPTY");
  EXPECT_EQ(scan.tables.keys[0].firstType, ' ');  // no component: a blank
}

TEST(HeadTest, HeadBeyond4096BytesIsReadWhole) {
  TempDir dir;
  DataFileSpec spec;
  // 200 descriptors of 27 bytes end at 85 + 5400 = 5485, so the last fields and the whole key lie
  // beyond 4096.
  for (int n = 1; n <= 200; ++n) spec.fields.push_back(Long("F:N" + std::to_string(n)));
  spec.keys = {{"F:LAST", {200}}};
  Row row;
  for (int n = 1; n <= 200; ++n) row.values.push_back(n * 10);
  spec.rows = {row};
  WriteDataFile(dir.File("WIDE.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("WIDE.DAT"));
  ASSERT_EQ(scan.head.fields.size(), 200u);
  EXPECT_EQ(Clip(scan.head.fields[199].FldName), "F:N200");
  EXPECT_EQ(scan.head.fields[199].FldOffset, 796);
  ASSERT_EQ(scan.head.keys.size(), 1u);
  EXPECT_EQ(scan.head.keys[0].components[0].CompField, 200);
  EXPECT_EQ(CheckHead(scan.head), "");
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  // Field 200 holds 200 x 10. The default picture of a LONG, @N9, fills nine places: four blanks,
  // then 2,000.
  EXPECT_EQ(scan.FormatField(scan.tables.fields[199]), "    2,000");
}

TEST(HeadTest, ColumnMapTakesSequenceNumbersOneToTwenty) {
  TempDir dir;
  DataFileSpec spec;
  for (int n = 1; n <= 5; ++n) spec.fields.push_back(Long("F:N" + std::to_string(n)));
  spec.rows = {Row{}};
  WriteDataFile(dir.File("F.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("F.DAT"));
  std::vector<FieldDefinition> defs = DefaultDefinitions(scan.head);
  // Sequence numbers 0, -4 and 21 lie outside 1 to 20 and take no column. Number 3 goes to index 2
  // and 20 to index 19; the map stores field numbers counted from one, with 0 for a free column.
  defs[0].seqnumb = 3;
  defs[1].seqnumb = 0;
  defs[2].seqnumb = -4;
  defs[3].seqnumb = 21;
  defs[4].seqnumb = 20;
  const Tables t = BuildTables(scan.head, defs);
  ColumnMap expected{};
  expected[2] = 1;
  expected[19] = 5;
  EXPECT_EQ(t.columns, expected);
}

TEST(HeadTest, FieldTableTakesTheDefinitionsPictureAndWidthButTheFilesLength) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("TEST3.DAT"));
  std::vector<FieldDefinition> defs = DefaultDefinitions(scan.head);
  EXPECT_EQ(defs[5].picture, "@S10");
  EXPECT_EQ(defs[4].picture, "@N-11.2");
  defs[5].length = 4;
  defs[5].picture = "@S4";
  defs[5].width = 40;
  const Tables t = BuildTables(scan.head, defs);
  // The file's own length bounds every read and write of the field, whatever
  // the definition holds.
  EXPECT_EQ(t.fields[5].descriptor.FldLength, 10);
  EXPECT_EQ(t.fields[5].picture, "@S4");
  EXPECT_EQ(t.fields[5].width, 40);
  EXPECT_EQ(t.fields[5].shown, 1);
  // The listing keeps the file's own length.
  EXPECT_EQ(Clip(BuildListing(scan.head)[5]), "TST:ST              string(10)");
  // A field without a definition gets the default one.
  const Tables fewer = BuildTables(scan.head, {});
  EXPECT_EQ(fewer.fields.size(), 6u);
  EXPECT_EQ(fewer.fields[0].picture, "@N4");
  // Without definitions the fields also take their columns in file order, so field 6 lands at
  // index 5.
  EXPECT_EQ(fewer.columns[5], 6);
}

TEST(HeadTest, TypeTable) {
  struct Case { std::uint8_t type; std::optional<char> letter; std::optional<std::string> picture; };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt}, {1, 'L', "@N9"},   {2, 'R', "@N11.2"}, {3, 'C', "@S30"},
      {4, 'C', "@S30"},                {5, 'B', "@N4"},   {6, 'S', "@N6"},    {7, 'G', "@N3"},
      {8, 'D', "@N-11.2"},             {9, 'C', "@S30"},  {10, 'N', "@N11.2"}, {11, 'L', "@S30"},
      {12, 'D', "@D1"},                {13, 'M', "@N6"},  {14, std::nullopt, std::nullopt},
      {255, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeLetter(c.type), c.letter) << int{c.type};
    // 30 is the field length, which shows up in the @S pictures alone; the other types give the
    // same picture whatever it is.
    EXPECT_EQ(DefaultPicture(c.type, 30), c.picture) << int{c.type};
  }
}

TEST(HeadTest, NulPaddedNamesReadAsBlanks) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {String("N:NAME", 4)};
  spec.nulPaddedNames = true;
  spec.rows = {Row{"ab"}};
  WriteDataFile(dir.File("N.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("N.DAT"));
  EXPECT_FALSE(HasMemo(scan.head.cfh));
  // Names come back at full width, 16 characters for a field and 12 for a record, whichever byte
  // padded them.
  EXPECT_EQ(scan.head.fields[0].FldName, "N:NAME          ");
  EXPECT_EQ(scan.head.cfh.RECNAME, "RECORD      ");
}

TEST(HeadTest, OtherSignatureGetsItsFirst85BytesAndNoDescriptors) {
  TempDir dir;
  DataFileSpec spec;
  // Gives the file the signature DB. The header values are still read, but no field descriptors
  // are taken from what follows, and CheckHead refuses the head.
  spec.dbase = true;
  spec.fields = {String("D:NAME", 4)};
  spec.rows = {Row{"abcd"}};
  WriteDataFile(dir.File("D.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("D.DAT"));
  EXPECT_FALSE(IsClarion(scan.head.cfh));
  EXPECT_EQ(scan.head.cfh.SIGNATURE, "DB");
  EXPECT_EQ(scan.head.cfh.NUMRECS, 1);
  EXPECT_EQ(scan.head.cfh.RECLEN, 5);
  EXPECT_TRUE(scan.head.fields.empty());
  EXPECT_NE(CheckHead(scan.head), "");
}

TEST(HeadTest, ShortAndEmptyFilesDoNotFail) {
  TempDir dir;
  WriteFileBytes(dir.File("E.DAT"), "");
  // Six bytes: the signature, then zeros, and at offset 5 the first byte of the record count.
  WriteFileBytes(dir.File("S.DAT"), std::string("C3\0\0\0\x05", 6));
  for (const char* name : {"E.DAT", "S.DAT"}) {
    ScanFile scan;
    ASSERT_EQ(scan.OpenData(dir.File(name), Access::ReadOnlyDenyNone), 0);
    // A file too short for a header is no read error: ReadHead returns 0 and leaves it to
    // CheckHead to object.
    EXPECT_EQ(scan.ReadHead(), 0) << name;
    EXPECT_TRUE(scan.head.fields.empty());
    EXPECT_NE(CheckHead(scan.head), "") << name;
  }
}

TEST(HeadTest, TablesPastTheEndOfTheFile) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("T:A"), Long("T:B")};
  spec.keys = {{"T:K", {1, 2}}};
  spec.rows = {};
  // Without rows the file ends with the tables, at 85 + 2 x 27 + 19 + 2 x 6 = 170, so a cut of 3
  // bytes lands in the last component.
  std::string bytes = BuildDataFile(spec);
  // Cut inside the key's components, then inside the second field descriptor.
  for (std::size_t cut : {bytes.size() - 3, std::size_t{85 + 27 + 10}}) {
    WriteFileBytes(dir.File("T.DAT"), bytes.substr(0, cut));
    ScanFile scan;
    ASSERT_EQ(scan.OpenData(dir.File("T.DAT"), Access::ReadOnlyDenyNone), 0);
    ASSERT_EQ(scan.ReadHead(), 0);
    EXPECT_FALSE(scan.head.complete) << cut;
    EXPECT_TRUE(scan.head.keys.empty());
    // A cut at 167 leaves both field descriptors whole; one at 122 leaves just the first, which
    // ends at 112. The half-read key is dropped, not kept with fewer components.
    EXPECT_EQ(scan.head.fields.size(), cut > 85 + 54 ? 2u : 1u);
    EXPECT_EQ(CheckHead(scan.head), "the file ends inside its field and key descriptors");
  }
}

TEST(HeadTest, HugeCountsAreBoundedByTheFile) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("H:A")};
  // The header claims far more than the file has. Past offset 85 lie one descriptor of 27 bytes
  // and a record of 9, so reading must stop at the end of the file, not at the count.
  spec.numFields = 32767;
  spec.numKeys = 255;
  spec.rows = {Row{1}};
  WriteDataFile(dir.File("H.DAT"), spec);
  ScanFile scan;
  ASSERT_EQ(scan.OpenData(dir.File("H.DAT"), Access::ReadOnlyDenyNone), 0);
  ASSERT_EQ(scan.ReadHead(), 0);
  EXPECT_FALSE(scan.head.complete);
  EXPECT_LE(scan.head.fields.size(), 2u);
  const Tables t = BuildTables(scan.head, {});
  EXPECT_EQ(t.fields.size(), scan.head.fields.size());
}

TEST(HeadTest, CheckHeadNamesWhatIsWrong) {
  struct Case {
    const char* what;
    void (*change)(DataFileSpec&);
    const char* reason;  // start of the reason; "" for a sound head
  };
  // The unchanged file has records of 5 + 4 + 8 = 17 bytes and tables that end at 85 + 2 x 27 =
  // 139. A record length of 13 therefore leaves field 2, which ends at 17, outside, and data from
  // offset 100 on would overlap the tables.
  const Case cases[] = {
      {"sound", [](DataFileSpec&) {}, ""},
      // Marked owned but stored plain: the key the header gives is zero, so it reads as it is.
      {"owned, key zero", [](DataFileSpec& s) { s.attributes = 0x02; }, ""},
      {"encrypted", [](DataFileSpec& s) { s.attributes = 0x04; }, "encrypted file"},
      {"negative fields", [](DataFileSpec& s) { s.numFields = -1; }, "the header counts -1 fields"},
      {"negative records", [](DataFileSpec& s) { s.numRecs = -5; }, "the header counts -5 records"},
      {"more deleted than records", [](DataFileSpec& s) { s.numDels = 9; }, "the header counts 9 deleted"},
      {"short record", [](DataFileSpec& s) { s.recLen = 4; }, "the record length 4"},
      {"data inside tables", [](DataFileSpec& s) { s.dataStart = 100; s.rows.resize(6); }, "the data area (offset 100)"},
      {"field outside record", [](DataFileSpec& s) { s.recLen = 13; }, "field 2 (C:B) lies outside"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DataFileSpec spec;
    spec.fields = {Long("C:A"), String("C:B", 8)};
    spec.rows = {Row{1, "x"}, Row{2, "y"}};
    c.change(spec);
    WriteDataFile(dir.File("C.DAT"), spec);
    ScanFile scan;
    ASSERT_EQ(scan.OpenData(dir.File("C.DAT"), Access::ReadOnlyDenyNone), 0);
    ASSERT_EQ(scan.ReadHead(), 0);
    const std::string reason = CheckHead(scan.head);
    // The sound case needs a full comparison: any text starts with the empty string, so the prefix
    // check would accept any reason.
    if (*c.reason == '\0')
      EXPECT_EQ(reason, "") << c.what;
    else
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
  }
}

}  // namespace
}  // namespace vsk
