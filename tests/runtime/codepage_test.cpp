#include "runtime/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>
#include <string>

namespace vsk {
namespace {

const CodePage kAll[] = {CodePage::CP437,  CodePage::CP850,  CodePage::CP852,  CodePage::CP855,     CodePage::CP857,
                         CodePage::CP860,  CodePage::CP861,  CodePage::CP863,  CodePage::CP865,     CodePage::CP866,
                         CodePage::CP1250, CodePage::CP1251, CodePage::CP1252, CodePage::ISO8859_1, CodePage::MAZOVIA};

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
      {CodePage::ISO8859_1, 0xE9, "\u00E9"},
      {CodePage::CP852, 0xA5, "\u0105"},   // a ogonek
      {CodePage::CP852, 0x9D, "\u0141"},   // L stroke
      {CodePage::CP855, 0xA0, "\u0430"},   // Cyrillic a
      {CodePage::CP857, 0x8D, "\u0131"},   // dotless i
      {CodePage::CP857, 0xD5, "\uF7D5"},   // undefined: a private-use character of its own
      {CodePage::CP860, 0x84, "\u00E3"},   // a tilde
      {CodePage::CP861, 0x8B, "\u00D0"},   // Eth
      {CodePage::CP863, 0x84, "\u00C2"},
      {CodePage::CP865, 0x9B, "\u00F8"},
      {CodePage::CP865, 0xAF, "\u00A4"},
      {CodePage::CP866, 0x80, "\u0410"},   // Cyrillic A
      {CodePage::CP866, 0xF0, "\u0401"},   // Cyrillic Io
      {CodePage::CP1250, 0xB9, "\u0105"},
      {CodePage::CP1250, 0x83, "\u0083"},  // undefined: the C1 control
      {CodePage::CP1251, 0xC0, "\u0410"},
      {CodePage::CP1251, 0x88, "\u20AC"},
      {CodePage::MAZOVIA, 0x86, "\u0105"},
      {CodePage::MAZOVIA, 0x9C, "\u0141"},
      {CodePage::MAZOVIA, 0xA1, "\u017B"},
      {CodePage::MAZOVIA, 0xA2, "\u00F3"},  // as in CP437
      {CodePage::MAZOVIA, 0xB3, "\u2502"},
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

  EXPECT_FALSE(Utf8ToBytes("\u4E2D", CodePage::ISO8859_1, bytes, bad));
  EXPECT_EQ(bad, 0u);
  EXPECT_FALSE(Utf8ToBytes("x\U0001F600", CodePage::CP850, bytes, bad));
  EXPECT_EQ(bad, 1u);

  // Text that is not UTF-8: a stray continuation byte, an overlong form, a
  // surrogate, a cut sequence.
  const char* broken[] = {"a\x80", "a\xC0\xAF", "a\xED\xA0\x80", "a\xE2\x82"};
  for (const char* b : broken) {
    EXPECT_FALSE(Utf8ToBytes(b, CodePage::ISO8859_1, bytes, bad)) << b;
    EXPECT_EQ(bad, 1u);
  }
}

TEST(CodePage, Names) {
  const std::vector<std::string> want = {"CP437", "CP850", "CP852", "CP855", "CP857", "CP860", "CP861", "CP863",
                                         "CP865", "CP866", "CP1250", "CP1251", "CP1252", "ISO-8859-1", "MAZOVIA"};
  EXPECT_EQ(CodePageNames(), want);
  for (CodePage cp : kAll) {
    EXPECT_EQ(CodePageByName(CodePageName(cp)), cp) << CodePageName(cp);
  }
  struct Case { const char* name; std::optional<CodePage> cp; };
  const Case cases[] = {
      {"cp437", CodePage::CP437},    {"437", CodePage::CP437},        {"Cp866", CodePage::CP866},
      {"1251", CodePage::CP1251},    {"iso-8859-1", CodePage::ISO8859_1}, {"mazovia", CodePage::MAZOVIA},
      {"UTF-8", std::nullopt},       {"", std::nullopt},              {"8859", std::nullopt},
      {"CP 437", std::nullopt},      {"0437", std::nullopt},          {"CP999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageByName(c.name), c.cp) << c.name;
}

// A CP1252 name read through CP437 shows the wrong letters; each code page
// reads its own bytes.
TEST(CodePage, SameBytesReadThroughEachCodePage) {
  const std::string helene = "H\xE9L\xE8NE";
  EXPECT_EQ(BytesToUtf8(helene, CodePage::CP1252), "H\u00E9L\u00E8NE");
  EXPECT_EQ(BytesToUtf8(helene, CodePage::CP437), "H\u0398L\u03A6NE");
  EXPECT_EQ(BytesToUtf8("\x8F\xA0\x8C\xAB", CodePage::CP866), "\u041F\u0430\u041C\u043B");
  std::string back;
  std::size_t bad = 0;
  ASSERT_TRUE(Utf8ToBytes("\u0141\u00F3d\u017A", CodePage::MAZOVIA, back, bad));
  EXPECT_EQ(back, "\x9C\xA2" "d\xA6");
  ASSERT_TRUE(Utf8ToBytes("\u0141\u00F3d\u017A", CodePage::CP852, back, bad));
  EXPECT_EQ(back, "\x9D\xA2" "d\xAB");
  EXPECT_FALSE(Utf8ToBytes("\u0141", CodePage::CP437, back, bad));
}

TEST(CodePage, LowerCaseBytesFollowEachCodePage) {
  struct Case { CodePage cp; unsigned char upper, lower; };
  const Case cases[] = {
      {CodePage::CP437, 'A', 'a'},      {CodePage::CP437, 0x8E, 0x84},   // A/a umlaut
      {CodePage::CP437, 0x9A, 0x81},    {CodePage::CP437, 0xE2, 0xE2},   // Gamma: no small gamma in CP437
      {CodePage::CP1252, 0xC9, 0xE9},   {CodePage::CP1252, 0x8A, 0x9A},  // S caron
      {CodePage::CP1252, 0x9F, 0xFF},   {CodePage::CP852, 0xA4, 0xA5},   // A ogonek
      {CodePage::CP852, 0x9D, 0x88},    {CodePage::CP866, 0x80, 0xA0},   // Cyrillic A
      {CodePage::CP866, 0xF0, 0xF1},    {CodePage::CP1251, 0xC0, 0xE0},
      {CodePage::CP855, 0xA1, 0xA0},    {CodePage::MAZOVIA, 0x9C, 0x92},  // L stroke
      {CodePage::ISO8859_1, 0xDE, 0xFE},{CodePage::ISO8859_1, 0xD7, 0xD7},  // the multiplication sign
      {CodePage::CP437, '1', '1'},
  };
  for (const Case& c : cases) EXPECT_EQ(LowerCaseBytes(c.cp)[c.upper], c.lower) << CodePageName(c.cp) << " " << int(c.upper);
  // Lower-case letters stay as they are.
  for (CodePage cp : kAll) {
    const auto lower = LowerCaseBytes(cp);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(lower[lower[static_cast<std::size_t>(b)]], lower[static_cast<std::size_t>(b)]) << CodePageName(cp) << " " << b;
  }
}

}  // namespace
}  // namespace vsk
