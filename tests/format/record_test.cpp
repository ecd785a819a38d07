// Records: where they lie, loading, labels, field values and writing back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <unistd.h>

#include "format/record.h"
#include "format/values.h"
#include "runtime/fixedtext.h"
#include "runtime/picture.h"
#include "tests/format/format_fixture.h"
#include "tests/support/samples.h"

namespace vsk {
namespace {

using namespace fixture;

// Drives a scan over data files built in temporary directories and follows a record from the file
// to its display text and back. LoadRecord fills clv and the raw buffer, FieldRaw, FieldNumber and
// FormatField turn the bytes into values and text, and SaveRecord writes clv back to the place of
// the record loaded last. A load must therefore come before a save, and a load that finds the
// record's bytes missing leaves nothing to save. Several tests share the three records built here,
// the second of them deleted.
DataFileSpec ThreeRecords() {
  DataFileSpec spec;
  spec.fields = {Long("R:ID"), String("R:NAME", 6), Decimal("R:BAL", 5, 2)};
  spec.rows = {Row{1, "ADAMS", "10.50"}, Row{2, "BAKER", "-0.01"}.Deleted(), Row{3, "CLARK", "99999.99"}};
  return spec;
}

TEST(RecordTest, RecordsLieAtTheirPositionsAndReadExactlyTheirBytes) {
  TempDir dir;
  const DataFileSpec spec = ThreeRecords();
  std::string bytes = BuildDataFile(spec);
  bytes += "TRAILING";  // bytes behind the last record must not be taken
  WriteFileBytes(dir.File("R.DAT"), bytes);
  ScanFile scan;
  OpenScan(scan, dir.File("R.DAT"));
  const CFH& h = scan.head.cfh;
  // Five header bytes, one of status and four of DELCHAIN, come before the data. The decimal takes
  // 4 bytes: 5 + 2 digits and a sign make 8 nibbles.
  ASSERT_EQ(h.RECLEN, 5 + 4 + 6 + 4);

  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  // recordPosition counts from 1, so record 1 lies one past DATASTART and record 3 at DATASTART +
  // 2 * 19 + 1.
  EXPECT_EQ(scan.recordPosition, h.DATASTART + 1);
  // A marker just behind the 19 bytes of a record. Record 3 is followed by TRAILING in the file,
  // so a read that ran too far would replace the marker with a T.
  scan.data().buffer()[h.RECLEN] = 0xEE;
  ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
  EXPECT_EQ(scan.recordPosition, h.DATASTART + 2 * h.RECLEN + 1);
  EXPECT_EQ(scan.data().BytesRead(), static_cast<std::size_t>(h.RECLEN));
  EXPECT_EQ(scan.data().buffer()[h.RECLEN], 0xEE) << "the byte after the record was read or touched";
  EXPECT_EQ(scan.clv.RECNUMB, 3);
  EXPECT_EQ(scan.clv.RECSTAT, 0x01);
  // The long fills data bytes 0 to 3, so the name starts at 4. RECDATA leaves out the five header
  // bytes.
  EXPECT_EQ(scan.clv.RECDATA.substr(4, 6), "CLARK ");
  EXPECT_EQ(scan.clv.RECDATA.size(), CLV::kDataSize);
  // 14 is the length of the data, 4 + 6 + 4. What lies behind it must be blank so that no bytes of
  // an earlier record show.
  EXPECT_EQ(scan.clv.RECDATA.find_first_not_of(' ', 14), std::string::npos) << "data behind the record is blank";
}

TEST(RecordTest, NumbersOutsideTheFileChangeNothing) {
  TempDir dir;
  WriteDataFile(dir.File("R.DAT"), ThreeRecords());
  ScanFile scan;
  OpenScan(scan, dir.File("R.DAT"));
  ASSERT_EQ(scan.LoadRecord(2), kRecordLoaded);
  const CLV before = scan.clv;
  const std::int64_t position = scan.recordPosition;
  // 0 and 4 lie just outside the three records. 1 << 40 has no bits in its low half, so a number
  // cut to 32 bits would turn into 0.
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{4}, std::int64_t{-1}, std::int64_t{1} << 40}) {
    EXPECT_EQ(scan.LoadRecord(n), kRecordOutOfRange) << n;
    EXPECT_EQ(scan.clv.RECNUMB, before.RECNUMB);
    EXPECT_EQ(scan.clv.RECDATA, before.RECDATA);
    EXPECT_EQ(scan.recordPosition, position);
  }
}

