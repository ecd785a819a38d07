// Dimensioned fields: the array descriptors, where each element lies, its
// name, the listing's dimensions, the joined display text, and the heads
// that are refused because their arrays cannot be trusted.
#include <gtest/gtest.h>

#include "format/arrays.h"
#include "format/listing.h"
#include "format/record.h"
#include "runtime/fixedtext.h"
#include "tests/format/format_fixture.h"
#include "tests/support/array_fixture.h"
#include "tests/support/samples.h"

namespace vsk {
namespace {

using namespace fixture;

// The element number is a zero-based count over the whole array, while the indexes in a name start
// at 1. For {3,4} with 10-byte elements, element 4 splits into row 1, column 0, which gives
// "[2,1]" at 1*40 + 0*10 = 40.
TEST(ArraysTest, ElementsAreNamedAndPlacedWithTheLastIndexFastest) {
  struct Case {
    std::vector<int> dims;
    int length;
    std::size_t element;
    const char* name;
    std::size_t offset;
  };
  const Case cases[] = {
      {{566}, 2, 0, "AN1:NUM_Q[1]", 0},     {{566}, 2, 565, "AN1:NUM_Q[566]", 1130},
      {{3, 4}, 10, 0, "AN1:NUM_Q[1,1]", 0}, {{3, 4}, 10, 1, "AN1:NUM_Q[1,2]", 10},
      {{3, 4}, 10, 4, "AN1:NUM_Q[2,1]", 40}, {{3, 4}, 10, 11, "AN1:NUM_Q[3,4]", 110},
      {{2, 3, 4}, 1, 23, "AN1:NUM_Q[2,3,4]", 23}, {{}, 4, 0, "AN1:NUM_Q", 0},
  };
  for (const Case& c : cases) {
    const ArrayShape shape = GaplessShape(c.dims, c.length);
    EXPECT_EQ(ElementName("AN1:NUM_Q", shape, c.element), c.name);
    EXPECT_EQ(ElementOffset(shape, c.element), c.offset) << c.name;
  }
  const ArrayShape grid = GaplessShape({3, 4}, 10);
  // Steps are byte distances, outermost dimension first: the last equals the element length, and
  // each earlier one is the next step times the next dimension, here 4 * 10 = 40.
  EXPECT_EQ(grid.steps, (std::vector<int>{40, 10}));
  EXPECT_EQ(ElementCount(grid), 12u);
  EXPECT_EQ(ShapeExtent(grid, 10), 120u);
  EXPECT_EQ(DimText(grid), ",dim(3,4)");
  // A shape without dimensions stands for a plain field, so it counts as one element, not zero,
  // and adds nothing to the listing.
  EXPECT_EQ(ElementCount(ArrayShape{}), 1u);
  EXPECT_EQ(DimText(ArrayShape{}), "");
  // Steps the descriptor gives are taken as they are (a member of a
  // dimensioned group steps by the group's length).
  ArrayDescriptor member;
  // Each pair is a dimension's element count and its step: three elements, 6 bytes apart.
  member.dims = {{3, 6}};
  const ArrayShape stepped = ShapeOf(member, 4);
  EXPECT_EQ(ElementOffset(stepped, 2), 12u);
  // The extent ends with the last element's own bytes, not with a full step: 2 * 6 + 4 = 16, where
  // 3 * 6 would give 18.
  EXPECT_EQ(ShapeExtent(stepped, 4), 16u);
}

// Picture texts long enough that the descriptors after them lie past the
// first 64 KB of descriptors the head reader takes at once.
TEST(ArraysTest, DescriptorsPastTheFirstReadAreReadWhole) {
  TempDir dir;
  DataFileSpec spec = ArrayFile();
  // Together the two added texts take 70001 bytes, more than 65536, so the array descriptors
  // behind them need a further read. They are appended, so the fixture's first picture keeps its
  // number.
  spec.pictures.push_back(std::string(40000, 'x'));
  spec.pictures.push_back(std::string(30000, 'y') + "z");
  WriteDataFile(dir.File("ARR.DAT"), spec);
  ScanFile scan;
  OpenScan(scan, dir.File("ARR.DAT"));
  const Head& h = scan.head;
  EXPECT_EQ(h.pictures, spec.pictures);
  EXPECT_EQ(h.arrays.size(), 5u);
  EXPECT_EQ(FieldShape(h, 2).dims, (std::vector<int>{2, 3}));
  // The tables must end exactly where the records start; a descriptor skipped or read twice across
  // the read boundary would move this end.
  EXPECT_EQ(h.tablesEnd, h.cfh.DATASTART);
}

TEST(ArraysTest, TheHeadBindsEachArrayToItsField) {
  TempDir dir;
  WriteDataFile(dir.File("ARR.DAT"), ArrayFile());
  ScanFile scan;
  OpenScan(scan, dir.File("ARR.DAT"));
  const Head& h = scan.head;
  // An empty string from CheckHead means the head is accepted; otherwise it returns the reason for
  // refusal.
  EXPECT_EQ(CheckHead(h), "");
  EXPECT_EQ(h.cfh.NUMARRS, 5);
  ASSERT_EQ(h.arrays.size(), 5u);
  EXPECT_EQ(h.pictures, (std::vector<std::string>{"@S4"}));
  EXPECT_EQ(h.tablesEnd, h.cfh.DATASTART);
  EXPECT_TRUE(FieldShape(h, 0).empty());
  EXPECT_EQ(FieldShape(h, 1).dims, (std::vector<int>{3}));
  EXPECT_EQ(FieldShape(h, 2).dims, (std::vector<int>{2, 3}));
  // Row step 3 * 4 = 12, then the 4-byte element itself.
  EXPECT_EQ(FieldShape(h, 2).steps, (std::vector<int>{12, 4}));
  EXPECT_EQ(FieldShape(h, 5).dims, (std::vector<int>{2, 2}));
  EXPECT_TRUE(FieldShape(h, 6).empty());
  // The descriptor's length stays one element's; the field table carries the shape.
  EXPECT_EQ(h.fields[2].FldLength, 4);
  EXPECT_EQ(scan.tables.fields[2].shape, FieldShape(h, 2));
  EXPECT_EQ(FieldPicture(h, 2), "@S4");

  std::vector<std::string> lines;
  for (const std::string& l : BuildListing(scan.head)) lines.push_back(Clip(l));
  // The type shows one element's length or digits, as in string(4), and the dimensions follow it,
  // ahead of any picture.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ARR:ID              long",
                       "ARR:Q               short,dim(3)",
                       "ARR:CODE            string(4),dim(2,3) !@S4",
                       "ARR:AMT             decimal(7,2),dim(2)",
                       "ARR:R               real,dim(2)",
                       "ARR:B               byte,dim(2,2)",
                       "ARR:TAIL            string(3)",
                   }));
}

