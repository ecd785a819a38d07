// The key bytes a seek starts from, against the fixture writer's own
// (independent) key values, and seeks in trees of several levels whose nodes
// carry their child's last key or its first: the first entry not below the
// value, reached with at most one step along the leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/header.h"
#include "format/keyfile.h"
#include "runtime/binfile.h"
#include "sqlite/keyseek.h"
#include "sqlite/layout.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::sql {
namespace {

using namespace fixture;

SqlValue IntV(long long v) {
  SqlValue x;
  x.kind = SqlValue::Int;
  x.i = v;
  return x;
}
SqlValue RealV(double v) {
  SqlValue x;
  x.kind = SqlValue::Real;
  x.d = v;
  return x;
}
SqlValue TextV(std::string v) {
  SqlValue x;
  x.kind = SqlValue::Text;
  x.t = std::move(v);
  return x;
}

std::string Hex(const std::string& bytes) {
  static const char* k = "0123456789ABCDEF";
  std::string h;
  for (unsigned char b : bytes) h += {k[b >> 4], k[b & 15]};
  return h;
}

// A file of one field of each kind, with a key per field.
struct Kinds {
  DataFileSpec spec;
  sql::Layout layout;
  Kinds() {
    spec.fields = {Long("T:L"), Short("T:S"), Byte("T:B"), Real("T:R"), Decimal("T:D", 7, 2), Decimal("T:E", 4, 0),
                   String("T:N", 6)};
    for (int f = 1; f <= 7; ++f) spec.keys.push_back({"T:K" + std::to_string(f), {f}, 0x10});
    TempDir dir;
    WriteDataFile(dir.File("T.DAT"), spec);
    BinFile file(1 << 16);
    Head head;
    EXPECT_EQ(file.Open(dir.File("T.DAT"), Access::ReadOnlyDenyNone), 0);
    EXPECT_EQ(ReadHead(file, head), 0);
    TableOptions o;
    layout = MakeLayout(head, o);
  }
  const Column& Of(int field) const {
    return *std::find_if(layout.columns.begin(), layout.columns.end(),
                         [&](const Column& c) { return c.field == field; });
  }
};

TEST(KeySeek, ExactValuesGiveTheKeyFilesBytes) {
  Kinds k;
  std::mt19937 rng(7);
  RecordEncoder enc(k.spec);
  for (int n = 0; n < 400; ++n) {
    const int cents = static_cast<int>(rng() % 2000001) - 1000000;
    const int whole = static_cast<int>(rng() % 19999) - 9999;
    const double real = (static_cast<int>(rng() % 4001) - 2000) / 8.0;
    const long long l = static_cast<long long>(rng()) - 2147483648LL;
    const int s = static_cast<int>(rng() % 65536) - 32768;
    const int b = static_cast<int>(rng() % 256);
    std::string name(1 + rng() % 6, 'A');
    for (char& c : name) c = static_cast<char>(0x21 + rng() % 94);
    char dec[32];
    std::snprintf(dec, sizeof dec, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
    const Row row{l, s, b, real, dec, std::to_string(whole), name};
    const SqlValue values[] = {IntV(l), IntV(s), IntV(b), RealV(real), RealV(cents / 100.0), IntV(whole), TextV(name)};
    for (int f = 0; f < 7; ++f) {
      std::string bytes;
      bool exact = false;
      ASSERT_TRUE(LowerKeyBytes(k.Of(f), values[f], true, bytes, exact)) << f;
      const std::string want = KeyValueOf(k.spec, enc, f + 1, row);
      // Zero is sought from its negative form, which sorts first; other
      // values are the key's own bytes.
      const bool zero = (f == 3 && real == 0) || (f == 4 && cents == 0) || (f == 5 && whole == 0);
      if (zero) {
        EXPECT_LE(bytes, want) << f;
        EXPECT_FALSE(exact);
        continue;
      }
      EXPECT_EQ(Hex(bytes), Hex(want)) << "field " << f << " row " << n;
      EXPECT_TRUE(exact) << f;
    }
  }
}

TEST(KeySeek, OtherValuesStartAtOrBelowTheirRange) {
  Kinds k;
  struct Case {
    int field;
    SqlValue value;
    bool followed;
    bool usable;
    std::string hex;
    bool exact;
  };
  const Case cases[] = {
      {0, RealV(4.5), false, true, "80000004", false},          // between two values: from the lower
      {0, RealV(-4.5), false, true, "7FFFFFFB", false},
      {0, IntV(1LL << 40), false, true, "FFFFFFFF", false},     // above the type: from its greatest
      {0, IntV(-(1LL << 40)), false, true, "00000000", false},  // below it: from the start
      {2, IntV(300), false, true, "FF", false},
      {2, IntV(-1), false, true, "00", false},
      {1, IntV(-1), false, true, "7FFF", true},
      {4, RealV(12.345), false, true, "8000001234", false},
      {6, TextV("AB"), false, true, "414200000000", true},      // NUL bytes below every character
      {6, TextV("AB"), true, true, "414220202020", true},       // blank-padded before a further component
      {6, TextV("AB "), false, true, "414200000000", false},    // a record's text never ends in a blank
      {6, TextV("ABCDEFGH"), false, true, "414243444546", false},
      {6, TextV("\xC3\xA9t\xC3\xA9"), false, false, "", false},  // outside ASCII
      {6, IntV(5), false, false, "", false},                    // a number for a text
      {0, TextV("five"), false, false, "", false},              // a text for a number
  };
  for (const Case& c : cases) {
    std::string bytes;
    bool exact = true;
    EXPECT_EQ(LowerKeyBytes(k.Of(c.field), c.value, c.followed, bytes, exact), c.usable) << c.field << " " << c.hex;
    if (!c.usable) continue;
    EXPECT_EQ(Hex(bytes), c.hex) << c.field;
    EXPECT_EQ(exact, c.exact) << c.field << " " << c.hex;
  }
}

// A key of LONG values, every other number from -3000, in a tree of small
// pages; nodes carry their child's last key, or (rewritten) its first.
class SeekTree : public ::testing::TestWithParam<bool> {};

TEST_P(SeekTree, FindsTheFirstEntryNotBelowWithAtMostOneLeafStep) {
  const bool firstKeys = GetParam();
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("T:L")};
  spec.keys = {{"T:K", {1}, 0x10}};
  spec.rows.resize(3000);
  for (int i = 0; i < 3000; ++i) spec.rows[static_cast<std::size_t>(i)].values = {Value(-3000 + 2 * (i / 2))};  // each value twice
  KeyFileSpec key;
  key.keyLength = 4;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = 4;
  key.nodeCapacity = 3;
  const std::string path = dir.File("T.K01");
  const KeyFileLayout tree = WriteKeyFile(path, key);
  ASSERT_GE(tree.levels, 5);
  if (firstKeys) {
    // Each node entry takes the first key of its child instead of the last.
    BinFile f(kKeyPageSize);
    ASSERT_EQ(f.Open(path, Access::ReadOnlyDenyNone), 0);
    std::string bytes = ReadFileBytes(path);
    for (std::size_t level = tree.pages.size() - 1; level-- > 0;) {
      for (std::int32_t p : tree.pages[level]) {
        const std::size_t at = static_cast<std::size_t>(p) * kKeyPageSize;
        const int count = static_cast<unsigned char>(bytes[at]);
        for (int e = 0; e < count; ++e) {
          const std::size_t entry = at + kKeyPageHead + static_cast<std::size_t>(e) * 8;
          std::int32_t child = 0;
          std::memcpy(&child, bytes.data() + entry, 4);
          const std::size_t childFirst = static_cast<std::size_t>(child) * kKeyPageSize + kKeyPageHead + 4;
          bytes.replace(entry + 4, 4, bytes.substr(childFirst, 4));
        }
      }
    }
    WriteFileBytes(path, bytes);
  }
  Column c;
  c.kind = Column::Field;
  c.code = kTypeLong;
  c.length = 4;
  for (long long v = -3010; v <= 3010; v += 7) {
    BinFile f(kKeyPageSize);
    ASSERT_EQ(f.Open(path, Access::ReadOnlyDenyNone), 0);
    ScanPosition pos;
    ASSERT_EQ(StartKeyOrder(pos, f, 4, 3000), 0);
    std::string seek;
    bool exact = false;
    ASSERT_TRUE(LowerKeyBytes(c, IntV(v), false, seek, exact));
    SeekKey(pos, f, seek);
    // Where the first entry not below v stands in key order (from 1).
    const auto first = std::lower_bound(key.entries.begin(), key.entries.end(), seek,
                                        [](const KeyFileEntry& e, const std::string& s) { return e.key < s; });
    if (first == key.entries.end()) {
      EXPECT_NE(pos.at, ScanAt::OnRecord) << v;
      continue;
    }
    ASSERT_EQ(pos.at, ScanAt::OnRecord) << v;
    EXPECT_EQ(pos.current, first->record) << v;
    EXPECT_LE(pos.pagesWalked, 1) << v << (firstKeys ? " (first keys)" : " (last keys)");
    EXPECT_EQ(pos.fault, KeyFault::None);
  }
}

INSTANTIATE_TEST_SUITE_P(NodesCarry, SeekTree, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FirstKeys" : "LastKeys"; });

TEST(SqlCompare, OrdersAsSqliteDoes) {
  const SqlValue null;
  const std::vector<SqlValue> ascending = {null, RealV(-1e300), IntV(-5), RealV(-4.5), IntV(0), RealV(0.5), IntV(1),
                                           IntV(INT64_MAX), TextV(""), TextV("A"), TextV("AB"), TextV("a"), TextV("\xC3\xA9")};
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(CompareSql(ascending[i], ascending[j]), i < j ? -1 : i > j ? 1 : 0) << i << " " << j;
  EXPECT_EQ(CompareSql(IntV(3), RealV(3.0)), 0);
  EXPECT_EQ(CompareSql(IntV(INT64_MAX), RealV(9223372036854775807.0)), -1);  // the double is 2^63
}

}  // namespace
}  // namespace vsk::sql
