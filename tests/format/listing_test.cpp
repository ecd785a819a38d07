// The structure listing: 70-character field and key lines.
#include <gtest/gtest.h>

#include "format/listing.h"
#include "runtime/fixedtext.h"
#include "tests/format/format_fixture.h"
#include "tests/support/samples.h"

namespace vsk {
namespace {

using namespace fixture;

// Builds a descriptor from the parts the listing uses. Length, sig and dec default to 0, so a case
// spells out only the values that matter for its type.
FieldDescriptor Field(std::uint8_t type, const char* name, int length = 0, int sig = 0, int dec = 0) {
  FieldDescriptor d;
  d.FldType = type;
  // The name is blank-padded to 16 characters, the width that the listing's name column shows in
  // full.
  d.FldName = Pad(name, 16);
  // The casts narrow without a check: a length above 65535, or sig or dec above 255, would wrap.
  d.FldLength = static_cast<std::uint16_t>(length);
  d.FldDecSig = static_cast<std::uint8_t>(sig);
  d.FldDecDec = static_cast<std::uint8_t>(dec);
  return d;
}

TEST(ListingTest, FieldLinesByType) {
  struct Case { FieldDescriptor d; const char* text; };
  // Names fill 16 columns and the declaration starts after 20. Strings print their length, while
  // decimals print total digits and decimals: sig 7 and dec 2 give decimal(9,2), and the length 5
  // does not appear.
  const Case cases[] = {
      {Field(1, "CUS:NUMBER"), "CUS:NUMBER          long"},
      {Field(2, "CUS:REAL"), "CUS:REAL            real"},
      {Field(3, "CUS:NAME", 30), "CUS:NAME            string(30) "},
      {Field(4, "CUS:PHONE", 12), "CUS:PHONE           string(12) !picture"},
      {Field(5, "CUS:B"), "CUS:B               byte"},
      {Field(6, "CUS:S"), "CUS:S               short"},
      {Field(7, "CUS:G", 9), "CUS:G               group"},
      {Field(8, "CUS:BAL", 5, 7, 2), "CUS:BAL             decimal(9,2)"},
      {Field(3, "CUS:LONGTEXT", 255), "CUS:LONGTEXT        string(255) "},
      // No declaration word: a line of its own naming the type.
      {Field(0, "CUS:ZERO"), "CUS:ZERO            !type 0"},
      {Field(12, "CUS:DATE", 8), "CUS:DATE            !type 12"},
      {Field(200, "CUS:ODD"), "CUS:ODD             !type 200"},
  };
  for (const Case& c : cases) {
    const std::string line = FieldLine(c.d);
    EXPECT_EQ(line.size(), 70u);
    // Padding the expected text to 70 makes trailing blanks count, but hides whether the blank
    // after "string(30)" came from the declaration or the fill.
    EXPECT_EQ(line, Pad(c.text, 70)) << c.text;
  }
  // The first 16 characters are the name, all of it.
  EXPECT_EQ(FieldLine(Field(1, "ABCDEFGHIJKLMNOP")).substr(0, 20), "ABCDEFGHIJKLMNOP    ");
}

TEST(ListingTest, KeyLines) {
  const std::vector<FieldDescriptor> fields = {Field(3, "CUS:NAME", 20), Field(1, "CUS:NUMBER"),
                                               Field(3, "CUS:VERY_LONG_NM", 4)};
  KeyDescriptor two;
  two.KeyName = Pad("CUS:BY_NAME", 16);
  // The second value of each component is a field number counted from 1, so 1 picks CUS:NAME and 2
  // picks CUS:NUMBER.
  two.components = {KeyComponent{3, 1, 0, 20}, KeyComponent{1, 2, 20, 4}};
  EXPECT_EQ(KeyLine(two, fields), Pad("Key     CUS:BY_NAME         (CUS:NAME,CUS:NUMBER)", 70));

  KeyDescriptor none;
  none.KeyName = Pad("CUS:NOCOMP", 16);
  // Without components the line stops at the open parenthesis; no closing one follows.
  EXPECT_EQ(KeyLine(none, fields), Pad("Key     CUS:NOCOMP          (", 70));

  // A component naming no field says so instead of repeating another name.
  KeyDescriptor missing;
  missing.KeyName = Pad("CUS:BAD", 16);
  // Only three fields exist, so 9 is past the end and 0 lies below the first number.
  missing.components = {KeyComponent{1, 2, 0, 4}, KeyComponent{1, 9, 0, 4}, KeyComponent{1, 0, 0, 4}};
  EXPECT_EQ(KeyLine(missing, fields), Pad("Key     CUS:BAD             (CUS:NUMBER,!field 9,!field 0)", 70));

  // A long key line is cut at 70 characters.
  KeyDescriptor longKey;
  longKey.KeyName = Pad("CUS:LONGKEY", 16);
  for (int i = 0; i < 40; ++i) longKey.components.push_back(KeyComponent{3, 3, 0, 4});
  const std::string line = KeyLine(longKey, fields);
  EXPECT_EQ(line.size(), 70u);
  std::string expected = "Key     CUS:LONGKEY         (";
  // The prefix takes 29 characters and each name with its comma 17, so two names reach 63 and the
  // third is cut after 7.
  for (int i = 0; i < 4; ++i) expected += "CUS:VERY_LONG_NM,";
  EXPECT_EQ(line, expected.substr(0, 70));
}

TEST(ListingTest, Adv3Listing) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("adv3.dat"));
  std::vector<std::string> clipped;
  for (const std::string& line : BuildListing(scan.head)) {
    // The width is checked before Clip, since the clipped copy no longer shows the padding.
    EXPECT_EQ(line.size(), 70u);
    clipped.push_back(Clip(line));
  }
  EXPECT_EQ(clipped, kAdv3Listing);
}

TEST(ListingTest, FilesWithoutKeysOrWithoutFields) {
  TempDir dir;
  DataFileSpec onlyKeys;
  // One key with no components, and no fields at all, so the listing holds a single key line.
  onlyKeys.keys = {{"K:ONE", {}}};
  onlyKeys.extraRecordBytes = 2;
  onlyKeys.rows = {Row{}};
  WriteDataFile(dir.File("K.DAT"), onlyKeys);
  ScanFile k;
  OpenScan(k, dir.File("K.DAT"));
  const std::vector<std::string> listing = BuildListing(k.head);
  // This must be an ASSERT: the next line indexes element 0.
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(Clip(listing[0]), "Key     K:ONE               (");
}

TEST(ListingTest, Test3ListingHasFieldsOnly) {
  VSK_REQUIRE_SAMPLES();
  ScanFile t;
  OpenScan(t, SamplePath("TEST3.DAT"));
  const std::vector<std::string> listing = BuildListing(t.head);
  EXPECT_EQ(listing.size(), 6u);
  // The fifth line is a decimal whose 11 counts the digits on both sides of the point, 9 before
  // and 2 after.
  EXPECT_EQ(Clip(listing[4]), "TST:D               decimal(11,2)");
}

}  // namespace
}  // namespace vsk