TEST(RecordTest, RecordTheFileDoesNotHoldIsUnreadableAndShowsNoOtherRecord) {
  TempDir dir;
  DataFileSpec spec = ThreeRecords();
  spec.numRecs = 5;  // the header counts two records more than the file holds
  std::string bytes = BuildDataFile(spec);
  // Nine of the 19 bytes a record needs. The length is given because the literal holds zero bytes,
  // at which a plain conversion to a string would stop.
  bytes += std::string("\x01\0\0\0\0PART", 9);  // record 4 in part
  WriteFileBytes(dir.File("R.DAT"), bytes);
  const std::int64_t size = FileSize(dir.File("R.DAT"));
  ScanFile scan;
  OpenScan(scan, dir.File("R.DAT"), Access::ReadWriteDenyWrite);
  for (std::int64_t n : {4, 5}) {
    // Loaded anew in each round, so that there is a good record in clv and in the buffer for the
    // failed load to clear away.
    ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
    // The header's count lets 4 and 5 pass as record numbers, so the failure shows only at the
    // read. That is why the result differs from kRecordOutOfRange, and why clv takes the new
    // number here but keeps the old one there.
    EXPECT_EQ(scan.LoadRecord(n), kRecordUnreadable) << n;
    EXPECT_EQ(scan.clv.RECNUMB, n);
    EXPECT_EQ(scan.clv.RECSTAT, 0);
    EXPECT_EQ(scan.clv.DELCHAIN, 0);
    EXPECT_EQ(scan.clv.RECDATA, std::string(CLV::kDataSize, ' '));
    EXPECT_EQ(scan.data().buffer()[5], 0) << "the raw buffer still holds record 3";
    // Positions of loaded records start at DATASTART + 1, which leaves 0 free to mean that no
    // record is there.
    EXPECT_EQ(scan.recordPosition, 0);
    // Nothing to write back: refused, and the file keeps its size and bytes.
    EXPECT_EQ(scan.SaveRecord(), kRecordNotAvailable);
    EXPECT_EQ(FileSize(dir.File("R.DAT")), size);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("R.DAT")), bytes);
}

TEST(RecordTest, DeletedLabels) {
  struct Case { std::uint8_t status; const char* label; };
  // Bit 0x10 alone decides. 0x12 and 0x50 have it beside other bits and are deleted, while 0xEF
  // has all the other bits and is not.
  const Case cases[] = {{0x10, "    12*"}, {0x12, "    12*"}, {0x50, "    12*"}, {0x02, "    12 "},
                        {0x04, "    12 "}, {0x01, "    12 "}, {0x05, "    12 "}, {0xEF, "    12 "}};
  for (const Case& c : cases) {
    CLV clv;
    clv.RECSTAT = c.status;
    EXPECT_EQ(RecordLabel(clv, RecordKind::Clarion, 12), c.label) << int{c.status};
    // The number is set to the right in six columns, so the mark stands at index 6.
    EXPECT_EQ(IsDeleted(clv, RecordKind::Clarion), c.label[6] == '*');
  }
  CLV clv;
  clv.RECSTAT = 0x10;
  // A number of more than six digits is not cut; it pushes the mark one column to the right.
  EXPECT_EQ(RecordLabel(clv, RecordKind::Clarion, 1234567), "1234567*");
  // A dBASE status is a character, not a set of bits: '*' is 0x2A and lacks bit 0x10, so the
  // record kind has to choose the test. The label is the mark alone, without a number.
  clv.RECSTAT = '*';
  EXPECT_EQ(RecordLabel(clv, RecordKind::DBase, 3), "*");
  clv.RECSTAT = ' ';
  EXPECT_EQ(RecordLabel(clv, RecordKind::DBase, 3), " ");
}

// Makes a field entry without a file. Offset and length are narrowed to 16 bits and type and digit
// counts to 8, so arguments must fit. The picture is padded to 12 characters, as a stored one is.
FieldEntry Entry(std::uint8_t type, int offset, int length, const char* picture, int sig = 0, int dec = 0) {
  FieldEntry e;
  e.descriptor.FldType = type;
  e.descriptor.FldOffset = static_cast<std::uint16_t>(offset);
  e.descriptor.FldLength = static_cast<std::uint16_t>(length);
  e.descriptor.FldDecSig = static_cast<std::uint8_t>(sig);
  e.descriptor.FldDecDec = static_cast<std::uint8_t>(dec);
  e.picture = Pad(picture, 12);
  return e;
}

