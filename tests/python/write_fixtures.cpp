// Writes the data files the Python module's tests read into the folder given
// as the only argument, with the fixture writers of tests/support (which know
// nothing of the readers):
//   TYPES.DAT  every value type, dates and times, memos (TYPES.MEM), two keys
//              (TYPES.K01 by ID, TYPES.K02 by NAME, pages of two entries),
//              deleted records, texts with the code pages' upper halves
//   ARRAYS.DAT dimensioned fields of several types and shapes
//   BIG.DAT    30,000 records over many pieces of work, memos, a key by NAME
//   OWNED.DAT  the owned and encrypted twin of TYPES (its memo and key files too)
//   CUT.DAT    TYPES cut inside its fifth record
//   BADMEMO.DAT  TYPES whose third record's memo points past the memo file
//   NOMEMO.DAT   TYPES without its memo file
//   BADKEY.DAT   TYPES whose key file names a record the file does not hold
//   BADHEAD.DAT  a header that counts more fields than the file holds
//   BADVALUE.DAT TYPES whose second record's T:AMT holds a digit above 9
//   DUPKEY.DAT   TYPES whose key file names record 1 twice and deleted record 4
//   GAPKEY.DAT   TYPES whose key file leaves out active records 5 and 6
//   NOTDATA.DAT  no data file at all
//   PACKED.DAT   TYPES marked as having compressed records
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/array_fixture.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"

using namespace vsk::fixture;

