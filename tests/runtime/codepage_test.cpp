#include "runtime/codepage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vsk {
namespace {

const CodePage kAll[] = {CodePage::CP437, CodePage::CP850, CodePage::CP1252, CodePage::Latin1};

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(CodePage, EveryByteComesBackUnchanged) {
  const std::string bytes = AllBytes();
  for (CodePage cp : kAll) {
    const std::string text = BytesToUtf8(bytes, cp);
    std::string back = "unchanged";
    std::size_t bad = 999;
    ASSERT_TRUE(Utf8ToBytes(text, cp, back, bad)) << static_cast<int>(cp) << " at " << bad;
    EXPECT_EQ(back, bytes) << static_cast<int>(cp);
    // And every byte is a character of its own.
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) seen.insert(BytesToUtf8(std::string(1, static_cast<char>(b)), cp));
    EXPECT_EQ(seen.size(), 256u) << static_cast<int>(cp);
  }
}

TEST(CodePage, KnownCharacters) {
  struct Case { CodePage cp; unsigned char byte; const char* utf8; };
  const Case cases[] = {
      {CodePage::CP437, 0x41, "A"},
      {CodePage::CP437, 0x00, ""},  // the NUL byte (compared below)
      {CodePage::CP437, 0x81, "\u00FC"},   // u umlaut
      {CodePage::CP437, 0x9B, "\u00A2"},
      {CodePage::CP437, 0xB3, "\u2502"},   // box drawing
      {CodePage::CP437, 0xE1, "\u00DF"},
      {CodePage::CP437, 0xFF, "\u00A0"},
      {CodePage::CP850, 0x9B, "\u00F8"},
      {CodePage::CP850, 0xD5, "\u0131"},
      {CodePage::CP1252, 0x80, "\u20AC"},  // euro sign
      {CodePage::CP1252, 0x81, "\u0081"},  // no character: kept as the C1 control
      {CodePage::CP1252, 0x9F, "\u0178"},
      {CodePage::Latin1, 0xE9, "\u00E9"},
  };
  for (const Case& c : cases) {
    const std::string want = c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8);
    EXPECT_EQ(BytesToUtf8(std::string(1, static_cast<char>(c.byte)), c.cp), want) << int(c.byte);
  }
}

TEST(CodePage, RefusesWhatTheCodePageCannotHold) {
  std::string bytes = "kept";
  std::size_t bad = 0;
  // The euro sign is in Windows-1252 but not in CP437.
  EXPECT_FALSE(Utf8ToBytes("ab\u00FC\u20ACc", CodePage::CP437, bytes, bad));
  EXPECT_EQ(bad, 3u);  // counted in characters, not bytes
  EXPECT_EQ(bytes, "kept");
  ASSERT_TRUE(Utf8ToBytes("ab\u00FC\u20ACc", CodePage::CP1252, bytes, bad));
  EXPECT_EQ(bytes, "ab\xFC\x80" "c");

  EXPECT_FALSE(Utf8ToBytes("\u4E2D", CodePage::Latin1, bytes, bad));
  EXPECT_EQ(bad, 0u);
  EXPECT_FALSE(Utf8ToBytes("x\U0001F600", CodePage::CP850, bytes, bad));
  EXPECT_EQ(bad, 1u);

  // Text that is not UTF-8: a stray continuation byte, an overlong form, a
  // surrogate, a cut sequence.
  const char* broken[] = {"a\x80", "a\xC0\xAF", "a\xED\xA0\x80", "a\xE2\x82"};
  for (const char* b : broken) {
    EXPECT_FALSE(Utf8ToBytes(b, CodePage::Latin1, bytes, bad)) << b;
    EXPECT_EQ(bad, 1u);
  }
}

TEST(CodePage, Names) {
  EXPECT_EQ(CodePageByName("cp437"), CodePage::CP437);
  EXPECT_EQ(CodePageByName("IBM850"), CodePage::CP850);
  EXPECT_EQ(CodePageByName("Windows-1252"), CodePage::CP1252);
  EXPECT_EQ(CodePageByName("iso-8859-1"), CodePage::Latin1);
  EXPECT_EQ(CodePageByName("UTF-8"), std::nullopt);
  for (const std::string& n : CodePageNames()) EXPECT_TRUE(CodePageByName(n).has_value()) << n;
}

}  // namespace
}  // namespace vsk