// Gives the n low bytes of v, lowest first: 12345 is 0x3039 and becomes 39 30 00 00. n may be at
// most 8, since a shift by 64 bits is undefined.
std::string Le(std::uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// memcpy takes the bits of the double as they are; a cast of the pointer would break the aliasing
// rules. Le then puts them in file order.
std::string RealBytes(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return Le(bits, 8);
}

TEST(RecordTest, FieldValuesByType) {
  struct Case {
    const char* what;
    std::uint8_t type;
    std::string bytes;
    const char* picture;
    int sig, dec;
    double value;  // the number the picture formats
  };
  // A decimal's first nibble is its sign and the digits follow: F1 23 45 with 3 and 2 digits is
  // minus, then 12345, so -123.45. Nibbles above 9 count with their full value: 0A 00 with 3
  // digits gives 10 * 100 = 1000. Text is read up to the first character that cannot belong to a
  // number. A dBASE date becomes a day number in which 1 January 1801 is day 4.
  const Case cases[] = {
      {"long", 1, Le(12345, 4), "@N9", 0, 0, 12345},
      {"negative long", 1, Le(0xFFFFFFFF, 4), "@N9", 0, 0, -1},
      {"real", 2, RealBytes(1.01), "@N11.2", 0, 0, 1.01},
      {"string as number", 3, "  42abc", "@N9", 0, 0, 42},
      {"string that is no number", 3, "abc", "@N9", 0, 0, 0},
      {"string with picture", 4, "-7.5", "@N9.1", 0, 0, -7.5},
      {"byte", 5, "\xFF", "@N4", 0, 0, 255},
      {"short", 6, Le(0xA932, 2), "@N6", 0, 0, -22222},
      {"decimal", 8, "\x01\x23\x45", "@N-11.2", 3, 2, 123.45},
      {"decimal, sign F", 8, "\xF1\x23\x45", "@N-11.2", 3, 2, -123.45},
      {"decimal, sign 8", 8, "\x81\x23\x45", "@N-11.2", 3, 2, -123.45},
      {"decimal without digits", 8, "\x81\x23\x45", "@N-11.2", 0, 0, 0},
      {"decimal nibble above 9", 8, std::string("\x0A\x00", 2), "@N6", 3, 0, 1000},
      {"decimal past its bytes", 8, "\x01\x23", "@N9.2", 3, 2, 123.2},  // the rest from the blanks after it
      {"dbase character", 9, "12", "@N9", 0, 0, 12},
      {"dbase numeric", 10, "   12.05", "@N9.2", 6, 2, 12.05},
      {"dbase numeric negative", 10, "   -0.50", "@N9.2", 6, 2, -0.5},
      {"dbase logical", 11, "1", "@N3", 0, 0, 1},
      {"dbase date", 12, "20031119", "@D1", 0, 0, 74105},
      {"dbase memo", 13, Le(77, 4), "@N6", 0, 0, 77},
  };
  for (const Case& c : cases) {
    CLV clv;
    // The field lies in the middle of blank data, so a decimal that wants more digits than its
    // bytes hold finds a blank, 0x20, and takes the digits 2 and 0 from it.
    clv.RECDATA.replace(10, c.bytes.size(), c.bytes);
    const FieldEntry e = Entry(c.type, 10, static_cast<int>(c.bytes.size()), c.picture, c.sig, c.dec);
    const std::string raw = FieldRaw(clv.RECDATA, 10, c.bytes.size());
    const auto value = FieldNumber(c.type, raw, c.sig, c.dec, c.bytes.size());
    ASSERT_TRUE(value.has_value()) << c.what;
    EXPECT_NEAR(*value, c.value, 1e-9) << c.what;
    // Compares with the formatter's own text for the expected number. This shows that the field
    // passes the right number and picture on; it does not check what a picture looks like.
    EXPECT_EQ(FormatField(clv, e), FormatPicture(c.value, c.picture)) << c.what;
  }
}

// The bound on a cell's length holds for every value: the widest values of
// each type, every byte pattern of a few kinds, under pictures of every kind.
TEST(RecordTest, CellsStayWithinTheirLengthBound) {
  const char* pictures[] = {"@N9", "@N-11.2", "@N_6", "@N011", "@N2", "@N-255.255", "@N.", "@N", "@N0",
                            "@S", "@S4", "@S50", "@S255", "@s1", " @S6", "@D1", "@D2", "@D9", "@T3", "@T1",
                            "n_6", "n02", "d1", "t3", "@X12", "", "@"};
  std::vector<std::string> values = {std::string(4, '\0'), std::string(4, '\xFF'), "\x00\x00\x00\x80",
                                     "\xFF\xFF\xFF\x7F", "\x00\x80", "\xFF\x7F", "9999", "-9.5", "    "};
  // A fixed seed gives the same 64 values in each run, so a failure can be repeated. The unsigned
  // product wraps around by rule, and the top byte is taken because the low bits of such a
  // generator repeat quickly.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 64; ++i) {
    std::string v;
    for (int b = 0; b < 4; ++b) v += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    values.push_back(v);
  }
  for (std::uint8_t type : {kTypeByte, kTypeShort, kTypeLong, kTypeGroup, kTypeString}) {
    for (int length : {1, 2, 4, 10}) {
      for (const char* picture : pictures) {
        const FieldEntry e = Entry(type, 10, length, picture);
        // The bound is worked out from type, length and picture alone, before a value is known. It
        // may be larger than needed, but a find that relies on one too small would pass over a
        // cell that matches.
        const std::size_t bound = MaxCellLength(e, DescribePicture(e.picture));
        if (bound == kNoCellBound) continue;
        for (const std::string& v : values) {
          CLV clv;
          // Values go in at the field's offset whatever its length. A field of length 1 sees only
          // the first byte, and one of length 10 also reads the blanks behind the value.
          clv.RECDATA.replace(10, v.size(), v);
          EXPECT_LE(FormatField(clv, e).size(), bound) << int{type} << " " << length << " " << picture;
        }
      }
    }
  }
  // Bounds that let a find pass over short cells.
  EXPECT_EQ(MaxCellLength(Entry(kTypeShort, 0, 2, "@N6"), DescribePicture("@N6")), 7u);  // -32,768
  EXPECT_EQ(MaxCellLength(Entry(kTypeByte, 0, 1, "@N4"), DescribePicture("@N4")), 4u);
  EXPECT_EQ(MaxCellLength(Entry(kTypeLong, 0, 4, "@N9"), DescribePicture("@N9")), 14u);  // -2,147,483,648
  EXPECT_EQ(MaxCellLength(Entry(kTypeString, 0, 30, "@S12"), DescribePicture("@S12")), 12u);
  // A double can reach about 1.8e308, some 300 digits before the point, so no bound is given for a
  // real.
  EXPECT_EQ(MaxCellLength(Entry(kTypeReal, 0, 8, "@N9"), DescribePicture("@N9")), kNoCellBound);
}

