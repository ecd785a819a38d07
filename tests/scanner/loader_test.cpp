#include <cctype>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "format/listing.h"
#include "runtime/errors.h"
#include "scanner_fixture.h"
#include "runtime/fixedtext.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/samples.h"

namespace vsk::scantest {
namespace {

using fixture::DataFileSpec;
using fixture::Row;

class LoaderTest : public ScanTest {};

// Every failed load leaves no file open, shows no message and says why in one line.
TEST_F(LoaderTest, FailedLoadsEndWithTheirStatusAndReason) {
  struct Case {
    const char* what;
    std::string path;
    bool readOnly;
    int status;
    std::string line;  // the status bar's line
    bool registered;   // the file got a dictionary entry before the load stopped
  };
  DataFileSpec records = NumberedFile(3);
  records.signature = "XY";
  const std::string dbf = Write("ORDERS.DBF", records);
  DataFileSpec noRecords = NumberedFile(0);
  const std::string empty = Write("EMPTY.DAT", noRecords);
  DataFileSpec encrypted = NumberedFile(2);
  encrypted.attributes = 0x04;  // records scrambled, header plain: no key to recover
  const std::string encryptedOnly = Write("CRYPT.DAT", encrypted);
  DataFileSpec other = NumberedFile(2);
  other.signature = "XY";
  const std::string notClarion = Write("OTHER.DAT", other);
  DataFileSpec cut = NumberedFile(2);
  std::string bytes = fixture::BuildDataFile(cut);
  bytes.resize(85 + 27 + 10);  // the second field descriptor is cut short
  const std::string shortHead = files.File("SHORT.DAT");
  fixture::WriteFileBytes(shortHead, bytes);

  const std::vector<Case> cases = {
      {".DBF path", dbf, false, kScanNotDat, "ORDERS.DBF: not a .DAT data file", false},
      {"missing file", files.File("MISSING.DAT"), false, kScanCannotOpen,
       "MISSING.DAT: the file cannot be opened (No such file or directory)", false},
      {"no records", empty, false, kScanNoRecords, "EMPTY.DAT: the file holds no records", false},
      {"signature not C3", notClarion, false, kScanNotClarion, "OTHER.DAT: not a Clarion data file", false},
      {"descriptors cut short", shortHead, false, kScanDamagedHead, "", false},
      {"encrypted, not owned", encryptedOnly, true, kScanDamagedHead,
       "CRYPT.DAT: the file's header cannot be read (encrypted file whose header is not owned: its key cannot be "
       "recovered)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long long before = dict.CountFiles();
    int steps = 0;
    const LoadResult r = LoadHeader(scan, c.path, ScanAccess(c.readOnly), definitions, [&] { ++steps; });
    EXPECT_EQ(r.status, c.status) << r.detail;
    const std::string line = LoadFailureLine(scan.ShortName(), r);
    if (!c.line.empty()) {
      EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_FALSE(ScanStatusText(r.status).empty());
    EXPECT_FALSE(scan.data().IsOpen());
    EXPECT_FALSE(scan.memo().IsOpen());
    EXPECT_EQ(dict.CountFiles(), before + (c.registered ? 1 : 0));
    EXPECT_TRUE(presenter.shown.empty());
  }
}

// A data file is known by its signature, not its name: a copy named .bak
// loads as the file it copies, and so does a name of any case.
TEST_F(LoaderTest, ADataFileLoadsWhateverItsName) {
  for (const char* name : {"TEST3COPY.bak", "orders", "Mixed.Dat"}) {
    SCOPED_TRACE(name);
    const std::string path = Write(name, NumberedFile(3));
    const LoadResult r = LoadHeader(scan, path, ScanAccess(true), definitions);
    EXPECT_EQ(r.status, kScanOk) << r.detail;
    EXPECT_EQ(scan.head.cfh.NUMRECS, 3);
    scan.Close();
    EXPECT_EQ(CheckScannable(path).status, kScanOk);
  }
}

TEST_F(LoaderTest, OwnedSamplesLoadAndSayTheirProtection) {
  VSK_REQUIRE_SAMPLES();
  for (const auto& [file, protection] : {std::pair{"TEST2.DAT", "owned"}, std::pair{"TEST1.DAT", "owned, encrypted"}}) {
    const LoadResult r = LoadHeader(scan, fixture::SamplePath(file), ScanAccess(true), definitions);
    ASSERT_EQ(r.status, kScanOk) << file << ": " << r.detail;
    const std::vector<HeaderFact> facts = HeaderFacts(scan);
    EXPECT_EQ(facts[facts.size() - 2].value, protection);
    EXPECT_EQ(facts.back().value, std::string(protection) + ", reclaims deleted records");
    EXPECT_EQ(scan.tables.fields.size(), 6u);
    ASSERT_EQ(scan.LoadRecord(7), kRecordLoaded);
    EXPECT_EQ(Trim(scan.FormatField(scan.tables.fields[4])), "-0.10") << file;  // TST:D, a DECIMAL
    EXPECT_TRUE(OpensReadOnly(fixture::SamplePath(file)));
  }
  EXPECT_FALSE(OpensReadOnly(fixture::SamplePath("TEST3.DAT")));
}

// Owned files, and those whose header says locked or read only, open read
// only unless the user says otherwise; compressed records are never read.
TEST_F(LoaderTest, TheAttributeWordDecidesTheOpenModeAndWhetherRecordsShow) {
  struct Case {
    std::uint16_t attributes;
    const char* reason;
  } cases[] = {
      {0, ""},
      {kAttrMemo | kAttrReclaim, ""},
      {kAttrLocked, "The file's header says it is locked: uncheck Read Only to change it."},
      {kAttrReadOnly, "The file's header says it is read only: uncheck Read Only to change it."},
      {kAttrCompressed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    DataFileSpec spec = NumberedFile(2);
    spec.attributes = c.attributes;
    const std::string path = Write("ATTR.DAT", spec);
    EXPECT_EQ(ReadOnlyReason(path), c.reason);
    Load(path, true);
    EXPECT_EQ(HeaderFacts(scan).back().value, AttributeText(c.attributes));
    const bool compressed = (c.attributes & kAttrCompressed) != 0;
    EXPECT_EQ(scan.LoadRecord(1), compressed ? kRecordOutOfRange : kRecordLoaded);
    EXPECT_EQ(scan.RowsToShow(), compressed ? 0 : 2);
    scan.Close();
  }
  EXPECT_EQ(ReadOnlyReason(files.File("NONE.DAT")), "");
  EXPECT_EQ(AttributeText(0xFFFF), "locked, owned, encrypted, memo, compressed, reclaims deleted records, read only, "
                                   "may be created, bit 8, bit 9, bit 10, bit 11, bit 12, bit 13, bit 14, bit 15");
}

TEST_F(LoaderTest, AMissingMemoFileLeavesTheScanWithoutMemos) {
  DataFileSpec memo = NumberedFile(2);
  memo.memoName = "NOTES";
  memo.rows[0].Memo(1);
  const LoadResult r = LoadHeader(scan, Write("NOMEMO.DAT", memo), ScanAccess(false), definitions);
  ASSERT_EQ(r.status, kScanOk) << r.detail;
  EXPECT_EQ(r.memoMissing, "NOMEMO.MEM");
  EXPECT_EQ(MemoMissingText(r.memoMissing),
            "The memo file NOMEMO.MEM is missing, so memos cannot be shown or edited.");
  EXPECT_TRUE(scan.data().IsOpen());
  EXPECT_FALSE(scan.memo().IsOpen());
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  EXPECT_EQ(scan.MemoPointer(), 0);  // so the record form offers no memo
  EXPECT_EQ(dict.CountFiles(), 1);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(LoaderTest, SamplesLoadWhateverTheCaseOfTheirNames) {
  VSK_REQUIRE_SAMPLES();
  struct Case {
    const char* name;
    int records;
    int keys;
    bool memo;
  };
  const std::vector<Case> cases = {{"TEST3.DAT", 7, 0, false}, {"adv3.dat", 4, 3, true}, {"ANSW1.DAT", 12, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int steps = 0;
    const LoadResult r = LoadHeader(scan, fixture::SamplePath(c.name), ScanAccess(true), definitions, [&] { ++steps; });
    ASSERT_EQ(r.status, kScanOk) << LoadFailureLine(c.name, r);
    EXPECT_GT(r.datnumb, 0);
    EXPECT_EQ(scan.head.cfh.NUMRECS, c.records);
    EXPECT_EQ(scan.tables.keys.size(), static_cast<std::size_t>(c.keys));
    EXPECT_EQ(scan.tables.sortList.size(), static_cast<std::size_t>(c.keys + 1));
    EXPECT_EQ(scan.tables.sortList.front(), "Record #");
    EXPECT_EQ(scan.memo().IsOpen(), c.memo);
    const std::size_t fields = scan.tables.fields.size();
    EXPECT_EQ(fields, static_cast<std::size_t>(scan.head.cfh.NUMFLDS));
    EXPECT_EQ(BuildListing(scan.head).size(), fields + static_cast<std::size_t>(c.keys));
    EXPECT_EQ(dict.CountFields(r.datnumb), static_cast<long long>(fields));
    // After opening, before and after the file's registration, one per field, one before the memo.
    EXPECT_EQ(steps, 3 + static_cast<int>(fields) + (c.memo ? 1 : 0));
    scan.Close();
  }
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(LoaderTest, RegistersTheFileAndEachField) {
  DataFileSpec spec;
  spec.fields = {fixture::Long("ORD:ID"), fixture::String("ORD:NAME", 12), fixture::Decimal("ORD:TOTAL", 7, 2)};
  spec.filePrefix = "ORD";
  spec.rows = {Row{1, "A", "1.50"}};
  const std::string path = Write("ORDERS.DAT", spec);
  Load(path);
  EXPECT_EQ(dict.FileNumber("ORDERS", "ORD"), loaded.datnumb);
  const std::vector<FieldDef> defs = dict.Fields(loaded.datnumb);
  ASSERT_EQ(defs.size(), 3u);
  const char* names[] = {"ORD:ID", "ORD:NAME", "ORD:TOTAL"};
  const char* pictures[] = {"@N9", "@S12", "@N-11.2"};
  const int lengths[] = {4, 12, 5};
  for (int n = 1; n <= 3; ++n) {
    const FieldDef& d = defs[static_cast<std::size_t>(n) - 1];
    EXPECT_EQ(d.FLDNUMB, n);
    EXPECT_EQ(d.SEQNUMB, n);
    EXPECT_EQ(d.FLDNAME, Pad(names[n - 1], 16));
    EXPECT_EQ(Clip(d.PICTURE), pictures[n - 1]);
    EXPECT_EQ(d.FLDLENG, lengths[n - 1]);
    EXPECT_EQ(d.FLDFLG8, "1");
    const FieldEntry& e = scan.tables.fields[static_cast<std::size_t>(n) - 1];
    EXPECT_EQ(Clip(e.picture), pictures[n - 1]);
    EXPECT_EQ(e.shown, 1);
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(scan.tables.columns[static_cast<std::size_t>(n) - 1], n);
  }
  EXPECT_EQ(scan.tables.columns[3], 0);

  // A second scan finds the same entry and adds nothing.
  scan.Close();
  Load(path, true);
  EXPECT_EQ(dict.CountFiles(), 1);
  EXPECT_EQ(dict.CountFields(loaded.datnumb), 3);
}

// The file's keys go into the dictionary as its key descriptors give them:
// the key list of the data file form shows them.
TEST_F(LoaderTest, RegistersTheFilesKeysKeepingWhatTheUserAddedToThem) {
  DataFileSpec spec = NumberedFile(3);
  spec.keys = {{"TST:BY_NAME", {2}, kKeyDuplicates}, {"TST:BY_NAME_AND_ID", {2, 1}}};
  const std::string path = Write("KEYED.DAT", spec);
  Load(path);
  ASSERT_EQ(loaded.status, kScanOk) << LoadFailureLine("KEYED.DAT", loaded);
  Dictionary& d = dict.get();
  auto key = [&](const char* number) {
    d.Qrxkey40.rec = KEY{};
    d.Qrxkey40.rec.DATNUMB = loaded.datnumb;
    d.Qrxkey40.rec.KEYNUMB = number;
    EXPECT_EQ(d.Qrxkey40.Get(KEY_KEY1), kNoError) << number;
    return d.Qrxkey40.rec;
  };
  const KEY first = key("1");
  EXPECT_EQ(first.KEYNAME, Pad("BY_NAME", 12));
  EXPECT_EQ(first.FIELD01, 2);
  EXPECT_EQ(first.FIELD02, 0);
  const KEY second = key("2");
  EXPECT_EQ(second.KEYNAME, Pad("BY_NAME_AND_", 12));  // the name's first 12 characters
  EXPECT_EQ(second.FIELD01, 2);
  EXPECT_EQ(second.FIELD02, 1);
  // What the header says of uniqueness is shown; case (no key file here) and
  // blank values it does not tell stay blank.
  EXPECT_EQ(first.KEYUNIQ, "N");
  EXPECT_EQ(second.KEYUNIQ, "Y");
  for (const KEY& k : {first, second}) {
    EXPECT_EQ(k.KEYCASE, " ");
    EXPECT_EQ(k.KEYEXCL, " ");
  }

  // A description the user gave survives the next scan, which adds nothing.
  key("1");  // read again: the write goes back where the read was
  d.Qrxkey40.rec.KEYDESC = Pad("Customers by name", 30);
  ASSERT_EQ(d.Qrxkey40.Put(), kNoError);
  scan.Close();
  Load(path, true);
  EXPECT_EQ(key("1").KEYDESC, Pad("Customers by name", 30));
  d.Qrxkey40.rec = KEY{};
  d.Qrxkey40.rec.DATNUMB = loaded.datnumb;
  d.Qrxkey40.rec.KEYNUMB = "3";
  EXPECT_EQ(d.Qrxkey40.Get(KEY_KEY1), kRecordNotFound);
}

// Whether a key compares case is read from its key file: lower-case letters
// kept in the entries say Yes, upper-cased ones No; no key file, or entries
// without lower-case letters, leave it blank. A choice the user made stays.
TEST_F(LoaderTest, CaseSensitiveComesFromTheKeyFileWhereItShows) {
  struct Case {
    const char* what;
    std::string prefix;  // of every name
    int keyFile;         // 0: none, 1: entries as the records hold them, 2: upper-cased
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"lower case kept", "Name", 1, "Y"},
      {"lower case upper-cased", "Name", 2, "N"},
      {"no lower case", "NAME", 1, " "},
      {"no key file", "Name", 0, " "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFileSpec spec = NumberedFile(3);
    for (std::size_t i = 0; i < spec.rows.size(); ++i)
      spec.rows[i].values[1] = fixture::Value(c.prefix + std::to_string(i + 1));
    spec.keys = {{"TST:BY_NAME", {2}, kKeyDuplicates}};
    const std::string name = "CASE" + std::to_string(++n);
    const std::string path = Write(name + ".DAT", spec);
    if (c.keyFile > 0) {
      fixture::KeyFileSpec key;
      key.keyLength = 10;  // TST:NAME, STRING(10)
      key.entries = fixture::KeyEntriesFor(spec, 1);
      if (c.keyFile == 2)
        for (fixture::KeyFileEntry& e : key.entries)
          for (char& ch : e.key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      fixture::WriteKeyFile(path.substr(0, path.size() - 4) + ".K01", key);
    }
    Load(path);
    ASSERT_EQ(loaded.status, kScanOk);
    Dictionary& d = dict.get();
    auto keyCase = [&] {
      d.Qrxkey40.rec = KEY{};
      d.Qrxkey40.rec.DATNUMB = loaded.datnumb;
      d.Qrxkey40.rec.KEYNUMB = "1";
      EXPECT_EQ(d.Qrxkey40.Get(KEY_KEY1), kNoError);
      return d.Qrxkey40.rec.KEYCASE;
    };
    EXPECT_EQ(keyCase(), c.shown);
    // The user's choice survives the next scan.
    keyCase();
    d.Qrxkey40.rec.KEYCASE = c.shown[0] == 'Y' ? "N" : "Y";
    ASSERT_EQ(d.Qrxkey40.Put(), kNoError);
    scan.Close();
    Load(path, true);
    EXPECT_EQ(keyCase(), c.shown[0] == 'Y' ? "N" : "Y");
    scan.Close();
  }
}

// Two hundred fields put the key descriptors past the first 4096 bytes; the
// whole head is read, registered and listed.
TEST_F(LoaderTest, AHeadLongerThan4096BytesLoadsWhole) {
  DataFileSpec spec;
  Row row;
  for (int n = 1; n <= 200; ++n) {
    spec.fields.push_back(fixture::Long("WID:F" + std::to_string(n)));
    row.values.emplace_back(n);
  }
  spec.keys = {{"WID:BY_LAST", {200}}};
  spec.rows = {row};
  Load(Write("WIDE.DAT", spec));
  ASSERT_EQ(loaded.status, kScanOk) << LoadFailureLine("WIDE.DAT", loaded);
  ASSERT_EQ(scan.tables.fields.size(), 200u);
  EXPECT_EQ(dict.CountFields(loaded.datnumb), 200);
  EXPECT_EQ(scan.tables.fields[199].descriptor.FldOffset, 796);
  const std::vector<std::string> listing = BuildListing(scan.head);
  ASSERT_EQ(listing.size(), 201u);
  EXPECT_EQ(Clip(listing[200]), "Key     WID:BY_LAST         (WID:F200)");
  EXPECT_EQ(scan.tables.sortList.back(), "WID:BY_LAST");
  ASSERT_EQ(scan.LoadRecord(1), kRecordLoaded);
  EXPECT_EQ(Trim(scan.FormatField(scan.tables.fields[199])), "200");
}

// What the user set in the dictionary drives the next scan's tables.
TEST_F(LoaderTest, DefinitionsEditedInTheDictionarySurviveARescan) {
  DataFileSpec spec = NumberedFile(2);
  spec.fields.push_back(fixture::Short("TST:QTY"));
  for (Row& r : spec.rows) r.values.emplace_back(7);
  const std::string path = Write("STOCK.DAT", spec);
  Load(path);
  const std::int32_t datnumb = loaded.datnumb;
  scan.Close();

  dict.SetWidth(datnumb, 2, "55");
  dict.SetSequence(datnumb, 1, 3);
  dict.SetSequence(datnumb, 3, 1);
  dict.SetSequence(datnumb, 2, 21);  // past the grid: no column
  Load(path);
  EXPECT_EQ(loaded.datnumb, datnumb);
  EXPECT_EQ(scan.tables.fields[1].width, 55);
  EXPECT_EQ(scan.tables.columns[0], 3);
  EXPECT_EQ(scan.tables.columns[1], 0);
  EXPECT_EQ(scan.tables.columns[2], 1);
  const std::vector<FieldDef> defs = dict.Fields(datnumb);
  EXPECT_EQ(defs[1].SEQNUMB, 21);
  EXPECT_EQ(Clip(defs[1].FLDCHOI), "55");
}

// Each scanner owns its files: a second read-write scan of a file held
// read-write fails to open; read-only scans share it.
TEST_F(LoaderTest, ASecondReadWriteScanOfAFileFails) {
  const std::string path = Write("SHARED.DAT", NumberedFile(2));
  Load(path);
  ScanFile second;
  LoadResult r = LoadHeader(second, path, ScanAccess(false), definitions);
  EXPECT_EQ(r.status, kScanCannotOpen);
  EXPECT_EQ(LoadFailureLine("SHARED.DAT", r), "SHARED.DAT: the file cannot be opened (in use by another program)");
  EXPECT_FALSE(second.data().IsOpen());

  r = LoadHeader(second, path, ScanAccess(true), definitions);
  EXPECT_EQ(r.status, kScanOk);
  second.Close();

  scan.Close();
  r = LoadHeader(second, path, ScanAccess(false), definitions);
  EXPECT_EQ(r.status, kScanOk);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(LoaderTest, OpensTheMemoFileUnderTheDataFilesName) {
  DataFileSpec spec = NumberedFile(1);
  spec.memoName = "WHATEVER";  // the header's memo name is not used to find the file
  const std::string path = Write("notes.dat", spec);
  fixture::MemoFileBuilder memos;
  memos.Add("text");
  memos.Write(files.File("NOTES.mem"));
  Load(path);
  EXPECT_TRUE(scan.memo().IsOpen());
  EXPECT_EQ(scan.memo().access(), Access::ReadWrite);  // the data file's guard covers it
  scan.Close();
  Load(path, true);
  EXPECT_EQ(scan.memo().access(), Access::ReadOnlyDenyNone);
  EXPECT_EQ(scan.data().access(), Access::ReadOnlyDenyNone);
}

TEST_F(LoaderTest, TitleAndHeaderFacts) {
  EXPECT_EQ(ScannerTitle("adv3.dat", false), "adv3.dat    ");
  EXPECT_EQ(ScannerTitle("adv3.dat", true), "adv3.dat     Read Only!");
  EXPECT_EQ(ScannerTitle("customers-2024.dat", true), "customers-2024.dat Read Only!");
  DataFileSpec spec = NumberedFile(3);
  spec.rows[1].Deleted();
  Load(Write("FACTS.DAT", spec), true);
  std::vector<std::string> labels, values;
  for (const HeaderFact& f : HeaderFacts(scan)) {
    labels.push_back(f.label);
    values.push_back(Trim(f.value));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"File Name", "File Size", "Record Length", "Active Records",
                                              "Deleted Records", "Change Time", "Date", "Protection", "Attributes"}));
  EXPECT_EQ(values[0], "FACTS.DAT");
  EXPECT_EQ(values[1], std::to_string(fixture::FileSize(files.File("FACTS.DAT"))));
  EXPECT_EQ(values[2], "19");  // 5-byte head, LONG, STRING(10)
  EXPECT_EQ(values[3], "2");
  EXPECT_EQ(values[4], "1");
  EXPECT_EQ(values[5], "4:17PM");
  EXPECT_EQ(values[6], "11/19/03");
  EXPECT_EQ(values[7], "none");
  EXPECT_EQ(values[8], "none");
}

}  // namespace
}  // namespace vsk::scantest
