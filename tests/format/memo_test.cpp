// Memo files: block positions, the first block read and written in place, and
// the whole memo along the block links.
#include <gtest/gtest.h>

#include "format/memo.h"
#include "format/paths.h"
#include "runtime/fixedtext.h"
#include "tests/format/format_fixture.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/samples.h"

namespace vsk {
namespace {

using namespace fixture;

TEST(MemoTest, BlockPositions) {
  EXPECT_EQ(MemoTextPosition(1), 11);  // offsets 10 to 261
  EXPECT_EQ(MemoTextPosition(2), 267);
  EXPECT_EQ(MemoTextPosition(0), 0);
  EXPECT_EQ(MemoTextPosition(-3), 0);
  EXPECT_EQ(MemoTextPosition(0x01000000), std::int64_t{0x01000000} * 256 - 245) << "no 32-bit overflow";
  EXPECT_EQ(MemoBlockCount(6), 0);
  EXPECT_EQ(MemoBlockCount(6 + 256), 1);
  EXPECT_EQ(MemoBlockCount(6 + 257), 2);
}

TEST(MemoTest, ReadsAndWritesTheFirstBlockInPlace) {
  TempDir dir;
  MemoFileBuilder memos(' ');
  const std::int32_t one = memos.Add("first memo");
  const std::string longText(300, 'L');
  const std::int32_t two = memos.Add(longText);  // blocks 2 and 3
  memos.Write(dir.File("M.MEM"));
  ASSERT_EQ(one, 1);
  ASSERT_EQ(two, 2);
  const std::string before = ReadFileBytes(dir.File("M.MEM"));

  BinFile memo;
  ASSERT_EQ(memo.Open(dir.File("M.MEM"), Access::ReadWriteDenyWrite), 0);
  std::string text;
  ASSERT_EQ(ReadMemo(memo, 1, text), 0);
  EXPECT_EQ(text, Pad("first memo", 252));
  EXPECT_EQ(before.substr(10, 10), "first memo");

  ASSERT_EQ(ReadMemo(memo, 2, text), 0);
  EXPECT_EQ(text, std::string(252, 'L'));
  // Writing the 252 characters back leaves the rest of the memo as it was.
  ASSERT_EQ(WriteMemo(memo, 2, text), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("M.MEM")), before);

  // Two characters: they and 250 blanks, the link before them unchanged.
  ASSERT_EQ(WriteMemo(memo, 2, "ok"), 0);
  const std::string after = ReadFileBytes(dir.File("M.MEM"));
  ASSERT_EQ(after.size(), before.size());
  const std::size_t block2 = 6 + 256;
  EXPECT_EQ(after.substr(block2, 4), before.substr(block2, 4));
  EXPECT_EQ(after.substr(block2 + 4, 252), Pad("ok", 252));
  EXPECT_EQ(after.substr(block2 + 256), before.substr(block2 + 256));
  EXPECT_EQ(after.substr(0, block2), before.substr(0, block2));
}

// A last block cut short reads as what the file holds, and is not written:
// its 252 bytes would make the file longer.
TEST(MemoTest, PartLastBlockReadsBlanksAndRefusesAWrite) {
  TempDir dir;
  MemoFileBuilder memos('\0');
  memos.Add("abc");
  std::string bytes = memos.Bytes();
  bytes.resize(6 + 4 + 5);  // the block's link and five text bytes
  WriteFileBytes(dir.File("M.MEM"), bytes);
  BinFile memo;
  ASSERT_EQ(memo.Open(dir.File("M.MEM"), Access::ReadWriteDenyWrite), 0);
  std::string text;
  ASSERT_EQ(ReadMemo(memo, 1, text), 0);
  EXPECT_EQ(text, std::string("abc\0\0", 5) + std::string(247, ' '));
  EXPECT_EQ(WriteMemo(memo, 1, "new"), kRecordNotAvailable);
  EXPECT_EQ(ReadFileBytes(dir.File("M.MEM")), bytes);
  // The whole chain: the five bytes the file holds, written within them.
  ASSERT_EQ(ReadMemoChain(memo, 1, text), 0);
  EXPECT_EQ(text, std::string("abc\0\0", 5));
  // The walk names the block the file ends inside, for readers that must not pass it off as whole.
  std::int64_t bad = 0, cut = 0;
  ASSERT_EQ(ReadMemoText(memo, 1, text, bad, INT64_MAX, &cut), 0);
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(WriteMemoChain(memo, 1, "toolong"), kRecordNotAvailable);
  ASSERT_EQ(WriteMemoChain(memo, 1, "new"), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("M.MEM")), bytes.substr(0, 10) + "new  ");
}