TEST(RecordTest, DisplayTextsThatDoNotDependOnTheNumber) {
  CLV clv;
  const std::string real = RealBytes(-333333333.33);
  // Bytes 0 to 7 hold the real, 8 to 17 the sevens, and the rest is blank. Each expected text thus
  // shows which offset and length were used.
  clv.RECDATA.replace(0, 8, real);
  clv.RECDATA.replace(8, 10, "7777777777");
  // An @S picture shows the raw bytes, whatever the type.
  EXPECT_EQ(FormatField(clv, Entry(2, 0, 8, "@S8")), real);
  // The picture's letter may be small, and its width cuts the raw bytes: 4 of the real's 8 remain.
  EXPECT_EQ(FormatField(clv, Entry(2, 0, 8, "@s4")), real.substr(0, 4));
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 10, "@S10")), "7777777777");
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 10, "@S14")), "7777777777    ");
  // Without a width, @S shows no characters at all, although the field has ten.
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 10, "@S")), "");
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 4, "@S10")), "7777      ") << "the field's own length bounds the raw text";
  // Stored pictures carry blanks after them, which change nothing.
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 10, "@S12  ")), "7777777777  ");
  // The grouped number takes 13 characters, so a width of 14 puts one blank before it.
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 10, "@n14   ")), " 7,777,777,777");
  EXPECT_EQ(FormatField(clv, Entry(3, 8, 4, " @S6")), "7777  ") << "a blank before the picture: the number under it";
  // A group is "::" unless its picture begins with @S.
  EXPECT_EQ(FormatField(clv, Entry(7, 8, 10, "@N3")), "::");
  EXPECT_EQ(FormatField(clv, Entry(7, 8, 10, "")), "::");
  EXPECT_EQ(FormatField(clv, Entry(7, 8, 3, "@S3")), "777");
  // Type codes without a type show nothing.
  for (std::uint8_t type : {0, 14, 99, 255}) EXPECT_EQ(FormatField(clv, Entry(type, 0, 8, "@N9")), "") << int{type};
  // A field reaching past the buffer, or lying beyond it, reads blanks.
  EXPECT_EQ(FormatField(clv, Entry(3, 4090, 20, "@S8")), "        ");
  EXPECT_EQ(FormatField(clv, Entry(3, 60000, 20, "@S8")), "        ");
  // Long fields are cut at 255 characters.
  EXPECT_EQ(FormatField(clv, Entry(3, 0, 1000, "@S999")).size(), 255u);
}

