// Writes the seed corpora of the fuzz targets, made by the fixture writers:
//   fuzz_seeds DIR   ->  DIR/head, DIR/record, DIR/keyorder, DIR/memo, DIR/vskdump
// Data files of every field type, with keys, deleted records, memo pointers,
// NUL-padded names, picture and array tables, dBase records, long records and
// many fields; key files of one to three levels; memo files of one and several
// blocks. A few of each are broken the way damaged files are.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "tests/support/array_fixture.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"

namespace {

using namespace vsk::fixture;
namespace fs = std::filesystem;

fs::path g_out;

void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  WriteFileBytes((dir / name).string(), bytes);
}

// Writes v low byte first, so 100000 (0x186A0) becomes A0 86 01 00. A position without room for
// all four bytes leaves s as it was.
void Put32(std::string& s, std::size_t at, std::int32_t v) {
  if (at + 4 > s.size()) return;
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

// Every Clarion type, a key of two components, deleted records and memos.
DataFileSpec AllTypes(MemoFileBuilder* memos) {
  DataFileSpec spec;
  spec.fields = {Long("A:ID"),        String("A:NAME", 12), Group("A:G", 9),   Decimal("A:D1", 5, 2),
                 Decimal("A:D2", 7, 2), Real("A:R"),         Short("A:S"),      Byte("A:B"),
                 PicString("A:P", 6),  OfType(10, "A:N", 6), OfType(12, "A:DT", 8), OfType(13, "A:M", 4)};
  spec.fields[9].sig = 4;
  spec.fields[9].dec = 2;
  spec.keys = {{"A:BY_NAME", {2, 1}}, {"A:BY_ID", {1}}};
  if (memos) spec.memoName = "NOTES";
  for (int i = 1; i <= 9; ++i) {
    // The step of 5 modulo 9 gives the names the digits 5, 1, 6, 2, 7, 3, 8, 4, 0, each once, so
    // the order by A:NAME differs from record order.
    Row row{i, "NAME" + std::to_string(i * 5 % 9), "", "-1.25", std::to_string(i) + ".5", i * 0.25 - 1, -i * 300,
            i * 20, "P" + std::to_string(i), "  12.5", "20031119", i};
    if (i % 4 == 0) row.Deleted();
    // Records 3, 6 and 9 get texts of 150, 300 and 450 characters; the last two exceed one block's
    // 252. Adding fills the caller's builder, so its bytes are complete only after this function
    // returns, and a second call with the same builder would add the texts again.
    if (memos && i % 3 == 0) row.Memo(memos->Add(std::string(static_cast<std::size_t>(i) * 50, 'a' + i)));
    spec.rows.push_back(row);
  }
  return spec;
}

DataFileSpec Numbered(int n) {
  DataFileSpec spec;
  spec.fields = {Long("N:ID"), String("N:NAME", 10)};
  spec.keys = {{"N:BY_ID", {1}}};
  for (int i = 1; i <= n; ++i) spec.rows.push_back(Row{i, "N" + std::to_string(i)});
  return spec;
}

void DataSeeds() {
  std::vector<std::pair<std::string, std::string>> files;
  MemoFileBuilder memos;
  const DataFileSpec all = AllTypes(&memos);
  files.push_back({"alltypes.dat", BuildDataFile(all)});
  files.push_back({"alltypes-nomemo.dat", BuildDataFile(AllTypes(nullptr))});
  files.push_back({"numbered.dat", BuildDataFile(Numbered(30))});

  DataFileSpec nul = AllTypes(nullptr);
  nul.nulPaddedNames = true;
  // The explicit length of 16 keeps the NUL bytes, at the first of which a plain literal would
  // end.
  nul.tablesAfterKeys = std::string("\x04\x00@N9 \x02\x00\x01\x00\x00\x00\x03\x00\x00\x00", 16);
  files.push_back({"nulnames-tables.dat", BuildDataFile(nul)});
  files.push_back({"arrays.dat", BuildDataFile(ArrayFile())});

  DataFileSpec dbase;
  dbase.dbase = true;
  dbase.fields = {String("D:NAME", 8), OfType(10, "D:AMT", 8), OfType(12, "D:DATE", 8)};
  // The six characters of the integer part take in the point: "   12.05" splits into "   12." and
  // "05".
  dbase.fields[1].sig = 6;
  dbase.fields[1].dec = 2;
  dbase.rows = {Row{"ADAMS", "   12.05", "20240229"}, Row{"BAKER", "   -0.50", "18010101"}.Deleted()};
  files.push_back({"dbase.dat", BuildDataFile(dbase)});

  DataFileSpec longRec;
  longRec.fields = {Long("L:ID"), String("L:TEXT", 255), String("L:TAIL", 4)};
  longRec.fields[2].offset = 4300;
  longRec.extraRecordBytes = 100;
  for (int i = 1; i <= 3; ++i) longRec.rows.push_back(Row{i, std::string(200, 'x'), "END"});
  files.push_back({"long-record.dat", BuildDataFile(longRec)});

  DataFileSpec wide;
  for (int f = 1; f <= 160; ++f) wide.fields.push_back(Byte("W:F" + std::to_string(f)));
  wide.keys = {{"W:K", {1, 2, 160}}};
  wide.rows = {Row{1, 2, 3}, Row{4, 5, 6}};
  files.push_back({"wide.dat", BuildDataFile(wide)});

  // Damaged heads.
  DataFileSpec bad = Numbered(4);
  // Each damaged head starts from a new Numbered(4), so only one header value disagrees with its
  // four rows, two fields and one key.
  bad.numRecs = 1000;
  files.push_back({"numrecs-large.dat", BuildDataFile(bad)});
  bad = Numbered(4);
  bad.recLen = 0;
  files.push_back({"reclen-zero.dat", BuildDataFile(bad)});
  bad = Numbered(4);
  bad.recLen = -5;
  files.push_back({"reclen-negative.dat", BuildDataFile(bad)});
  std::string pastEnd = BuildDataFile(Numbered(4));
  Put32(pastEnd, 21, 100000);  // CFH:DATASTART
  files.push_back({"datastart-past-end.dat", pastEnd});
  bad = Numbered(4);
  bad.numKeys = 9;
  files.push_back({"keys-past-head.dat", BuildDataFile(bad)});
  bad = Numbered(4);
  bad.numFields = 3000;
  files.push_back({"fields-past-end.dat", BuildDataFile(bad)});
  const std::string whole = BuildDataFile(Numbered(4));
  // The header takes 85 bytes and each field descriptor 27, so 40 cuts inside the header and 100
  // inside the first descriptor, which spans offsets 85 to 111.
  files.push_back({"cut-header.dat", whole.substr(0, 40)});
  files.push_back({"cut-descriptors.dat", whole.substr(0, 100)});

  for (const auto& [name, bytes] : files) {
    Put("head", name, bytes);
    Put("record", name, bytes);
    Put("vskdump", name, bytes);
  }

  // vskdump with its memo and key files.
  KeyFileSpec key;
  // The first key joins A:NAME (12 bytes) and A:ID (4), hence 16.
  key.keyLength = 16;
  key.entries = KeyEntriesFor(all, 1);
  key.leafCapacity = 2;
  key.nodeCapacity = 2;
  Put("vskdump", "alltypes-memo-key", vsk::fuzz::JoinFiles({BuildDataFile(all), memos.Bytes(), BuildKeyFile(key)}));
  const DataFileSpec numbered = Numbered(30);
  KeyFileSpec byId;
  byId.keyLength = 4;
  byId.entries = KeyEntriesFor(numbered, 1);
  byId.leafCapacity = 4;
  // The empty string holds the memo file's place, so that the key file stays third after
  // splitting.
  Put("vskdump", "numbered-key",
      vsk::fuzz::JoinFiles({BuildDataFile(numbered), std::string(), BuildKeyFile(byId)}));
}

// Key order seeds: the key length byte, then the key file.
void KeySeeds() {
  const DataFileSpec spec = Numbered(20);
  int n = 0;
  for (int leaf : {30, 4, 2}) {
    for (int node : {3, 2}) {
      for (bool reverse : {false, true}) {
        KeyFileSpec key;
        key.keyLength = 4;
        key.entries = KeyEntriesFor(spec, 1);
        key.leafCapacity = leaf;
        key.nodeCapacity = node;
        key.reversePages = reverse;
        KeyFileLayout layout;
        const std::string bytes = BuildKeyFile(key, &layout);
        const std::string name = "tree-" + std::to_string(++n);
        // The leading byte must equal key.keyLength, since the target writes it into its data
        // file's key descriptor.
        Put("keyorder", name, std::string(1, '\x04') + bytes);
        // Trees of a single leaf, as with a capacity of 30 for 20 entries, are left out: the
        // damage below needs a second leaf.
        if (layout.leaves().size() >= 2) {
          // The last leaf links back to the first: a cycle.
          std::string cycle = bytes;
          // A page starts at its number times 512, with the count in byte 0 and links at bytes 1
          // and 5; for page 3 this writes at 1537.
          Put32(cycle, static_cast<std::size_t>(layout.leaves().back()) * 512 + 1, layout.leaves().front());
          Put("keyorder", name + "-cycle", std::string(1, '\x04') + cycle);
          // A leaf whose count does not fit the page, and a link outside the file.
          std::string counts = bytes;
          counts[static_cast<std::size_t>(layout.leaves().front()) * 512] = '\xFF';
          Put32(counts, static_cast<std::size_t>(layout.leaves()[1]) * 512 + 5, 9999);
          Put("keyorder", name + "-counts", std::string(1, '\x04') + counts);
        }
      }
    }
  }
  KeyFileSpec wide;
  wide.keyLength = 100;
  wide.entries = KeyEntriesFor(spec, 1);
  wide.leafCapacity = 3;
  Put("keyorder", "keylen-100", std::string(1, '\x64') + BuildKeyFile(wide));
  // A count and a character build the one-byte prefix, since the literal "\0" alone would convert
  // to an empty string.
  Put("keyorder", "keylen-0", std::string(1, '\0') + BuildKeyFile(KeyFileSpec{0, KeyEntriesFor(spec, 1), 5, 3}));
}

void MemoSeeds() {
  MemoFileBuilder m;
  m.Add("short");
  // 600 characters need three blocks (252 + 252 + 96), while the 252 below fill one exactly.
  m.Add(std::string(600, 'L'));
  m.Add(std::string(252, 'x'));
  Put("memo", "three-memos", m.Bytes());
  MemoFileBuilder cycle(' ');
  // Names block 2 before it exists, so the next block added must be the one that links back to a.
  const std::int32_t a = cycle.AddBlock("first", 2);
  cycle.AddBlock("second", a);
  Put("memo", "cycle", cycle.Bytes());
  std::string partial = m.Bytes();
  // A block is a four-byte link and 252 characters of text, 256 in all, so losing 100 bytes keeps
  // the last block's link and 152 characters.
  partial.resize(partial.size() - 100);
  Put("memo", "partial-last-block", partial);
  Put("memo", "header-only", std::string("M3\0\0\0\0", 6));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  // Put reads g_out, so it is set before any seeds are written.
  g_out = argv[1];
  DataSeeds();
  KeySeeds();
  MemoSeeds();
  return 0;
}