TEST(MemoTest, PointerPastTheEndIsReportedAndRefused) {
  TempDir dir;
  MemoFileBuilder memos;
  memos.Add("only block");
  memos.Write(dir.File("M.MEM"));
  const std::string before = ReadFileBytes(dir.File("M.MEM"));
  BinFile memo;
  ASSERT_EQ(memo.Open(dir.File("M.MEM"), Access::ReadWriteDenyWrite), 0);
  std::string text;
  ASSERT_EQ(ReadMemo(memo, 1, text), 0);
  for (std::int64_t p : {std::int64_t{2}, std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 31}) {
    EXPECT_EQ(ReadMemo(memo, p, text), kRecordNotAvailable) << p;
    EXPECT_EQ(text, "") << "no stale text";
    EXPECT_EQ(WriteMemo(memo, p, "new text"), kRecordNotAvailable) << p;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("M.MEM")), before);
}

TEST(MemoTest, ReadOnlyMemoFileRefusesTheWrite) {
  TempDir dir;
  MemoFileBuilder memos;
  memos.Add("keep");
  memos.Write(dir.File("M.MEM"));
  BinFile memo;
  ASSERT_EQ(memo.Open(dir.File("M.MEM"), Access::ReadOnlyDenyNone), 0);
  EXPECT_EQ(WriteMemo(memo, 1, "change"), kAccessDenied);
  std::string text;
  ASSERT_EQ(ReadMemo(memo, 1, text), 0);
  EXPECT_EQ(text.substr(0, 4), "keep");
}

TEST(MemoTest, WholeTextFollowsTheLinks) {
  TempDir dir;
  MemoFileBuilder memos;
  const std::int32_t a = memos.AddBlock("AAA");
  const std::int32_t b = memos.AddBlock("BBB");
  const std::int32_t c = memos.AddBlock("CCC");
  memos.SetLink(c, a);  // the memo runs c, a, b
  memos.SetLink(a, b);
  const std::int32_t cycle = memos.AddBlock("X");
  memos.SetLink(cycle, cycle);
  const std::int32_t outside = memos.AddBlock("Y", 77);
  memos.Write(dir.File("M.MEM"));
  BinFile memo;
  ASSERT_EQ(memo.Open(dir.File("M.MEM"), Access::ReadOnlyDenyNone), 0);
  std::string text;
  std::int64_t bad = -1;
  std::int64_t cut = -1;
  ASSERT_EQ(ReadMemoText(memo, c, text, bad, INT64_MAX, &cut), 0);
  EXPECT_EQ(cut, 0);  // every block whole
  EXPECT_EQ(text.size(), 3u * 252);
  EXPECT_EQ(text.substr(0, 3), "CCC");
  EXPECT_EQ(text.substr(252, 3), "AAA");
  EXPECT_EQ(text.substr(504, 3), "BBB");
  EXPECT_EQ(bad, 0);

  EXPECT_EQ(ReadMemoText(memo, cycle, text, bad), kRecordNotAvailable);
  EXPECT_EQ(bad, cycle);
  EXPECT_LE(text.size(), 5u * 252);
  EXPECT_EQ(ReadMemoText(memo, outside, text, bad), kRecordNotAvailable);
  EXPECT_EQ(bad, 77);
  EXPECT_EQ(text.substr(0, 1), "Y") << "the blocks before the bad one are kept";
  EXPECT_EQ(ReadMemoText(memo, 0, text, bad), 0);
  EXPECT_EQ(text, "");
}

// The chain reader keeps a window of the file: whatever its size, chains that
// run forward, back and across the window's edge read as the links say, and a
// block that lies partly past the window is read whole.
TEST(MemoTest, ChainReaderReadsEveryChainThroughAnyWindow) {
  TempDir dir;
  MemoFileBuilder memos(' ');
  std::vector<std::pair<std::int32_t, std::string>> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string text = std::string(static_cast<std::size_t>(i % 3 + 1) * 200, static_cast<char>('a' + i % 26));
    expected.push_back({memos.Add(text), text});
  }
  const std::int32_t c = memos.AddBlock("CCC");
  const std::int32_t b = memos.AddBlock("BBB");
  memos.SetLink(b, expected[0].first);  // back to the start of the file
  memos.SetLink(c, b);
  memos.Write(dir.File("M.MEM"));
  for (const std::size_t window : {256u, 300u, 700u, 4096u, 65536u}) {
    BinFile memo(window);
    ASSERT_EQ(memo.Open(dir.File("M.MEM"), Access::ReadOnlyDenyNone), 0);
    MemoChainReader reader(memo);
    std::string text;
    std::int64_t bad = -1;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto& [first, want] = expected[pass ? expected.size() - 1 - k : k];
        ASSERT_EQ(reader.Read(first, text, bad), 0) << window;
        EXPECT_EQ(Clip(text), want) << "window " << window << ", memo at " << first;
      }
    }
    ASSERT_EQ(reader.Read(c, text, bad), 0);
    EXPECT_EQ(text.substr(0, 3), "CCC");
    EXPECT_EQ(text.substr(252, 3), "BBB");
    EXPECT_EQ(Clip(text.substr(504)), expected[0].second) << window;
  }
}