TEST(ArraysTest, ADimensionedFieldShowsItsElementsJoined) {
  TempDir dir;
  WriteDataFile(dir.File("ARR.DAT"), ArrayFile());
  ScanFile scan;
  OpenScan(scan, dir.File("ARR.DAT"));
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  const FieldTable& t = scan.tables.fields;
  // FormatField reads the record loaded last, so these checks must come before record 2 is loaded.
  EXPECT_EQ(scan.FormatField(t[1]), "10, -20, 30");
  EXPECT_EQ(scan.FormatField(t[2]), "a11, a12, a13, a21, a22, a23");
  EXPECT_EQ(scan.FormatField(t[3]), "1.50, -2.25");
  EXPECT_EQ(scan.FormatField(t[5]), "1, 2, 3, 255");
  // Element 4 of {2,3} is 1 * 3 + 1, so row 2, column 2.
  EXPECT_EQ(Clip(FormatElement(scan.clv, t[2], 4)), "a22");
  EXPECT_EQ(Clip(scan.FormatField(t[6])), "end");
  ASSERT_EQ(scan.LoadRecord(2), kRecordLoaded);
  EXPECT_EQ(scan.FormatField(t[1]), "0, 0, 0");
  // Empty elements keep their places: six of them still give five separators, the last with its
  // trailing blank.
  EXPECT_EQ(scan.FormatField(t[2]), ", , , , , ");
}

TEST(ArraysTest, Answ1KeepsTwoArraysOf566Elements) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("ANSW1.DAT"));
  EXPECT_EQ(CheckHead(scan.head), "");
  ASSERT_EQ(scan.head.fields.size(), 5u);
  EXPECT_EQ(FieldShape(scan.head, 3).dims, (std::vector<int>{566}));
  EXPECT_EQ(FieldShape(scan.head, 4).dims, (std::vector<int>{566}));
  EXPECT_EQ(Clip(BuildListing(scan.head)[3]), "AN1:NUM_Q           short,dim(566)");
  EXPECT_EQ(Clip(BuildListing(scan.head)[4]), "AN1:ANSWER          byte,dim(566)");
  ASSERT_EQ(scan.LoadRecord(12), kRecordLoaded);
  const std::string numQ = scan.FormatField(scan.tables.fields[3]);
  // Searching backward from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(numQ.rfind("1, 2, 3, ", 0), 0u);
  EXPECT_EQ(numQ.substr(numQ.size() - 10), ", 565, 566");
  // Numbers hold no commas themselves, so 565 separators prove that all 566 elements are in the
  // text.
  EXPECT_EQ(std::count(numQ.begin(), numQ.end(), ','), 565);
  const std::string answer = scan.FormatField(scan.tables.fields[4]);
  EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), 565);
  EXPECT_EQ(answer.substr(answer.size() - 3), ", 3");
}

