/*
 * Builds large customer data files, memo files and key files whose rows are computed from the
 * record number and a seed, so nothing is read back or stored between steps. CustomerSpec fixes
 * the layout and CustomerRow the contents; the data writers append rows one at a time, while the
 * key writer computes the same rows again, sorts their keys in memory and writes the tree. The two
 * functions that reuse existing files compare sizes first and do missing work in a forked child,
 * whose exit status becomes their result.
 */
#include "bench/generator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace vsk::bench {

namespace {

// One splitmix64 step. Each operation can be undone, so different inputs give different outputs,
// and neighbouring record numbers get unrelated bits.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// CustomerRow picks from these tables with the literal sizes 16, 16 and 12, so a changed table
// needs its modulus changed too.
const char* const kFirst[] = {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FRIDA", "GUS", "HANNA", "IVAN", "JULIA",
                              "KARL", "LENA", "MAX", "NORA", "OTTO", "PIA"};
const char* const kLast[] = {"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FISCHER", "GARCIA", "HILL",
                             "JONES", "KING", "LEWIS", "MILLER", "NELSON", "OWEN", "PARKER", "SMITH"};
const char* const kCity[] = {"BERLIN", "DUBLIN", "LISBON", "MADRID", "OSLO", "PARIS", "PRAGUE", "ROME",
                             "VIENNA", "WARSAW", "ZURICH", "ATHENS"};

}  // namespace

fixture::DataFileSpec CustomerSpec() {
  using namespace fixture;
  DataFileSpec spec;
  spec.fields = {Long("CUS:ID"),     String("CUS:NAME", 30), String("CUS:CITY", 20), Decimal("CUS:BAL", 9, 2),
                 Real("CUS:RATE"),   Short("CUS:VISITS"),    Byte("CUS:FLAG"),       Long("CUS:SINCE"),
                 PicString("CUS:PHONE", 12)};
  // The numbers are field positions counted from 1: {2, 1} is CUS:NAME, then CUS:ID.
  spec.keys = {{"CUS:BY_ID", {1}}, {"CUS:BY_NAME", {2, 1}}};
  spec.filePrefix = "CUS";
  spec.recordPrefix = "CUS";
  return spec;
}

fixture::Row CustomerRow(std::int64_t n, std::uint32_t seed) {
  // Below 2^40, n does not overlap the shifted seed, so the same record differs between seeds 1
  // and 2.
  const std::uint64_t r = Mix((std::uint64_t{seed} << 40) ^ static_cast<std::uint64_t>(n));
  const std::uint64_t s = Mix(r);
  char name[40], balance[32], phone[16];
  std::snprintf(name, sizeof name, "%s %s %llu", kLast[r % 16], kFirst[(r >> 4) % 16],
                static_cast<unsigned long long>((r >> 8) % 1000));
  const long long cents = static_cast<long long>(s % 20000000) - 5000000;  // -50,000.00 to 149,999.99
  // The sign is printed apart because integer division loses it for small amounts: -5 cents gives
  // 0 and 5, printed as "-0.05".
  std::snprintf(balance, sizeof balance, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                std::llabs(cents) % 100);
  std::snprintf(phone, sizeof phone, "%03u-%03u-%04u", static_cast<unsigned>(s >> 20) % 1000,
                static_cast<unsigned>(s >> 30) % 1000, static_cast<unsigned>(s >> 40) % 10000);
  // Values stand in the field order of CustomerSpec. The ID equals n, which is why key 1 runs in
  // record order.
  fixture::Row row{static_cast<long long>(n),
                   name,
                   kCity[(r >> 12) % 12],
                   balance,
                   static_cast<double>((s >> 8) % 100000) / 1000.0,
                   static_cast<int>((r >> 20) % 30000),
                   static_cast<int>((r >> 36) % 256),
                   static_cast<long long>(73000 + (s >> 44) % 9000),
                   phone};
  // A deleted row is still appended and keeps its place, so record numbers match IDs and the file
  // size depends on the count alone.
  if (n % 17 == 0) row.Deleted();
  return row;
}

bool GenerateCustomers(const std::string& path, std::int64_t records, std::uint32_t seed) {
  fixture::DataFileStream out(path, CustomerSpec());
  for (std::int64_t n = 1; n <= records; ++n) out.Append(CustomerRow(n, seed));
  return out.Finish();
}

bool GenerateCustomersWithMemos(const std::string& path, const std::string& memoPath, std::int64_t records,
                                std::uint32_t seed) {
  fixture::DataFileSpec spec = CustomerSpec();
  spec.memoName = "NOTES";
  std::FILE* memo = std::fopen(memoPath.c_str(), "wb");
  if (memo == nullptr) return false;
  // Six header bytes come before the 256-byte blocks, so block 1 starts at offset 6 and block 2 at
  // 262.
  std::string buffer = std::string("M3") + std::string(4, '\0');
  std::int32_t next = 1;  // the next free block
  fixture::DataFileStream out(path, spec);
  bool ok = true;
  for (std::int64_t n = 1; n <= records; ++n) {
    fixture::Row row = CustomerRow(n, seed);
    if (!row.deleted) {
      const int blocks = n % 5 == 0 ? 3 : 1;
      // The row stores its first block, so this must come before next advances. Records 1 to 4
      // take blocks 1 to 4, record 5 takes 5 to 7, and record 6 starts at 8.
      row.Memo(next);
      for (int b = 0; b < blocks; ++b) {
        // At most 252 characters and the terminator; with the 4 link bytes a block never passes
        // 256, so the resize below only pads.
        char text[253];
        std::snprintf(text, sizeof text, "Notes on customer %lld, part %d: called about the invoice, "
                      "wants the statement by post, \"urgent\"; see also the letter of March.",
                      static_cast<long long>(n), b + 1);
        std::string block(4, '\0');
        // Each block links to the following one and 0 ends the chain: blocks 5, 6, 7 hold 6, 7, 0.
        // The link is stored low byte first.
        const std::int32_t link = b + 1 < blocks ? next + 1 : 0;
        for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(i)] = static_cast<char>(link >> (8 * i));
        block += text;
        block.resize(256, ' ');
        buffer += block;
        ++next;
      }
    }
    out.Append(row);
    // Writing out at 1 MiB keeps memory flat however many records there are.
    if (buffer.size() >= (1 << 20)) {
      ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), memo) == buffer.size();
      buffer.clear();
    }
  }
  ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), memo) == buffer.size();
  // fclose stands first so that it runs even after a failed write; Finish below is placed
  // likewise.
  ok = std::fclose(memo) == 0 && ok;
  return out.Finish() && ok;
}