// A chain written whole: within its own blocks, never past them, and never
// over a chain that cannot be walked.
TEST(MemoTest, AChainIsWrittenWithinItsOwnBlocks) {
  TempDir dir;
  MemoFileBuilder memos(' ');
  const std::int32_t one = memos.Add("before");
  const std::int32_t chain = memos.Add(std::string(600, 'c'));  // blocks 2, 3 and 4
  const std::int32_t after = memos.Add("after");
  const std::int32_t loop = memos.AddBlock("loop");
  memos.SetLink(loop, loop);
  memos.Write(dir.File("C.MEM"));
  ASSERT_EQ(chain, one + 1);
  const std::string before = ReadFileBytes(dir.File("C.MEM"));
  BinFile memo;
  ASSERT_EQ(memo.Open(dir.File("C.MEM"), Access::ReadWriteDenyWrite), 0);

  std::string text;
  ASSERT_EQ(ReadMemoChain(memo, chain, text), 0);
  EXPECT_EQ(text, std::string(600, 'c') + std::string(156, ' '));

  // Shorter: the rest of the three blocks' texts blank, the links as they were.
  ASSERT_EQ(WriteMemoChain(memo, chain, "short"), 0);
  std::string expected = before;
  for (int b = 0; b < 3; ++b)
    expected.replace(static_cast<std::size_t>(6 + (chain + b - 1) * 256 + 4), 252, b == 0 ? Pad("short", 252) : std::string(252, ' '));
  EXPECT_EQ(ReadFileBytes(dir.File("C.MEM")), expected);

  // All the three blocks hold; one more byte is refused before anything is written.
  ASSERT_EQ(WriteMemoChain(memo, chain, std::string(756, 'x')), 0);
  ASSERT_EQ(ReadMemoChain(memo, chain, text), 0);
  EXPECT_EQ(text, std::string(756, 'x'));
  const std::string full = ReadFileBytes(dir.File("C.MEM"));
  EXPECT_EQ(WriteMemoChain(memo, chain, std::string(757, 'y')), kRecordNotAvailable);
  EXPECT_EQ(ReadFileBytes(dir.File("C.MEM")), full);
  EXPECT_EQ(full.size(), before.size());
  EXPECT_EQ(full.substr(0, 6 + 256), before.substr(0, 6 + 256)) << "the header and the memo before";
  EXPECT_EQ(full.substr(static_cast<std::size_t>(6 + (after - 1) * 256)), before.substr(static_cast<std::size_t>(6 + (after - 1) * 256)));

  // A chain that runs in a circle is neither read nor written.
  EXPECT_EQ(ReadMemoChain(memo, loop, text), kRecordNotAvailable);
  EXPECT_EQ(WriteMemoChain(memo, loop, "x"), kRecordNotAvailable);
  EXPECT_EQ(ReadFileBytes(dir.File("C.MEM")), full);
}

TEST(MemoTest, Adv3SampleMemos) {
  VSK_REQUIRE_SAMPLES();
  ScanFile scan;
  OpenScan(scan, SamplePath("adv3.dat"));
  EXPECT_EQ(MemoFilePath(scan.path()), SamplePath("adv3.MEM"));
  ASSERT_EQ(scan.OpenMemo(), 0);
  EXPECT_EQ(scan.memo().path(), SamplePath("adv3.mem"));
  const char* expected[] = {"", "Second record", "Third record", ""};
  for (int n = 1; n <= 4; ++n) {
    ASSERT_EQ(scan.LoadRecord(n), kRecordLoaded);
    const std::int32_t p = scan.MemoPointer();
    std::string text;
    if (*expected[n - 1] == '\0') {
      EXPECT_EQ(p, 0) << n;
      continue;
    }
    ASSERT_EQ(scan.ReadMemo(p, text), 0) << n;
    EXPECT_EQ(text.substr(0, std::string(expected[n - 1]).size()), expected[n - 1]);
    EXPECT_EQ(text[std::string(expected[n - 1]).size()], '\0') << "the sample pads with NUL bytes";
  }
}

}  // namespace
}  // namespace vsk
