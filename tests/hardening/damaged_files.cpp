#include "damaged_files.h"

#include <cstdio>

#include "scanner/loader.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"
#include "tests/support/samples.h"

namespace vsk::hardening {

using namespace fixture;

namespace {

DataFileSpec SoundSpec(MemoFileBuilder& memos) {
  DataFileSpec spec;
  spec.fields = {Long("H:ID"), String("H:NAME", 10), Decimal("H:AMT", 5, 2)};
  spec.keys = {{"H:BY_ID", {1}}};
  spec.memoName = "NOTES";
  for (int i = 1; i <= 12; ++i) {
    Row row{i, "NAME" + std::to_string(i), std::to_string(i) + ".25"};
    if (i == 4 || i == 9) row.Deleted();
    if (i == 2) row.Memo(memos.Add("memo of two"));
    if (i == 5) row.Memo(memos.Add("memo of five"));
    if (i == 7) row.Memo(memos.Add(std::string(300, '7')));
    spec.rows.push_back(row);
  }
  return spec;
}

void Truncate(const std::string& path, std::size_t size) { WriteFileBytes(path, ReadFileBytes(path).substr(0, size)); }

// 0-based offset of key page p's count, next link (+1) and previous link (+5).
std::int64_t PageAt(std::int32_t p) { return std::int64_t{p} * 512; }

using Make = DamagedCase::Make;

Make Patched(std::function<void(const SoundFiles&)> patch) {
  return [patch](const TempDir&, const SoundFiles& f) {
    patch(f);
    return f.data;
  };
}

}  // namespace

void Patch16(const std::string& path, std::int64_t offset, std::int16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  PatchFile(path, offset, std::string_view(b, 2));
}

void Patch32(const std::string& path, std::int64_t offset, std::int32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  PatchFile(path, offset, std::string_view(b, 4));
}

std::int64_t ChainAt(const SoundFiles& f, int r) {
  return f.layout.dataStart + std::int64_t{r - 1} * f.layout.recordLength + 1;
}

SoundFiles WriteSoundFiles(const TempDir& dir) {
  SoundFiles f;
  MemoFileBuilder memos;
  f.spec = SoundSpec(memos);
  f.layout = LayOut(f.spec);
  f.data = dir.File("H.DAT");
  f.keyFile = dir.File("H.K01");
  f.memo = dir.File("H.MEM");
  WriteDataFile(f.data, f.spec);
  memos.Write(f.memo);
  KeyFileSpec key;
  key.keyLength = 4;
  key.entries = KeyEntriesFor(f.spec, 1);
  key.leafCapacity = 3;
  key.nodeCapacity = 2;
  f.key = WriteKeyFile(f.keyFile, key);
  return f;
}

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

const std::vector<DamagedCase>& DamagedCases() {
  static const std::vector<DamagedCase> cases = [] {
    std::vector<DamagedCase> c;
    const Make sound = [](const TempDir&, const SoundFiles& f) { return f.data; };
    auto loads = [](DamagedCase d, std::string firstLabel = "1") {
      d.loadStatus = kScanOk;
      d.firstLabel = std::move(firstLabel);
      return d;
    };
    auto KeyStatus = [](DamagedCase d, std::string status) {
      d.keyStatus = std::move(status);
      return d;
    };
    // A file that does not hold every record its header counts: the scanner
    // says so once as it opens.
    auto pastEnd = [](DamagedCase d, const std::string& note) {
      d.loadMessage = "H.DAT: " + note + ".";
      return d;
    };
    auto fails = [](DamagedCase d, int status = kScanDamagedHead) {
      d.loadStatus = status;
      return d;
    };

    // The sound files, as a yardstick.
    c.push_back(loads({"Sound", sound, {}, 0, "", 10}));
    c.push_back(loads({"SoundInKeyOrder", sound, {"--key", "1"}, 0, "", 10}));

    // The head.
    c.push_back(fails({"HeaderCutShort", Patched([](const SoundFiles& f) { Truncate(f.data, 60); }), {}, 1,
                       "damaged file: the file is shorter than its 85-byte header", 0}));
    c.push_back(fails({"DescriptorsCutShort", Patched([](const SoundFiles& f) { Truncate(f.data, 85 + 27 + 10); }),
                       {}, 1, "damaged file: the file ends inside its field and key descriptors", 0}));
    c.push_back(pastEnd(loads({"RecordCountLargerThanTheFile",
                       Patched([](const SoundFiles& f) { Patch32(f.data, kNumRecsAt, 40); }), {}, 1,
                       "damaged file: record 13 lies past the end of the file", 10}),
                        "damaged file: record 13 lies past the end of the file (28 of the 40 records the header "
                        "counts are missing)"));
    // The file ends inside record 9 (a deleted one): eight records are whole.
    c.push_back(pastEnd(loads({"RecordsCutShort",
                               Patched([](const SoundFiles& f) {
                                 Truncate(f.data, static_cast<std::size_t>(ChainAt(f, 9)) + 3);
                               }),
                               {}, 1, "damaged file: record 9 lies past the end of the file", 7}),
                        "damaged file: record 9 lies past the end of the file (4 of the 12 records the header counts "
                        "are missing)"));
    c.push_back(fails({"FieldCountLargerThanTheFile",
                       Patched([](const SoundFiles& f) { Patch16(f.data, kNumFldsAt, 500); }), {}, 1,
                       "damaged file: the file ends inside its field and key descriptors", 0}));
    c.push_back(fails({"RecordCountNegative", Patched([](const SoundFiles& f) { Patch32(f.data, kNumRecsAt, -3); }),
                       {}, 1, "damaged file: the header counts -3 records", 0}));
    c.push_back(fails({"DeletedCountLargerThanRecordCount",
                       Patched([](const SoundFiles& f) { Patch32(f.data, kNumDelsAt, 13); }), {}, 1,
                       "damaged file: the header counts 13 deleted records of 12", 0}));
    c.push_back(fails({"RecordLengthZero", Patched([](const SoundFiles& f) { Patch16(f.data, kRecLenAt, 0); }), {},
                       1, "damaged file: the record length 0 is shorter than a record's 5-byte head", 0}));
    c.push_back(fails({"RecordLengthNegative", Patched([](const SoundFiles& f) { Patch16(f.data, kRecLenAt, -23); }),
                       {}, 1, "damaged file: the record length -23 is shorter than a record's 5-byte head", 0}));
    // Records of 5000 bytes that the file holds: the export takes them whole,
    // the grid too.
    c.push_back(loads({"RecordLengthLargerThan4096",
                       [](const TempDir&, const SoundFiles& f) {
                         DataFileSpec spec = f.spec;
                         spec.extraRecordBytes = 5000 - f.layout.recordLength;
                         WriteDataFile(f.data, spec);
                         return f.data;
                       },
                       {}, 0, "", 10}));
    // A record length of 5000 over records of 23 bytes: not one record is whole.
    const std::string noneHeld =
        "damaged file: record 1 lies past the end of the file (12 of the 12 records the header counts are missing)";
    c.push_back(pastEnd(loads({"RecordLengthLargerThanTheRecords",
                       Patched([](const SoundFiles& f) { Patch16(f.data, kRecLenAt, 5000); }), {}, 1,
                       "damaged file: record 1 lies past the end of the file", 0},
                      "1?"), noneHeld));
    c.push_back(pastEnd(loads({"DataStartPastTheEnd",
                       Patched([](const SoundFiles& f) {
                         Patch32(f.data, kDataStartAt, static_cast<std::int32_t>(FileSize(f.data) + 1000));
                       }),
                       {}, 1,
                       "damaged file: record 1 lies past the end of the file", 0},
                      "1?"), noneHeld));
    c.push_back(fails({"DataStartInsideTheDescriptors",
                       Patched([](const SoundFiles& f) { Patch32(f.data, kDataStartAt, 100); }), {}, 1,
                       "damaged file: the data area (offset 100) begins inside the descriptors, which end at offset 191",
                       0}));
    c.push_back(fails({"FieldOffsetOutsideTheRecord",
                       Patched([](const SoundFiles& f) { Patch16(f.data, FieldAt(2) + 17, 30000); }), {}, 1,
                       "damaged file: field 2 (H:NAME) lies outside the record", 0}));
    c.push_back(fails({"FieldLengthOutsideTheRecord",
                       Patched([](const SoundFiles& f) { Patch16(f.data, FieldAt(3) + 19, 300); }), {}, 1,
                       "damaged file: field 3 (H:AMT) lies outside the record", 0}));
    // Three more keys than the head holds: their descriptors are read from the records.
    c.push_back(fails({"KeyDescriptorsRunningPastTheHead",
                       Patched([](const SoundFiles& f) { PatchFile(f.data, kNumKeysAt, "\x04"); }), {}, 1,
                       "damaged file: the data area (offset 191) begins inside the descriptors", 0}));
    c.push_back(fails({"KeyComponentsRunningPastTheFile",
                       // 255 components for the key, whose descriptor follows the three fields.
                       Patched([](const SoundFiles& f) { PatchFile(f.data, FieldAt(4), "\xFF"); }), {}, 1,
                       "damaged file: the file ends inside its field and key descriptors", 0}));
    c.push_back(fails({"NotAClarionFile", Patched([](const SoundFiles& f) { PatchFile(f.data, 0, "XX"); }), {}, 1,
                       "not a Clarion data file", 0},
                      kScanNotClarion));

    // The key file. A leaf whose count does not fit its page is cut to the
    // 62 entries that fit; the zero bytes behind its three entries name record 0.
    // Entries that name the wrong record (H.K01's leaves hold records 1 2 3,
    // 5 6 7, 8 10 11 and 12): each record is written once, and what the key
    // lost or named wrongly is named.
    auto records = [](DamagedCase d, std::vector<int> r) {
      d.dumpRecords = std::move(r);
      return d;
    };
    // A leaf entry renamed to another record: 3 comes twice, 2 never.
    c.push_back(records(loads({"KeyEntryNamesAnotherRecord",
                               Patched([](const SoundFiles& f) { Patch32(f.keyFile, PageAt(f.key.leaves()[0]) + 13 + 8, 3); }),
                               {"--key", "1"}, 1,
                               "damaged key file H.K01: record 2 is active but its order does not name it (and 1 more)",
                               9}),
                        {1, 3, 5, 6, 7, 8, 10, 11, 12}));
    // A leaf entry renamed to a deleted record: 4 is named, 5 never.
    c.push_back(records(loads({"KeyEntryNamesADeletedRecord",
                               Patched([](const SoundFiles& f) { Patch32(f.keyFile, PageAt(f.key.leaves()[1]) + 13, 4); }),
                               {"--key", "1"}, 1,
                               "damaged key file H.K01: an entry names record 4, which is deleted (and 1 more)", 9}),
                        {1, 2, 3, 6, 7, 8, 10, 11, 12}));
    // A header that counts no entries over a root page the file cuts: the
    // records the walk never gave are named.
    c.push_back(records(loads({"KeyCountsNoEntriesAndItsRootIsCut",
                               Patched([](const SoundFiles& f) {
                                 Patch32(f.keyFile, 4, 0);
                                 Truncate(f.keyFile, static_cast<std::size_t>(PageAt(f.key.root)) + 13);
                               }),
                               {"--key", "1"}, 1, "damaged key file H.K01: record 1 is active but its order does not name it (nor 9 more active records)", 0}),
                        {}));
    const Make countTooLarge = Patched([](const SoundFiles& f) { PatchFile(f.keyFile, PageAt(f.key.leaves()[0]), "\xFF"); });
    c.push_back(loads({"KeyPageCountTooLarge", countTooLarge, {"--key", "1"}, 1, "entry 4 names record 0, which the data file does not hold", 3}));
    c.push_back(loads({"KeyPageCountTooLargeInRecordOrder", countTooLarge, {}, 0, "", 10}));
    c.push_back(KeyStatus(loads({"KeyPageOutsideTheFile",
                       Patched([](const SoundFiles& f) { Patch32(f.keyFile, PageAt(f.key.leaves()[1]) + 1, 999); }),
                       {"--key", "1"}, 1, "damaged key file H.K01: page 999 lies outside the file", 6}), "H.K01: key file damaged (page 999 lies outside the file)"));
    // A root outside the file cannot be right: every record in record order, then the damage.
    c.push_back(KeyStatus(loads({"KeyRootOutsideTheFile", Patched([](const SoundFiles& f) { Patch32(f.keyFile, 0, 999); }),
                       {"--key", "1"}, 1,
                       "damaged key file H.K01: its root page 999 lies outside the file; the records were written "
                       "in record order",
                       10}), "H.K01: key file damaged (its root page 999 lies outside the file), rows stay in record order"));
    c.push_back(KeyStatus(loads({"KeyLevelsNone", Patched([](const SoundFiles& f) { PatchFile(f.keyFile, 33, std::string(1, '\0')); }),
                       {"--key", "1"}, 1, "damaged key file H.K01: its level count 0", 10}), "H.K01: key file damaged (its level count 0"));
    // The header counts more entries than the leaves hold: the walk ends early.
    c.push_back(KeyStatus(loads({"KeyEntriesFewerThanTheHeaderCounts", Patched([](const SoundFiles& f) { Patch32(f.keyFile, 4, 14); }),
                       {"--key", "1"}, 1, "damaged key file H.K01: its walk ended after 10 of the 14 entries", 10}),
                          "H.K01: key file damaged (its walk ended after 10 of the 14 entries its header counts)"));
    // The leaves link in a cycle both ways: the export walks as many pages as
    // the file holds (eight) and stops, each record written once.
    DamagedCase cycle = loads({"KeyLeavesInACycle",
                               Patched([](const SoundFiles& f) {
                                 const auto& leaves = f.key.leaves();
                                 Patch32(f.keyFile, PageAt(leaves.back()) + 1, leaves.front());
                                 Patch32(f.keyFile, PageAt(leaves.front()) + 5, leaves.back());
                               }),
                               {"--key", "1"}, 1, "damaged key file H.K01: its pages link back to page", 10});
    cycle.keyOrderEnds = false;
    c.push_back(cycle);
    c.push_back(KeyStatus(loads({"KeyFileMissing", Patched([](const SoundFiles& f) { std::remove(f.keyFile.c_str()); }),
                       {"--key", "1"}, 1, "missing key file H.K01", 0}), "H.K01: key file missing or unreadable, rows stay in record order"));

    // A DECIMAL digit nibble above 9 (record 3's H:AMT as 0a 00 00): written
    // empty and named; the grid shows it as it counts such nibbles.
    c.push_back(loads({"DecimalDigitAboveNine",
                       Patched([](const SoundFiles& f) {
                         PatchFile(f.data, ChainAt(f, 3) + 4 + 4 + 10, std::string("\x0a\x00\x00", 3));
                       }),
                       {}, 1, "damaged value: record 3 field H:AMT holds a digit above 9; it was written empty", 10}));

    // The memo file: blocks 1 (record 2), 2 (record 5), 3 and 4 (record 7).
    c.push_back(loads({"MemoPointerPastTheEnd",
                       Patched([](const SoundFiles& f) { Patch32(f.data, ChainAt(f, 5), 500); }), {}, 1,
                       "damaged memo file: block 500 of the memo of record 5 could not be read; the memo was written empty", 10}));
    c.push_back(loads({"MemoLinksInACycle", Patched([](const SoundFiles& f) { Patch32(f.memo, 6 + 3 * 256, 3); }),
                       {}, 1, "of the memo of record 7 could not be read; the memo was written empty", 10}));
    // Record 7's memo ends inside its second block.
    c.push_back(loads({"MemoBlockCutShort", Patched([](const SoundFiles& f) { Truncate(f.memo, 6 + 3 * 256 + 100); }),
                       {}, 1, "damaged memo file: block 4 of the memo of record 7 is cut short by the end of the file", 10}));
    // Without its memo file the scanner shows the records (and says so); the
    // export stops and names the option that leaves the memo out.
    DamagedCase noMemo = loads({"MemoFileMissing", Patched([](const SoundFiles& f) { std::remove(f.memo.c_str()); }),
                                {}, 1, "missing memo file H.MEM (--no-memo exports without the memo column)", 0});
    noMemo.loadMessage = MemoMissingText("H.MEM");
    c.push_back(noMemo);

    // The sound files owned and encrypted (the key file as it was): read as the sound ones.
    const Make owned = [](const TempDir&, const SoundFiles& f) {
      WriteFileBytes(f.data, OwnDataFile(ReadFileBytes(f.data), f.spec, {0x3C, 0x91}, true));
      WriteFileBytes(f.memo, EncryptMemoFile(ReadFileBytes(f.memo), {0x3C, 0x91}));
      return f.data;
    };
    c.push_back(loads({"OwnedAndEncrypted", owned, {"--key", "1"}, 0, "", 10}));
    // An owned file whose header no key candidate unscrambles.
    c.push_back(fails({"OwnedWithoutAKeyThatFits",
                       [](const TempDir&, const SoundFiles& f) {
                         std::string bytes = OwnDataFile(ReadFileBytes(f.data), f.spec, {0x3C, 0x91}, false);
                         for (std::size_t at : {11u, 12u, 71u, 72u, 73u, 74u}) bytes[at] = static_cast<char>(0x11 * at);
                         WriteFileBytes(f.data, bytes);
                         return f.data;
                       },
                       {}, 1, "owned file: no key candidate gives a consistent header", 0}));
    return c;
  }();
  return cases;
}

}  // namespace vsk::hardening