TEST(RecordTest, DecimalExactText) {
  struct Case { std::string bytes; int sig, dec; const char* text; };
  // The text needs sig + dec digits behind the sign nibble: 9 + 2 digits and the sign are 12
  // nibbles, or 6 bytes. Leading zeros go, but one stays before the point, so 0 and 3 digits of 00
  // 12 give 0.012. A zero with a minus nibble is shown without the sign. Nibbles above 9 carry
  // into the next place, as 0F FF does to give 1665.
  const Case cases[] = {
      {"\x01\x23\x45", 3, 2, "123.45"},
      {"\x81\x23\x45", 3, 2, "-123.45"},
      {"\xF1\x23\x45", 3, 2, "-123.45"},
      {std::string("\x80\x00\x00\x00\x00\x01", 6), 9, 2, "-0.01"},
      {std::string("\x00\x00\x00\x00\x01\x00", 6), 9, 2, "1.00"},
      {std::string("\x80\x00\x00\x00\x00\x00", 6), 9, 2, "0.00"},
      {"\x83\x33\x33\x33\x33\x33", 9, 2, "-333333333.33"},
      {std::string("\x00\x12", 2), 3, 0, "12"},
      {std::string("\x00\x12", 2), 0, 3, "0.012"},
      {"", 0, 0, "0"},
      {std::string("\x0A\x00", 2), 3, 0, "1000"},  // nibble 10 counts as ten
      {"\x0F\xFF", 3, 0, "1665"},         // 15*100 + 15*10 + 15
      {"\x01\x23", 3, 2, "123.20"},       // nibbles past the bytes are a blank's: 2, 0
  };
  for (const Case& c : cases) {
    std::string out;
    AppendDecimalText(out, c.bytes, c.sig, c.dec);
    EXPECT_EQ(out, c.text);
  }
}

TEST(RecordTest, Test3SampleValues) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("TEST3.DAT"));
  ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
  std::vector<double> values;
  for (const FieldEntry& e : scan.tables.fields) {
    const FieldDescriptor& d = e.descriptor;
    // The result is taken without a check, so each field of this sample must have a type that
    // yields a number.
    values.push_back(*FieldNumber(d.FldType, FieldRaw(scan.clv.RECDATA, d.FldOffset, d.FldLength), d.FldDecSig,
                                  d.FldDecDec, d.FldLength));
  }
  EXPECT_EQ(values[0], 255);
  EXPECT_EQ(values[1], -22222);
  EXPECT_EQ(values[2], -333333333);
  // -333333333.33 has no exact double, so the comparison allows for the last few bits, while the
  // whole numbers above must match exactly.
  EXPECT_DOUBLE_EQ(values[3], -333333333.33);
  EXPECT_DOUBLE_EQ(values[4], -333333333.33);
  EXPECT_EQ(values[5], 7777777777.0);
  EXPECT_EQ(scan.FormatField(scan.tables.fields[5]), "7777777777");
  EXPECT_EQ(scan.RecordLabel(3), "     3 ");
}