namespace {

std::string Join(const std::string& dir, const char* name) { return dir + "/" + name; }

DataFileSpec Types(MemoFileBuilder& memos) {
  DataFileSpec spec;
  spec.fields = {Long("T:ID"),          String("T:NAME", 12),      Real("T:R"),          Byte("T:B"),
                 Short("T:S"),          Decimal("T:AMT", 9, 2),    Decimal("T:WHOLE", 7, 0),
                 Decimal("T:HUGE", 21, 0), Long("T:BORN"),         Long("T:AT"),          Long("T:PLAIN"),
                 Decimal("T:TINY", 1, 3)};
  spec.pictures = {"@D1", "@T4"};
  spec.fields[8].picNum = 1;
  spec.fields[9].picNum = 2;
  spec.memoName = "NOTES";
  spec.recordPrefix = "T";
  spec.filePrefix = "T";
  const double inf = 1e308 * 10;
  const std::string longMemo = std::string(300, 'x') + " end of a memo of two blocks";
  spec.rows = {
      Row{1, "ADAMS", 1.5, 0, -32768, "-0.01", "0", "123456789012345678901", 4, 1, 74105, "0.001"}.Memo(
          memos.Add("First memo")),
      Row{2, "B\x82R\x9A", inf, 255, 32767, "9999999.99", "9999999", "0", 109211, 8640000, 0, "-9.999"}.Memo(
          memos.Add(longMemo)),
      Row{3, "CLARK", -inf, 7, 0, "0", "-9999999", "-1", 0, 0, 4, "0"},
      Row{4, "deleted one", 2.0, 1, 1, "1.00", "1", "1", 5, 2, 5, "0"}.Deleted(),
      Row{5, Value::Raw(std::string("EV\0\0\0\0\0\0\0\0\0\0", 12)), -0.0, 9, -9, "-123.45", "-7", "-999", 3, 8640001,
          109212, "5"}
          .Memo(memos.Add("Memo \x81" "ber")),
      Row{6, "  lead", 0.1, 128, 300, "0.10", "42", "42", 109212, -1, 74105, "0"},
      Row{7, "", 222222222.22, 2, 2, "222222.22", "2", "2", 74105, 5862731, 1, "0"},
  };
  // A quiet NaN, as its bytes.
  spec.rows[6].values[2] = Value::Raw(std::string("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8));
  spec.keys = {{"T:BY_ID", {1}}, {"T:BY_NAME", {2}, 0x10}};
  return spec;
}

KeyFileSpec KeyOf(const DataFileSpec& spec, int k, int keyLength) {
  KeyFileSpec key;
  key.keyLength = keyLength;
  key.entries = KeyEntriesFor(spec, k);
  key.leafCapacity = 2;
  key.nodeCapacity = 2;
  key.reversePages = true;
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fixtures DIR\n");
    return 2;
  }
  const std::string dir = argv[1];

  MemoFileBuilder memos;
  const DataFileSpec types = Types(memos);
  const std::string plain = BuildDataFile(types);
  WriteFileBytes(Join(dir, "TYPES.DAT"), plain);
  memos.Write(Join(dir, "TYPES.MEM"));
  const std::string k1 = BuildKeyFile(KeyOf(types, 1, 4));
  const std::string k2 = BuildKeyFile(KeyOf(types, 2, 12));
  WriteFileBytes(Join(dir, "TYPES.K01"), k1);
  WriteFileBytes(Join(dir, "TYPES.K02"), k2);

  WriteDataFile(Join(dir, "ARRAYS.DAT"), ArrayFile());

  // Many records: many pieces of work for the threads.
  {
    DataFileSpec big;
    big.fields = {Long("BIG:ID"), String("BIG:NAME", 10), Decimal("BIG:BAL", 9, 2), Real("BIG:R"), Long("BIG:SINCE")};
    big.pictures = {"@D6"};
    big.fields[4].picNum = 1;
    big.memoName = "MEMO";
    MemoFileBuilder bigMemos;
    for (int n = 1; n <= 30000; ++n) {
      char name[16], bal[24];
      std::snprintf(name, sizeof name, "N%07d", (n * 7919) % 30011);
      std::snprintf(bal, sizeof bal, "%d.%02d", n * 13 - 200000, n % 100);
      Row row{n, name, bal, n / 8.0, 70000 + n % 5000};
      if (n % 7 == 0) row.Deleted();
      else if (n % 3 == 0) row.Memo(bigMemos.Add("memo of record " + std::to_string(n)));
      big.rows.push_back(row);
    }
    big.keys = {{"BIG:BY_NAME", {2}}};
    WriteDataFile(Join(dir, "BIG.DAT"), big);
    bigMemos.Write(Join(dir, "BIG.MEM"));
    KeyFileSpec key;
    key.keyLength = 10;
    key.entries = KeyEntriesFor(big, 1);
    WriteKeyFile(Join(dir, "BIG.K01"), key);
  }

  // The owned and encrypted twin of TYPES.
  const XorKey xk{0x5A, 0xC3};
  WriteFileBytes(Join(dir, "OWNED.DAT"), OwnDataFile(plain, types, xk, true, {3, 3}));
  WriteFileBytes(Join(dir, "OWNED.MEM"), EncryptMemoFile(memos.Bytes(), xk));
  WriteFileBytes(Join(dir, "OWNED.K01"), ScrambleKeyFile(k1, xk));
  WriteFileBytes(Join(dir, "OWNED.K02"), ScrambleKeyFile(k2, xk));

  // Damaged ones.
  const Layout layout = LayOut(types);
  WriteFileBytes(Join(dir, "CUT.DAT"), plain.substr(0, static_cast<std::size_t>(layout.dataStart) +
                                                           4 * static_cast<std::size_t>(layout.recordLength) + 10));
  memos.Write(Join(dir, "CUT.MEM"));
  WriteFileBytes(Join(dir, "BADMEMO.DAT"), plain);
  memos.Write(Join(dir, "BADMEMO.MEM"));
  {
    // Record 3's memo pointer (after its status byte) names block 999.
    std::string pointer = "\xE7\x03\x00\x00";
    PatchFile(Join(dir, "BADMEMO.DAT"), layout.dataStart + 2 * layout.recordLength + 1, pointer);
  }
  WriteFileBytes(Join(dir, "NOMEMO.DAT"), plain);
  WriteFileBytes(Join(dir, "BADKEY.DAT"), plain);
  memos.Write(Join(dir, "BADKEY.MEM"));
  {
    KeyFileSpec bad = KeyOf(types, 1, 4);
    bad.entries[2].record = 4000;
    WriteKeyFile(Join(dir, "BADKEY.K01"), bad);
  }
  WriteFileBytes(Join(dir, "BADVALUE.DAT"), plain);
  memos.Write(Join(dir, "BADVALUE.MEM"));
  PatchFile(Join(dir, "BADVALUE.DAT"), layout.dataStart + layout.recordLength + 5 + layout.offsets[5] + 1, "\xA5");
  WriteFileBytes(Join(dir, "DUPKEY.DAT"), plain);
  memos.Write(Join(dir, "DUPKEY.MEM"));
  {
    KeyFileSpec dup = KeyOf(types, 1, 4);
    dup.entries.insert(dup.entries.begin() + 1, dup.entries[0]);
    KeyFileEntry deleted = dup.entries[3];  // record 3's value, then record 4
    deleted.record = 4;
    dup.entries.insert(dup.entries.begin() + 4, deleted);
    WriteKeyFile(Join(dir, "DUPKEY.K01"), dup);
  }
  WriteFileBytes(Join(dir, "GAPKEY.DAT"), plain);
  memos.Write(Join(dir, "GAPKEY.MEM"));
  {
    KeyFileSpec gap = KeyOf(types, 1, 4);
    std::erase_if(gap.entries, [](const KeyFileEntry& e) { return e.record == 5 || e.record == 6; });
    WriteKeyFile(Join(dir, "GAPKEY.K01"), gap);
  }
  {
    DataFileSpec head = types;
    head.numFields = 400;
    WriteDataFile(Join(dir, "BADHEAD.DAT"), head);
  }
  {
    DataFileSpec packed = types;
    packed.attributes = 0x10;  // compressed records
    WriteDataFile(Join(dir, "PACKED.DAT"), packed);
  }
  WriteFileBytes(Join(dir, "NOTDATA.DAT"), "XY this is no data file at all, only text.\n");
  return 0;
}
