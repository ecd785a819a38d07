/*
 * Tests how a fixed block of 252 memo bytes becomes the text a user sees, and how that text
 * becomes bytes again. MemoTextFromBytes makes the shown text; MemoBytesFromText takes the old
 * block, the shown text and the text at OK, returning the old bytes when the two texts agree and a
 * newly padded block when they differ. The last two tests cover the length limit, where a line
 * break costs two bytes, and characters that the code page lacks.
 */
#include "editing/memotext.h"

#include <gtest/gtest.h>

#include "tests/support/testbytes.h"

namespace vsk {
namespace {

using test::ToHex;

// The glyphs a lone CR and a lone LF byte show as.
const std::string kCr = "\xE2\x99\xAA";
const std::string kLf = "\xE2\x97\x99";

// Cuts or pads text to exactly one block. A literal passed directly ends at its first NUL; a
// std::string built with a length, as for "abc\0def", keeps what follows.
std::string Block(std::string_view text, char pad = ' ') {
  std::string b(text);
  b.resize(kMemoTextBytes, pad);
  return b;
}

TEST(MemoText, ShowsTheTextWithoutItsPadding) {
  struct Case {
    const char* what;
    std::string block;
    std::string shown;
  };
  // The text ends at the first NUL, and only then do trailing blanks go, so "Hello", three blanks
  // and NULs shows as "Hello". CR counts as half of a line break only with LF right behind it: in
  // "c\r\r\nd" the first CR becomes a glyph and the second joins the LF.
  const Case cases[] = {
      {"blank padded", Block("Ten chars!"), "Ten chars!"},
      {"NUL padded", Block("Ten chars!", '\0'), "Ten chars!"},
      {"blanks then NULs", Block(std::string("Hello   \0\0\0", 11), '\0'), "Hello"},
      {"inner blanks kept", Block("  a  b"), "  a  b"},
      {"line breaks", Block("one\r\ntwo\r\n"), "one\ntwo\n"},
      {"lone CR and LF", Block("a\rb\nc\r\r\nd\n\r\n"), "a" + kCr + "b" + kLf + "c" + kCr + "\nd" + kLf + "\n"},
      {"cut at a NUL", Block(std::string("abc\0def", 7)), "abc"},
      {"code page", Block("caf\x82"), "caf\xC3\xA9"},
      {"empty", Block(""), ""},
      {"full block", std::string(kMemoTextBytes, 'x'), std::string(kMemoTextBytes, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MemoTextFromBytes(c.block, CodePage::CP437), c.shown);
  }
}

// Without this rule, pressing OK on an unedited memo would turn NUL padding into blanks and drop
// the "def" hidden behind a NUL.
TEST(MemoText, OkWithoutAChangeKeepsTheBlockAsItWas) {
  for (const std::string& block : {Block("Ten chars!"), Block("Ten chars!", '\0'), Block(std::string("abc\0def", 7)),
                                   Block("one\r\ntwo"), Block("tail  \0  "), Block("a\rb\nc\n\r")}) {
    std::string shown = MemoTextFromBytes(block, CodePage::CP437);
    MemoStore s = MemoBytesFromText(block, shown, shown, CodePage::CP437);
    ASSERT_TRUE(s.ok);
    EXPECT_FALSE(s.changed);
    EXPECT_EQ(ToHex(s.bytes), ToHex(block));
  }
}

TEST(MemoText, AnEditedTextIsStoredBlankPaddedWithLineBreaksAsCrLf) {
  struct Case {
    const char* what;
    std::string block;
    std::string text;
    std::string stored;
  };
  // Any edit rebuilds the whole block from the text, so NUL padding and bytes behind a NUL give
  // way to blanks. The glyphs for a lone CR or LF go back to that single byte, while "\n", "\r\n"
  // and "\r" in the text are all stored as CR LF.
  const Case cases[] = {
      {"longer", Block("Ten chars!"), "Ten chars! and more", Block("Ten chars! and more")},
      {"shorter over NULs", Block("Ten chars!", '\0'), "Ten", Block("Ten")},
      {"line breaks", Block("one"), "one\ntwo\r\nthree\rfour", Block("one\r\ntwo\r\nthree\r\nfour")},
      {"after a NUL", Block(std::string("abc\0def", 7)), "abcd", Block("abcd")},
      {"lone CR and LF kept", Block("a\rb\nc"), "a" + kCr + "b" + kLf + "cd", Block("a\rb\ncd")},
      {"code page", Block(""), "caf\xC3\xA9", Block("caf\x82")},
      {"cleared", Block("gone"), "", Block("")},
      {"252 characters", Block(""), std::string(kMemoTextBytes, 'y'), std::string(kMemoTextBytes, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoStore s = MemoBytesFromText(c.block, MemoTextFromBytes(c.block, CodePage::CP437), c.text, CodePage::CP437);
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(ToHex(s.bytes), ToHex(c.stored));
  }
}

TEST(MemoText, TakesAtMost252Characters) {
  const std::string block = Block("");
  MemoStore s = MemoBytesFromText(block, "", std::string(253, 'z'), CodePage::CP437);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.message, "The memo holds at most 252 characters.");
  // A line break takes two bytes of the block.
  EXPECT_FALSE(MemoBytesFromText(block, "", std::string(250, 'z') + "\nz", CodePage::CP437).ok);
  // 250 characters and one break fill the block exactly: 250 + 2 = 252. One more "z" makes 253.
  EXPECT_TRUE(MemoBytesFromText(block, "", std::string(250, 'z') + "\n", CodePage::CP437).ok);

  EXPECT_EQ(MemoStoredLength("a\nb"), 4u);
  EXPECT_EQ(MemoStoredLength("a\r\nb"), 4u);
  EXPECT_EQ(MemoStoredLength("caf\xC3\xA9"), 4u);
  EXPECT_EQ(MemoStoredLength(kCr + "a" + kLf), 3u);
  EXPECT_EQ(CutMemoText(std::string(300, 'q')), std::string(252, 'q'));
  // The break would need bytes 252 and 253, so the cut falls before it and no half of a CR LF is
  // left.
  EXPECT_EQ(CutMemoText(std::string(251, 'q') + "\nrest"), std::string(251, 'q'));
  // The limit counts stored bytes, not UTF-8 bytes: the first accented letter is character 252 and
  // stays whole, the second is dropped.
  EXPECT_EQ(CutMemoText(std::string(251, 'q') + "\xC3\xA9\xC3\xA9"), std::string(251, 'q') + "\xC3\xA9");
  EXPECT_EQ(CutMemoText("short\ntext"), "short\ntext");
}

TEST(MemoText, RefusesACharacterTheCodePageLacks) {
  const std::string block = Block("");
  MemoStore s = MemoBytesFromText(block, "", "ab\ncd\xE2\x82\xAC", CodePage::CP437);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.message, "Memo: the character \"\xE2\x82\xAC\" is not in this file's code page (CP437).");
  // Counted among the characters after a lone CR's glyph too.
  MemoStore afterGlyph = MemoBytesFromText(block, "", kCr + "\n\xC3\xA9" + kLf + "x\xE2\x82\xAC", CodePage::CP437);
  EXPECT_FALSE(afterGlyph.ok);
  EXPECT_EQ(afterGlyph.message, s.message);
  MemoStore in1252 = MemoBytesFromText(block, "", "\xE2\x82\xAC", CodePage::CP1252);
  ASSERT_TRUE(in1252.ok);
  // The cast matters where char is signed: there the byte 0x80 would compare as -128.
  EXPECT_EQ(static_cast<unsigned char>(in1252.bytes[0]), 0x80);
}

}  // namespace
}  // namespace vsk
