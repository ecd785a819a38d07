// Owned and encrypted files: read through their recovered key they show what
// their plain twins show, and a write scrambles only the unit it changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/listing.h"
#include "format/memo.h"
#include "format/paths.h"
#include "format/scanfile.h"
#include "format/scramble.h"
#include "runtime/errors.h"
#include "tests/format/format_fixture.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"
#include "tests/support/samples.h"

namespace vsk {
namespace {

using namespace fixture;

constexpr XorKey kKey{0x5A, 0xC3};
const std::vector<int> kPictureLengths = {3, 6};  // "@n9", "@s5   ": units of odd and even length

// Records of 24 bytes: 19 data bytes after the head, an odd unit; two keys, one
// of two components; two pictures; a memo on two of the records.
struct Twins {
  DataFileSpec spec;
  std::string plainData, plainMemo;
  std::vector<std::string> plainKeys;
};

Twins MakeTwins() {
  Twins t;
  DataFileSpec& spec = t.spec;
  spec.fields = {Long("ORD:ID"), String("ORD:NAME", 5), Real("ORD:AMOUNT"), Short("ORD:QTY")};
  spec.fields[0].picNum = 1;
  spec.fields[1].picNum = 2;
  spec.keys = {{"ORD:BY_NAME", {2, 1}}, {"ORD:BY_ID", {1}}};
  spec.tablesAfterKeys = std::string("\x03\x00@n9", 5) + std::string("\x06\x00@s5   ", 8);
  spec.memoName = "ORD";
  MemoFileBuilder memos(' ');
  const std::int32_t long_memo = memos.Add(std::string(300, 'm') + " end");
  const std::int32_t short_memo = memos.Add("a short note");
  spec.rows = {Row{3, "PEARS", 2.5, 7}.Memo(long_memo), Row{1, "APPLE", -0.25, -3},
               Row{2, "FIGS", 1e10, 0}.Memo(short_memo), Row{4, "OLD", 0.0, 1}.Deleted()};
  t.plainData = BuildDataFile(spec);
  t.plainData[15] = 2;  // two picture descriptors
  t.plainMemo = memos.Bytes();
  for (int k = 1; k <= 2; ++k) {
    KeyFileSpec key;
    key.keyLength = k == 1 ? 9 : 4;
    key.entries = KeyEntriesFor(spec, k);
    key.leafCapacity = 2;
    t.plainKeys.push_back(BuildKeyFile(key));
  }
  return t;
}

// Writes NAME.DAT, NAME.MEM, NAME.K01 and NAME.K02; returns the data file's path.
std::string WriteSet(const TempDir& dir, const std::string& name, const std::string& data, const std::string& memo,
                     const std::vector<std::string>& keys) {
  const std::string path = dir.File(name + ".DAT");
  WriteFileBytes(path, data);
  WriteFileBytes(MemoFilePath(path), memo);
  for (std::size_t k = 0; k < keys.size(); ++k) WriteFileBytes(KeyFilePath(path, static_cast<int>(k + 1)), keys[k]);
  return path;
}

// Everything a reader takes from a scan: the head's tables, each record's
// bytes and memo, and both keys' orders.
struct Seen {
  std::vector<std::string> listing, pictures, records, memos;
  std::vector<std::vector<std::int64_t>> orders;
};

Seen Read(ScanFile& scan) {
  Seen s;
  s.listing = BuildListing(scan.head);
  s.pictures = scan.head.pictures;
  EXPECT_EQ(scan.OpenMemo(), 0);
  // At most 100 records: a head read with the wrong key may count millions.
  for (std::int64_t n = 1; n <= std::min<std::int64_t>(scan.head.cfh.NUMRECS, 100); ++n) {
    EXPECT_EQ(scan.LoadRecord(n), kRecordLoaded);
    s.records.push_back(std::string(1, static_cast<char>(scan.clv.RECSTAT)) + scan.clv.RECDATA);
    std::string memo;
    std::int64_t bad = 0;
    if (scan.MemoPointer() > 0 && !(scan.clv.RECSTAT & kStatusDeleted)) {
      EXPECT_EQ(ReadMemoText(scan.memo(), scan.MemoPointer(), memo, bad), 0) << n;
    }
    s.memos.push_back(memo);
  }
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(scan.SelectOrder(k), 0) << k;
    std::vector<std::int64_t> order;
    scan.GoTop();
    for (int guard = 0; guard < 100; ++guard) {
      scan.NxtRec();
      if (scan.position.at != ScanAt::OnRecord) break;
      order.push_back(scan.position.current);
    }
    s.orders.push_back(order);
  }
  return s;
}

struct TwinCase {
  const char* name;
  bool encrypted;
  bool keysScrambled;
  Protection protection;
};

class OwnedTwinTest : public ::testing::TestWithParam<TwinCase> {};

TEST_P(OwnedTwinTest, ReadsAsItsPlainTwin) {
  const TwinCase& c = GetParam();
  const Twins t = MakeTwins();
  TempDir dir;
  const std::string plainPath = WriteSet(dir, "PLAIN", t.plainData, t.plainMemo, t.plainKeys);
  std::vector<std::string> keys = t.plainKeys;
  if (c.keysScrambled)
    for (std::string& k : keys) k = ScrambleKeyFile(k, kKey);
  const std::string ownedPath =
      WriteSet(dir, "OWNED", OwnDataFile(t.plainData, t.spec, kKey, c.encrypted, kPictureLengths),
               c.encrypted ? EncryptMemoFile(t.plainMemo, kKey) : t.plainMemo, keys);

  ScanFile plain, owned;
  OpenScan(plain, plainPath);
  OpenScan(owned, ownedPath);
  EXPECT_EQ(CheckHead(owned.head), "");
  EXPECT_EQ(owned.head.scrambling.protection, c.protection);
  EXPECT_EQ(plain.head.scrambling.protection, Protection::None);
  EXPECT_EQ(owned.head.cfh.NUMRECS, 4);
  EXPECT_EQ(owned.head.cfh.RECLEN, 24);
  const Seen a = Read(plain), b = Read(owned);
  EXPECT_EQ(b.listing, a.listing);
  EXPECT_EQ(b.pictures, (std::vector<std::string>{"@n9", "@s5   "}));
  EXPECT_EQ(b.pictures, a.pictures);
  EXPECT_EQ(b.records, a.records);
  EXPECT_EQ(b.memos, a.memos);
  EXPECT_EQ(b.memos[0], std::string(300, 'm') + " end" + std::string(504 - 304, ' '));
  EXPECT_EQ(b.orders, a.orders);
  EXPECT_EQ(b.orders[1], (std::vector<std::int64_t>{2, 3, 1}));
}

INSTANTIATE_TEST_SUITE_P(Files, OwnedTwinTest,
                         ::testing::Values(TwinCase{"Owned", false, false, Protection::Owned},
                                           TwinCase{"OwnedKeysScrambled", false, true, Protection::Owned},
                                           TwinCase{"Encrypted", true, false, Protection::OwnedEncrypted},
                                           TwinCase{"EncryptedKeysScrambled", true, true, Protection::OwnedEncrypted}),
                         [](const ::testing::TestParamInfo<TwinCase>& info) { return info.param.name; });

TEST(OwnedWriteTest, AnEditScramblesOnlyTheChangedUnit) {
  const Twins t = MakeTwins();
  TempDir dir;
  const std::string plainPath = WriteSet(dir, "PLAIN", t.plainData, t.plainMemo, {});
  const std::string ownedPath = WriteSet(
      dir, "OWNED", OwnDataFile(t.plainData, t.spec, kKey, true, kPictureLengths), EncryptMemoFile(t.plainMemo, kKey), {});
  // The same edit of record 3 and of its memo on both twins.
  for (const std::string& path : {plainPath, ownedPath}) {
    ScanFile scan;
    OpenScan(scan, path, Access::ReadWriteDenyWrite);
    ASSERT_EQ(scan.OpenMemo(), 0);
    ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
    scan.clv.RECDATA.replace(4, 5, "DATES");
    scan.clv.RECDATA[18] = 'Z';  // the odd unit's last byte, which is stored as it is
    ASSERT_EQ(scan.SaveRecord(), 0) << path;
    ASSERT_EQ(scan.WriteMemo(scan.MemoPointer(), "rewritten"), 0) << path;
  }
  const std::string plainAfter = ReadFileBytes(plainPath);
  EXPECT_EQ(ReadFileBytes(ownedPath), OwnDataFile(plainAfter, t.spec, kKey, true, kPictureLengths));
  EXPECT_EQ(ReadFileBytes(MemoFilePath(ownedPath)), EncryptMemoFile(ReadFileBytes(MemoFilePath(plainPath)), kKey));
  EXPECT_NE(plainAfter, t.plainData);

  // And it reads back as written.
  ScanFile scan;
  OpenScan(scan, ownedPath);
  ASSERT_EQ(scan.OpenMemo(), 0);
  ASSERT_EQ(scan.LoadRecord(3), kRecordLoaded);
  EXPECT_EQ(scan.clv.RECDATA.substr(4, 5), "DATES");
  std::string memo;
  ASSERT_EQ(scan.ReadMemo(scan.MemoPointer(), memo), 0);
  EXPECT_EQ(memo.substr(0, 10), "rewritten ");
}

TEST(OwnedWriteTest, AUnitThatDoesNotReadBackIsPutBackAndTheWriteFails) {
  const Twins t = MakeTwins();
  TempDir dir;
  const std::string path = WriteSet(dir, "OWNED", OwnDataFile(t.plainData, t.spec, kKey, true, kPictureLengths),
                                    EncryptMemoFile(t.plainMemo, kKey), {});
  const std::string before = ReadFileBytes(path), memoBefore = ReadFileBytes(MemoFilePath(path));
  ScanFile scan;
  OpenScan(scan, path, Access::ReadWriteDenyWrite);
  ASSERT_EQ(scan.OpenMemo(), 0);
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  scan.clv.RECDATA.replace(4, 5, "LEMON");
  scan.data().SpoilNextMaskedWrites(1);
  EXPECT_EQ(scan.SaveRecord(), kDriverError);
  EXPECT_NE(scan.data().error().detail.find("did not read back"), std::string::npos) << scan.data().error().detail;
  EXPECT_NE(scan.data().error().detail.find("put back"), std::string::npos) << scan.data().error().detail;
  scan.memo().SpoilNextMaskedWrites(1);
  EXPECT_EQ(scan.WriteMemo(scan.MemoPointer(), "lost"), kDriverError);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(ReadFileBytes(MemoFilePath(path)), memoBefore);
}

TEST(OwnedHeadTest, AFileNoKeyCandidateFitsIsRefused) {
  const Twins t = MakeTwins();
  TempDir dir;
  std::string owned = OwnDataFile(t.plainData, t.spec, kKey, false, kPictureLengths);
  // The bytes every candidate is taken from, spoiled.
  for (std::size_t at : {11u, 12u, 71u, 72u, 73u, 74u}) owned[at] = static_cast<char>(0x11 * at);
  WriteFileBytes(dir.File("BAD.DAT"), owned);
  ScanFile scan;
  OpenScan(scan, dir.File("BAD.DAT"));
  EXPECT_FALSE(scan.head.scrambling.keyFound);
  EXPECT_EQ(CheckHead(scan.head).rfind("owned file: no key candidate gives a consistent header", 0), 0u)
      << CheckHead(scan.head);
  EXPECT_FALSE(scan.data().HasMask());
}

TEST(OwnedHeadTest, ProtectionTexts) {
  EXPECT_EQ(ProtectionText(ProtectionOf(0x00)), "none");
  EXPECT_EQ(ProtectionText(ProtectionOf(0x02 | 0x08)), "owned");
  EXPECT_EQ(ProtectionText(ProtectionOf(0x06)), "owned, encrypted");
}

// The published owned (TEST2) and owned and encrypted (TEST1) files hold the
// same seven records as TEST3.
TEST(OwnedSampleTest, OwnedSamplesReadAsTheirPlainTwin) {
  VSK_REQUIRE_SAMPLES();
  ScanFile plain;
  OpenScan(plain, SamplePath("TEST3.DAT"));
  std::vector<std::string> want;
  for (std::int64_t n = 1; n <= plain.head.cfh.NUMRECS; ++n) {
    ASSERT_EQ(plain.LoadRecord(n), kRecordLoaded);
    want.push_back(plain.clv.RECDATA);
  }
  for (const auto& [file, protection] : {std::pair{"TEST2.DAT", Protection::Owned},
                                         std::pair{"TEST1.DAT", Protection::OwnedEncrypted}}) {
    ScanFile scan;
    OpenScan(scan, SamplePath(file));
    EXPECT_EQ(scan.head.scrambling.protection, protection) << file;
    EXPECT_EQ(CheckHead(scan.head), "") << file;
    EXPECT_EQ(BuildListing(scan.head), BuildListing(plain.head)) << file;
    std::vector<std::string> got;
    for (std::int64_t n = 1; n <= scan.head.cfh.NUMRECS; ++n) {
      ASSERT_EQ(scan.LoadRecord(n), kRecordLoaded);
      got.push_back(scan.clv.RECDATA);
    }
    EXPECT_EQ(got, want) << file;
    EXPECT_TRUE(IsOwnedFile(SamplePath(file)));
  }
  EXPECT_FALSE(IsOwnedFile(SamplePath("TEST3.DAT")));
}
}  // namespace
}  // namespace vsk