fixture::KeyFileLayout GenerateCustomerKey(const std::string& keyPath, std::int64_t records, int k,
                                           std::uint32_t seed, int leafCapacity, int nodeCapacity) {
  const fixture::DataFileSpec spec = CustomerSpec();
  const fixture::RecordEncoder encoder(spec);
  fixture::KeyFileSpec key;
  // Key 1 is the 4-byte ID; key 2 is the 30-byte name plus the ID. Full pages then hold 499 / 8 =
  // 62 or 499 / 38 = 13 entries.
  key.keyLength = k == 1 ? 4 : 34;
  const int full = (512 - 13) / (key.keyLength + 4);
  key.leafCapacity = leafCapacity > 0 ? leafCapacity : full;
  key.nodeCapacity = nodeCapacity > 0 ? nodeCapacity : full;
  key.entries.reserve(static_cast<std::size_t>(records));
  for (std::int64_t n = 1; n <= records; ++n) {
    const fixture::Row row = CustomerRow(n, seed);
    if (row.deleted) continue;
    key.entries.push_back(
        fixture::KeyFileEntry{fixture::KeyValueOf(spec, encoder, k, row), static_cast<std::int32_t>(n)});
  }
  // std::sort may reorder equal keys, so the record number settles ties and keeps the output
  // repeatable.
  std::sort(key.entries.begin(), key.entries.end(), [](const fixture::KeyFileEntry& a, const fixture::KeyFileEntry& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  return fixture::WriteKeyFile(keyPath, key);
}

int KeyLevels(const std::string& keyPath) {
  std::ifstream in(keyPath, std::ios::binary);
  char head[34] = {};
  if (!in.read(head, sizeof head)) return 0;
  // Through unsigned char, a byte above 127 does not turn negative.
  return static_cast<unsigned char>(head[33]);
}

std::string KeyPathOf(const std::string& dataPath) { return dataPath.substr(0, dataPath.size() - 4) + ".K01"; }

bool GenerateCustomersWithKey(const std::string& path, std::int64_t records) {
  const fixture::Layout layout = fixture::LayOut(CustomerSpec());
  const std::int64_t expected = layout.dataStart + records * layout.recordLength;
  const std::string keyPath = KeyPathOf(path);
  namespace fs = std::filesystem;
  // Contents are not compared: after a change to CustomerRow that keeps the record length,
  // existing files are still reused until deleted.
  if (fixture::FileSize(path) == expected && fs::exists(keyPath) && KeyLevels(keyPath) > 0) return true;
  std::printf("generating %lld records and their key file in %s ...\n", static_cast<long long>(records),
              path.c_str());
  // Text left in the buffer would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int rc = 1;
    try {
      if (GenerateCustomers(path + ".tmp", records)) {
        const fixture::KeyFileLayout tree = GenerateCustomerKey(keyPath + ".tmp", records, 1);
        std::error_code ec;
        // The key file is renamed last; where none existed, a stop between the renames leaves it
        // absent and the next run generates again.
        fs::rename(path + ".tmp", path, ec);
        if (!ec) fs::rename(keyPath + ".tmp", keyPath, ec);
        if (!ec) {
          std::printf("  %d levels, %d key pages\n", tree.levels, tree.pageCount);
          rc = 0;
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    // _exit does not flush stdio, and it skips the exit handlers inherited from the parent.
    std::fflush(nullptr);
    ::_exit(rc);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
bool InChild(const std::function<bool()>& make) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(make() ? 0 : 1);
  int status = 0;
  // A failed fork must be caught before waitpid, which would take -1 to mean any child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool GenerateBenchFiles(const std::string& dir, std::int64_t records) {
  const std::string base = dir + "/CUST" + std::to_string(records);
  const std::string memo = dir + "/MEMO" + std::to_string(records);
  const fixture::Layout layout = fixture::LayOut(CustomerSpec());
  const std::int64_t expected = layout.dataStart + records * layout.recordLength;
  // The second key file is written last, so its presence stands for both keys.
  if (fixture::FileSize(base + ".DAT") != expected || fixture::FileSize(base + ".K02") <= 0) {
    std::printf("generating %lld records in %s.DAT with two key files ...\n", static_cast<long long>(records),
                base.c_str());
    if (!InChild([&] {
          if (!GenerateCustomers(base + ".DAT", records)) return false;
          GenerateCustomerKey(base + ".K01", records, 1);
          GenerateCustomerKey(base + ".K02", records, 2);
          return true;
        }))
      return false;
  }
  if (fixture::FileSize(memo + ".MEM") <= 0) {
    std::printf("generating %lld records with memos in %s.DAT ...\n", static_cast<long long>(records), memo.c_str());
    if (!InChild([&] { return GenerateCustomersWithMemos(memo + ".DAT", memo + ".MEM", records); })) return false;
  }
  return true;
}

}  // namespace vsk::bench