TEST(RecordTest, SaveWritesTheSameBytesBackInPlace) {
  TempDir dir;
  WriteDataFile(dir.File("R.DAT"), ThreeRecords());
  const std::string before = ReadFileBytes(dir.File("R.DAT"));
  ScanFile scan;
  OpenScan(scan, dir.File("R.DAT"), Access::ReadWriteDenyWrite);
  const CFH h = scan.head.cfh;
  // Unchanged: the file stays byte for byte the same.
  ASSERT_EQ(scan.LoadRecord(2), kRecordLoaded);
  // Record 2 is the deleted one, so its status byte has to survive the round trip as well as its
  // data.
  ASSERT_EQ(scan.SaveRecord(), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("R.DAT")), before);
  // The last record, changed: only its bytes change and the size stays.
  ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
  scan.clv.RECDATA.replace(4, 6, "ZED   ");
  scan.clv.RECSTAT = 0x10;
  scan.clv.DELCHAIN = 0x01020304;
  ASSERT_EQ(scan.SaveRecord(), 0);
  const std::string after = ReadFileBytes(dir.File("R.DAT"));
  ASSERT_EQ(after.size(), before.size());
  // An offset counted from 0, one less than recordPosition for the same record.
  const std::size_t at = static_cast<std::size_t>(h.DATASTART + 2 * h.RECLEN);
  EXPECT_EQ(after.substr(0, at), before.substr(0, at));
  // Status comes first, then DELCHAIN with its lowest byte first: 0x01020304 is stored as 04 03 02
  // 01.
  EXPECT_EQ(after.substr(at, 5), std::string("\x10\x04\x03\x02\x01", 5));
  EXPECT_EQ(after.substr(at + 5 + 4, 6), "ZED   ");
  // Runs from the decimal, at data byte 10, to the end of the file, so nothing behind the name may
  // differ.
  EXPECT_EQ(after.substr(at + 5 + 10), before.substr(at + 5 + 10));
  // Reloading shows what the file holds.
  ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
  EXPECT_EQ(scan.RecordLabel(3), "     3*");
}

TEST(RecordTest, FailedWritesAreReported) {
  TempDir dir;
  WriteDataFile(dir.File("R.DAT"), ThreeRecords());
  const std::string before = ReadFileBytes(dir.File("R.DAT"));
  {
    ScanFile readOnly;
    OpenScan(readOnly, dir.File("R.DAT"), Access::ReadOnlyDenyNone);
    ASSERT_EQ(readOnly.LoadRecord(1), kRecordLoaded);
    readOnly.clv.RECDATA[4] = 'Q';
    EXPECT_EQ(readOnly.SaveRecord(), kAccessDenied);
  }
  {
    ScanFile full;
    OpenScan(full, dir.File("R.DAT"), Access::ReadWriteDenyWrite);
    ASSERT_EQ(full.LoadRecord(1), kRecordLoaded);
    full.clv.RECDATA[4] = 'Q';
    // The file is open for writing and the record is loaded, so only the failing write itself can
    // make the save return an error.
    full.data().FailNextWrites(1);
    EXPECT_NE(full.SaveRecord(), 0);
    // Nothing loaded yet in a fresh scan: refused.
    ScanFile fresh;
    // The header alone would be enough to work out positions. The save must still refuse, because
    // this scan has loaded no record.
    fresh.head = full.head;
    EXPECT_EQ(fresh.SaveRecord(), kRecordNotAvailable);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("R.DAT")), before);
}

TEST(RecordTest, SaveNeverGrowsTheFile) {
  TempDir dir;
  const std::string bytes = BuildDataFile(ThreeRecords());
  WriteFileBytes(dir.File("R.DAT"), bytes);
  ScanFile scan;
  OpenScan(scan, dir.File("R.DAT"), Access::ReadWriteDenyWrite);
  ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
  // The file is cut behind the scan's back: writing the record would extend it.
  ::truncate(dir.File("R.DAT").c_str(), static_cast<off_t>(bytes.size() - 2));
  EXPECT_EQ(scan.SaveRecord(), kRecordNotAvailable);
  EXPECT_EQ(FileSize(dir.File("R.DAT")), static_cast<std::int64_t>(bytes.size() - 2));
}

