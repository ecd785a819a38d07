// The fixture writers themselves, checked byte by byte against the layout of
// real files, since every other test stands on them.
#include <gtest/gtest.h>

#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"

namespace vsk::fixture {
namespace {

// Reads four bytes, low byte first, by folding them in from the last to the first: 79 21 01 00
// gives 0x12179, or 74105. The cast to unsigned char keeps bytes above 0x7F from extending their
// sign over the higher bits. The caller must leave four bytes from at on.
std::uint32_t U32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(FixtureWriterTest, DecimalsCarrySignNibble8LikeTheRunTime) {
  EXPECT_EQ(EncodeDecimal("123.45", 3, 2, 3), std::string("\x01\x23\x45", 3));
  EXPECT_EQ(EncodeDecimal("-123.45", 3, 2, 3), std::string("\x81\x23\x45", 3));
  EXPECT_EQ(EncodeDecimal("-0.01", 9, 2, 6), std::string("\x80\x00\x00\x00\x00\x01", 6));  // as in TEST3.DAT
  EXPECT_EQ(EncodeDecimal("-0.00", 9, 2, 6), std::string(6, '\0'));
  // The numeric form fills the fraction up to two digits: sign 8, whole part 002, fraction 50.
  EXPECT_EQ(EncodeDecimal(-2.5, 3, 2, 3), std::string("\x80\x02\x50", 3));
  EXPECT_EQ(EncodeDecimal("7", 3, 0, 2), std::string("\x00\x07", 2));
}

TEST(FixtureWriterTest, DataFileLayout) {
  DataFileSpec spec;
  // The group's 9 bytes are those of the two decimals after it, 3 and 6, so it adds nothing to the
  // record: 4 + 9 + 4 = 17.
  spec.fields = {Long("T:ID"), Group("T:G", 9), Decimal("T:D1", 3, 2), Decimal("T:D2", 9, 2), String("T:S", 4)};
  spec.keys = {{"T:K", {5, 1}}};
  spec.memoName = "M";
  spec.rows = {Row{7, "", "1.01", "-101.01", "ab"}.Memo(3), Row{8}.Deleted().Status(0x12)};
  const Layout l = LayOut(spec);
  EXPECT_EQ(l.offsets, (std::vector<int>{0, 4, 4, 7, 13}));  // a group's members lie inside it
  EXPECT_EQ(l.lengths, (std::vector<int>{4, 9, 3, 6, 4}));
  EXPECT_EQ(l.recordLength, 5 + 17);
  // 85 header bytes, 27 for each field, 19 for the key and 6 for each of its components: 251.
  EXPECT_EQ(l.dataStart, 85 + 5 * 27 + 19 + 2 * 6);
  const std::string f = BuildDataFile(spec);
  ASSERT_EQ(f.size(), static_cast<std::size_t>(l.dataStart + 2 * l.recordLength));
  EXPECT_EQ(f.substr(0, 2), "C3");
  EXPECT_EQ(static_cast<unsigned char>(f[2]) & 0x08, 0x08) << "has-memo attribute";
  EXPECT_EQ(f[4], 1);               // keys
  EXPECT_EQ(U32(f, 5), 2u);         // records
  EXPECT_EQ(U32(f, 9), 1u);         // deleted
  EXPECT_EQ(f[13], 5);              // fields
  EXPECT_EQ(f[19], 22);             // record length
  EXPECT_EQ(U32(f, 21), static_cast<std::uint32_t>(l.dataStart));
  EXPECT_EQ(f.substr(49, 12), "M           ");
  EXPECT_EQ(U32(f, 79), 74105u);
  EXPECT_EQ(f.substr(85, 17), std::string("\x01" "T:ID            ", 17));
  const std::size_t rec = static_cast<std::size_t>(l.dataStart);
  EXPECT_EQ(f.substr(rec, 5), std::string("\x01\x03\x00\x00\x00", 5));
  // Two decimals side by side: 1.01 as 00 01 01 and -101.01 as 80 00 00 01 01 01. The empty value
  // given for the group must not wipe them out.
  EXPECT_EQ(f.substr(rec + 5 + 4, 9), std::string("\x00\x01\x01\x80\x00\x00\x01\x01\x01", 9));
  EXPECT_EQ(f.substr(rec + 5 + 13, 4), "ab  ");
  // One record length on lies the second record, which starts with its status byte.
  EXPECT_EQ(static_cast<unsigned char>(f[rec + 22]), 0x12);
}

TEST(FixtureWriterTest, KeyFileIsALinkedTree) {
  KeyFileSpec spec;
  spec.keyLength = 2;
  // Keys b to j carry record numbers 10 to 90, which cannot be mistaken for entry positions.
  for (int i = 1; i <= 9; ++i) spec.entries.push_back(KeyFileEntry{std::string(1, static_cast<char>('a' + i)), i * 10});
  spec.leafCapacity = 2;
  spec.nodeCapacity = 2;
  spec.reversePages = true;
  KeyFileLayout layout;
  const std::string f = BuildKeyFile(spec, &layout);
  ASSERT_EQ(layout.levels, 4);  // 5 leaves, 3 nodes, 2 nodes, the root
  EXPECT_EQ(layout.pages.front().size(), 1u);
  EXPECT_EQ(layout.leaves().size(), 5u);
  EXPECT_EQ(f.size(), static_cast<std::size_t>(layout.pageCount) * 512);
  EXPECT_EQ(U32(f, 0), static_cast<std::uint32_t>(layout.root));
  EXPECT_EQ(f[33], 4);
  // Leaves linked both ways, in key order, holding the record numbers.
  std::vector<std::int32_t> records;
  for (std::size_t i = 0; i < layout.leaves().size(); ++i) {
    // The header fills the first 512 bytes, so a page's number times 512 is its offset. There the
    // count comes first, the next link at 1, the previous one at 5, and entries from 13 on, each 4
    // bytes of number and 2 of key.
    const std::size_t at = static_cast<std::size_t>(layout.leaves()[i]) * 512;
    const std::int32_t next = i + 1 < layout.leaves().size() ? layout.leaves()[i + 1] : 0;
    const std::int32_t prev = i > 0 ? layout.leaves()[i - 1] : 0;
    EXPECT_EQ(U32(f, at + 1), static_cast<std::uint32_t>(next));
    EXPECT_EQ(U32(f, at + 5), static_cast<std::uint32_t>(prev));
    for (int e = 0; e < f[at]; ++e) records.push_back(static_cast<std::int32_t>(U32(f, at + 13 + e * 6)));
  }
  EXPECT_EQ(records, (std::vector<std::int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
  // The root's first entry names the leftmost page of the level below.
  EXPECT_EQ(U32(f, static_cast<std::size_t>(layout.root) * 512 + 13), static_cast<std::uint32_t>(layout.pages[1][0]));
}

TEST(FixtureWriterTest, MemoBlocksAndLinks) {
  MemoFileBuilder memos;
  EXPECT_EQ(memos.Add(""), 0);
  // A 256-byte block keeps 4 bytes for its link and 252 for text, so 260 characters take two
  // blocks, 252 and 8, and the next memo starts at block 3.
  const std::int32_t first = memos.Add(std::string(260, 'x'));
  const std::int32_t second = memos.Add("y");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 3);
  const std::string f = memos.Bytes();
  ASSERT_EQ(f.size(), 6u + 3 * 256);
  EXPECT_EQ(f.substr(0, 2), "M3");
  EXPECT_EQ(U32(f, 6), 2u);        // block 1 links to block 2
  EXPECT_EQ(U32(f, 6 + 256), 0u);  // the memo's last block
  EXPECT_EQ(f.substr(10, 252), std::string(252, 'x'));
  EXPECT_EQ(f.substr(6 + 256 + 4, 9), std::string(8, 'x') + '\0');
}

}  // namespace
}  // namespace vsk::fixture
