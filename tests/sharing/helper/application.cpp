// Plays the application that owns a data file, as a separate process, for the
// tests of writing beside it. Modes:
//   write DAT MEM RECORDS RECLEN DATASTART SEED STOPFILE LOG
//       changes random records and memos until STOPFILE exists (at most 120 s),
//       each under a byte-range lock (F_SETLKW) around its read and write, as a
//       well-behaved program does; logs each change as a transition.
//   hold FILE OFFSET LENGTH SECONDS
//       holds a write lock (F_SETLK) on the bytes, says "ready", then sleeps.
//   probe DAT RECORDS RECLEN DATASTART
//       asks for F_OFD_SETLK and F_SETLK write locks on every record and on the
//       header, then opens a read-write scan; prints each refusal, and "scan
//       refused" when the scan is refused (exit 0 when every lock was granted).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/scanfile.h"
#include "runtime/binfile.h"
#include "tests/sharing/layout.h"

namespace {

using namespace vsk;
using namespace vsk::sharing;

bool Lock(int fd, int cmd, short type, off_t start, off_t len) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = len;
  return ::fcntl(fd, cmd, &l) == 0;
}

std::string ReadAt(int fd, off_t at, std::size_t n) {
  std::string s(n, '\0');
  const ssize_t got = ::pread(fd, s.data(), n, at);
  s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return s;
}

void WriteAt(int fd, off_t at, const std::string& s) {
  if (::pwrite(fd, s.data(), s.size(), at) != static_cast<ssize_t>(s.size())) std::exit(3);
}

int Write(char** argv) {
  const int dat = ::open(argv[2], O_RDWR);
  const int mem = ::open(argv[3], O_RDWR);
  const int records = std::atoi(argv[4]);
  const off_t reclen = std::atoi(argv[5]);
  const off_t dataStart = std::atoi(argv[6]);
  std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[7])));
  const std::string stop = argv[8];
  std::FILE* log = std::fopen(argv[9], "w");
  if (dat < 0 || mem < 0 || !log) return 2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  long seq = 0;
  const std::string round = argv[7];  // tags are unique across rounds
  while (::access(stop.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end) {
    const int r = static_cast<int>(rng() % static_cast<unsigned>(records)) + 1;
    const int what = static_cast<int>(rng() % 10);
    ++seq;
    if (what < 7) {
      // A field of its own (B and the version) most times, now and then the
      // one the editor changes too (A).
      const off_t at = dataStart + (r - 1) * reclen;
      Lock(dat, F_SETLKW, F_WRLCK, at, reclen);
      const std::string was = ReadAt(dat, at, static_cast<std::size_t>(reclen));
      std::string now = was;
      if (what < 5) {
        PutField(now, kFieldB, "W" + round + "-" + std::to_string(seq));
        PutVersion(now, Version(now) + 1);
      } else {
        PutField(now, kFieldA, "W" + round + "-" + std::to_string(seq));
      }
      WriteAt(dat, at, now);
      Lock(dat, F_SETLK, F_UNLCK, at, reclen);
      std::fprintf(log, "R %d %s %s\n", r, Hex(was).c_str(), Hex(now).c_str());
    } else {
      // The record's memo: both blocks of its chain.
      const off_t at = MemoBlockOffset(MemoOf(r));
      Lock(mem, F_SETLKW, F_WRLCK, at, 2 * 256);
      const std::string was = ReadAt(mem, at, 2 * 256);
      const std::string text = MemoText("W" + round + "-" + std::to_string(seq));
      std::string now = was;
      now.replace(4, 252, text, 0, 252);
      now.replace(256 + 4, 252, text, 252, 252);
      WriteAt(mem, at, now);
      Lock(mem, F_SETLK, F_UNLCK, at, 2 * 256);
      std::fprintf(log, "M %d %s %s\n", r, MemoTag(was.substr(4, 252)).c_str(), MemoTag(now.substr(4, 252)).c_str());
    }
    std::fflush(log);
    if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
  }
  std::fclose(log);
  return 0;
}

int Hold(char** argv) {
  const int fd = ::open(argv[2], O_RDWR);
  if (fd < 0 || !Lock(fd, F_SETLK, F_WRLCK, std::atoll(argv[3]), std::atoll(argv[4]))) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[5])));
  return 0;
}

int Probe(char** argv) {
  const int fd = ::open(argv[2], O_RDWR);
  const int records = std::atoi(argv[3]);
  const off_t reclen = std::atoi(argv[4]);
  const off_t dataStart = std::atoi(argv[5]);
  if (fd < 0) return 2;
  int refused = 0;
  std::vector<std::pair<off_t, off_t>> ranges{{0, dataStart}};
  for (int r = 1; r <= records; ++r) ranges.push_back({dataStart + (r - 1) * reclen, reclen});
  for (const auto& [at, len] : ranges) {
    for (int cmd : {F_OFD_SETLK, F_SETLK}) {
      if (!Lock(fd, cmd, F_WRLCK, at, len)) {
        std::printf("refused %s at %lld\n", cmd == F_SETLK ? "F_SETLK" : "F_OFD_SETLK", static_cast<long long>(at));
        ++refused;
      }
      Lock(fd, cmd, F_UNLCK, at, len);
    }
  }
  ScanFile scan;
  if (scan.OpenData(argv[2], Access::ReadWriteDenyWrite) != 0) std::printf("scan refused\n");
  std::fflush(stdout);
  return refused == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 10) return Write(argv);
  if (mode == "hold" && argc == 6) return Hold(argv);
  if (mode == "probe" && argc == 6) return Probe(argv);
  std::fprintf(stderr, "usage: see the comment at the top of application.cpp\n");
  return 2;
}