TEST(RecordTest, LongRecordsAreTakenWhole) {
  TempDir dir;
  DataFileSpec spec;
  // 5,000 data bytes: the last two fields lie past the first 4096.
  spec.fields = {String("L:HEAD", 10), String("L:MID", 4979), Long("L:NUM"), Decimal("L:AMT", 7, 2), Short("L:LAST")};
  spec.rows = {Row{"head", std::string(4979, 'x'), 123456, "-12.34", -7}};
  WriteDataFile(dir.File("L.DAT"), spec);
  const std::string before = ReadFileBytes(dir.File("L.DAT"));
  ScanFile scan;
  OpenScan(scan, dir.File("L.DAT"), Access::ReadWriteDenyWrite);
  ASSERT_EQ(scan.head.cfh.RECLEN, 5005);
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  // Longer data makes RECDATA grow past its usual kDataSize, to which shorter records are filled
  // with blanks.
  ASSERT_EQ(scan.clv.RECDATA.size(), 5000u);
  EXPECT_EQ(scan.clv.RECDATA.substr(0, 4), "head");
  EXPECT_EQ(scan.clv.RECDATA.substr(10, 4979), std::string(4979, 'x'));
  const FieldTable& t = scan.tables.fields;
  auto shown = [&](std::size_t i) {
    const std::string text = Clip(scan.FormatField(t[i]));
    // For a text of blanks alone the search gives npos, and substr would throw; min turns that
    // into the text's size and so an empty result.
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
  };
  EXPECT_EQ(shown(2), "123,456");
  EXPECT_EQ(shown(3), "-12.34");
  EXPECT_EQ(shown(4), "-7");
  // The last field's bytes change, and nothing else of the file.
  scan.clv.RECDATA[4998] = '\x09';
  scan.clv.RECDATA[4999] = '\x00';
  ASSERT_EQ(scan.SaveRecord(), 0);
  std::string expected = before;
  expected.replace(static_cast<std::size_t>(scan.head.cfh.DATASTART) + 5 + 4998, 2, std::string("\x09\x00", 2));
  EXPECT_EQ(ReadFileBytes(dir.File("L.DAT")), expected);
}

TEST(RecordTest, DBaseRecords) {
  TempDir dir;
  DataFileSpec spec;
  spec.dbase = true;
  spec.fields = {String("D:NAME", 5), OfType(10, "D:AMT", 8)};
  spec.rows = {Row{"ADAMS", "   12.05"}, Row{"BAKER", "   -0.50"}.Deleted()};
  WriteDataFile(dir.File("D.DAT"), spec);
  const std::string before = ReadFileBytes(dir.File("D.DAT"));
  ScanFile scan;
  OpenScan(scan, dir.File("D.DAT"), Access::ReadWriteDenyWrite);
  ASSERT_EQ(scan.kind(), RecordKind::DBase);
  ASSERT_EQ(scan.LoadRecord(2), kRecordLoaded);
  EXPECT_EQ(scan.clv.RECSTAT, '*');
  EXPECT_EQ(scan.clv.DELCHAIN, 0);
  // The name's 5 bytes and the amount's 8 follow each other without a gap.
  EXPECT_EQ(scan.clv.RECDATA.substr(0, 13), "BAKER   -0.50");
  EXPECT_EQ(scan.RecordLabel(2), "*");
  EXPECT_EQ(FormatField(scan.clv, Entry(10, 5, 8, "@N9.2", 6, 2)), FormatPicture(-0.5, "@N9.2"));
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  EXPECT_EQ(scan.RecordLabel(1), " ");
  scan.clv.RECDATA.replace(0, 5, "ALLEN");
  ASSERT_EQ(scan.SaveRecord(), 0);
  std::string expected = before;
  // A dBASE record has one status byte before its data and no DELCHAIN, so the name starts at
  // DATASTART + 1 and not at + 5.
  expected.replace(static_cast<std::size_t>(scan.head.cfh.DATASTART) + 1, 5, "ALLEN");
  EXPECT_EQ(ReadFileBytes(dir.File("D.DAT")), expected);
}

TEST(RecordTest, MemoPointerOnlyWithAMemoFile) {
  TempDir dir;
  DataFileSpec spec = ThreeRecords();
  spec.memoName = "MEMO";
  spec.rows[0].Memo(7);
  WriteDataFile(dir.File("M.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("M.DAT"));
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  // In a file with memos DELCHAIN holds the number of the memo's first block.
  EXPECT_EQ(scan.clv.DELCHAIN, 7);
  EXPECT_EQ(scan.OpenMemo(), kFileNotFound);
  // DELCHAIN still holds 7, but without an open memo file the record counts as having no memo, so
  // callers do not follow a block number into nothing.
  EXPECT_EQ(scan.MemoPointer(), 0);
  // Written in small letters, so that opening must fall back from the derived M.MEM to the same
  // name in another case. The literal has zero bytes and so needs its length.
  WriteFileBytes(dir.File("m.mem"), std::string("M3\0\0\0\0", 6));
  EXPECT_EQ(scan.OpenMemo(), 0);
  EXPECT_EQ(scan.memo().path(), dir.File("m.mem"));
  EXPECT_EQ(scan.MemoPointer(), 7);
}

}  // namespace
}  // namespace vsk
