// vskdump's whole path, from the files to CSV, and then as the input picks
// to JSON lines, all records or key order (the first one to three rows) or
// the structure listing (the head
// reader's target covers the header facts). The input is a data file,
// optionally followed by its memo file and its first key file (see
// fuzz_files.h). vskdump ends with 0 and nothing on stderr, or with 1 and one
// line "vskdump: FILE: reason"; what it writes is UTF-8.
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "format/record.h"
#include "format/scanfile.h"
#include "fuzz/fuzz_files.h"
#include "tools/vskdump/dump.h"

namespace {

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII eight bytes at a time (most of a CSV).
    std::uint64_t word;
    if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

struct Run {
  int code = 0;
  std::string out, err;
};

Run Dump(const std::vector<std::string>& args) {
  Run r;
  char* outBuf = nullptr;
  char* errBuf = nullptr;
  std::size_t outLen = 0, errLen = 0;
  FILE* out = open_memstream(&outBuf, &outLen);
  FILE* err = open_memstream(&errBuf, &errLen);
  FUZZ_CHECK(out && err);
  r.code = vsk::VskDump(args, out, err);
  std::fclose(out);
  std::fclose(err);
  r.out.assign(outBuf, outLen);
  r.err.assign(errBuf, errLen);
  std::free(outBuf);
  std::free(errBuf);
  return r;
}

// stderr holds whole lines, each naming the file: notes (a DECIMAL whose
// digits exceed its bytes) even when the run succeeds, then the failure.
void Check(const Run& r, const std::string& path) {
  FUZZ_CHECK(r.code == 0 || r.code == 1);
  if (r.code == 1) FUZZ_CHECK(!r.err.empty());
  const std::string prefix = "vskdump: " + path + ": ";
  FUZZ_CHECK(r.err.empty() || r.err.back() == '\n');
  for (std::size_t at = 0; at < r.err.size();) {
    const std::size_t end = r.err.find('\n', at);
    const std::string_view line(r.err.data() + at, end - at);
    FUZZ_CHECK(line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0);
    // Text only: bytes of a damaged file never reach the terminal as they are.
    FUZZ_CHECK(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    at = end + 1;
  }
  FUZZ_CHECK(ValidUtf8(r.err));
  FUZZ_CHECK(ValidUtf8(r.out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> files = vsk::fuzz::SplitFiles(vsk::fuzz::AsView(data, size), 3);
  const std::string path = vsk::fuzz::WriteInput("F.DAT", files[0]);
  if (files.size() > 1)
    vsk::fuzz::WriteInput("F.MEM", files[1]);
  else
    vsk::fuzz::RemoveInput("F.MEM");
  if (files.size() > 2)
    vsk::fuzz::WriteInput("F.K01", files[2]);
  else
    vsk::fuzz::RemoveInput("F.K01");

  const Run csv = Dump({path});
  Check(csv, path);
  if (csv.code == 0 && !csv.out.empty()) FUZZ_CHECK(csv.out.size() >= 2 && csv.out.compare(csv.out.size() - 2, 2, "\r\n") == 0);
  // One more way of writing the file, which the input picks: over the corpus
  // every input meets each of them, and an input stays cheap to run.
  // The record ways stop after a few rows (--limit, picked too): the CSV has
  // been through every record already.
  const int ways = files.size() > 2 ? 4 : 3;
  const std::size_t pick = std::hash<std::string_view>{}(vsk::fuzz::AsView(data, size));
  const std::int64_t limit = 1 + static_cast<std::int64_t>((pick / 4) % 3);
  const std::string limitText = std::to_string(limit);
  switch (pick % ways) {
    case 0: Check(Dump({"--all", "--sep", ";", "--limit", limitText, path}), path); break;
    case 1: {
      const Run jsonl = Dump({"--jsonl", "--limit", limitText, path});
      Check(jsonl, path);
      if (jsonl.code == 0) {
        // One line per active record up to the limit, as the record reader sees them.
        vsk::ScanFile scan;
        FUZZ_CHECK(scan.OpenData(path, vsk::Access::ReadOnlyDenyNone) == 0 && scan.ReadHead() == 0);
        std::int64_t active = 0;
        for (std::int64_t n = 1; n <= scan.head.cfh.NUMRECS && active < limit; ++n) {
          FUZZ_CHECK(scan.LoadRecord(n) == vsk::kRecordLoaded);
          if (!vsk::IsDeleted(scan.clv, scan.kind())) ++active;
        }
        FUZZ_CHECK(std::count(jsonl.out.begin(), jsonl.out.end(), '\n') == std::min(active, limit));
      }
      break;
    }
    case 2: Check(Dump({"--structure", "--codepage", "850", path}), path); break;
    default: Check(Dump({"--key", "1", "--all", "--limit", limitText, path}), path); break;
  }
  return 0;
}