// Offsets in the array fixture's head: 7 field descriptors, no keys, one
// 3-character picture, then the array descriptors (field 2's first).
constexpr std::int64_t kField2ArrNum = 85 + 27 + 23;
// An 85-byte header, seven 27-byte field descriptors, then 2 bytes ahead of the picture's 3
// characters: 279. A change to the fixture's fields, keys or pictures moves this offset and those
// built on it.
constexpr std::int64_t kArrays = 85 + 7 * 27 + 2 + 3;
constexpr std::int64_t kFirstMaxDim = kArrays + 6;

// Writes the low byte first, so 60000 (0xEA60) is stored as 60 EA. The view gets its length
// explicitly because either byte may be zero, which would end a C string early.
void Patch16At(const std::string& path, std::int64_t at, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  PatchFile(path, at, std::string_view(b, 2));
}

TEST(ArraysTest, ArraysThatCannotBeTrustedAreNamed) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
    const char* reason;
  };
  const Case cases[] = {
      {"an array number past the descriptors", [](const std::string& p) { Patch16At(p, kField2ArrNum, 9); },
       "field 2 (ARR:Q) names array descriptor 9 of 5"},
      {"a dimension of no elements", [](const std::string& p) { Patch16At(p, kFirstMaxDim, 0); },
       "field 2 (ARR:Q) has a dimension of no elements"},
      {"elements past the record", [](const std::string& p) { Patch16At(p, kFirstMaxDim, 40); },
       "field 2 (ARR:Q): its 40 elements lie outside the record"},
      {"a huge count of zero-length elements",
       [](const std::string& p) {
         // With length and step both zero, the extent is 59999 * 0 + 0 = 0 bytes and would fit any
         // record, so a check of the extent alone would let the 60000 elements through.
         Patch16At(p, 85 + 27 + 19, 0);  // field 2's length
         Patch16At(p, kFirstMaxDim, 60000);
         Patch16At(p, kFirstMaxDim + 2, 0);
       },
       "field 2 (ARR:Q): its 60000 elements lie outside the record"},
      {"a negative array count", [](const std::string& p) { Patch16At(p, 17, 0xFFFF); },
       "the header counts 1 pictures and -1 arrays"},
      {"the file ends inside the arrays",
       [](const std::string& p) {
         std::string bytes = ReadFileBytes(p);
         // Cuts the file at 286 bytes, between the two bytes of the first dimension's count; the
         // header, fields and picture stay whole, so only the arrays are short.
         bytes.resize(static_cast<std::size_t>(kFirstMaxDim + 1));
         WriteFileBytes(p, bytes);
       },
       "the file ends inside its picture and array descriptors"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("ARR.DAT");
    WriteDataFile(path, ArrayFile());
    c.change(path);
    ScanFile scan;
    ASSERT_EQ(scan.OpenData(path, Access::ReadOnlyDenyNone), 0);
    // Reading a damaged head still succeeds, even when the file is cut short; the refusal comes
    // from CheckHead.
    ASSERT_EQ(scan.ReadHead(), 0) << c.what;
    EXPECT_EQ(CheckHead(scan.head), c.reason) << c.what;
  }

  // Heads whose arrays would make every reader's work grow without bound.
  struct Spec {
    const char* what;
    DataFileSpec spec;
    const char* reason;
  };
  std::vector<Spec> specs(3);
  specs[0] = {"255 dimensions", {}, ""};
  // Dimensions of 1 keep the array at a single element, so only the number of dimensions decides:
  // 255 is accepted, 256 refused.
  specs[0].spec.fields = {Dim(Byte("T:X"), std::vector<int>(255, 1))};
  specs[1] = {"256 dimensions", {}, "field 1 (T:X) names an array of 256 dimensions"};
  specs[1].spec.fields = {Dim(Byte("T:X"), std::vector<int>(256, 1))};
  specs[2] = {"overlapping arrays past the bound", {}, "the fields' arrays hold more than 131072 elements"};
  // Five arrays of 30000 make 150000 elements, above the bound of 131072; four would make 120000
  // and stay below it.
  for (int f = 0; f < 5; ++f) {
    FieldSpec over = Dim(Byte("T:O" + std::to_string(f)), {30000});
    // All five start at the same byte, so each can fit the record by itself and only their total
    // is refused.
    over.offset = 0;
    specs[2].spec.fields.push_back(over);
  }
  for (Spec& c : specs) {
    TempDir dir;
    c.spec.rows = {Row{}};
    WriteDataFile(dir.File("T.DAT"), c.spec);
    ScanFile scan;
    ASSERT_EQ(scan.OpenData(dir.File("T.DAT"), Access::ReadOnlyDenyNone), 0);
    ASSERT_EQ(scan.ReadHead(), 0) << c.what;
    EXPECT_EQ(CheckHead(scan.head), c.reason) << c.what;
  }
}

}  // namespace
}  // namespace vsk
