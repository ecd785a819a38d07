// Writes that fail: a record (SaveRecord) and a memo (WriteMemo) written to a
// file opened read only, to a disk that is full (the binary layer told to
// fail the write as a full disk does, and a real file system that has no room
// left), and past the process's file size limit. Each failure comes back as
// an error code with the system's reason, and the file keeps its size and
// every byte; once the cause is gone the same write goes through and changes
// only the bytes it was aimed at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "format/memo.h"
#include "format/scanfile.h"
#include "runtime/errors.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::hardening {
namespace {

using namespace fixture;

constexpr int kRecords = 60;  // 100 bytes each: the file spans two pages
constexpr int kMemos = 30;    // one block each

// A tmpfs of a few pages, mounted for the test (root only; elsewhere the
// test that needs it is skipped), and a filler file that takes all its room.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(int kilobytes) {
    std::string templ = (std::filesystem::temp_directory_path() / "vsk-full-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      why_ = std::strerror(errno);
      return;
    }
    path_ = templ;
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      why_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    else
      mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }

  // Writes a filler file until the file system says it is full.
  void Fill() {
    const int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string chunk(4096, 'f');
    for (;;) {
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0) {
        EXPECT_EQ(errno, ENOSPC);
        break;
      }
    }
    ::close(fd);
  }
  void Unfill() { ::unlink(Filler().c_str()); }

 private:
  std::string Filler() const { return path_ + "/FILLER"; }
  std::string path_, why_;
  bool mounted_ = false;
};

// Gives the bytes of a whole memory page back to the file system, so that a
// write there needs a new page: on a full file system it fails as no room.
void PunchPageAt(const std::string& path, std::int64_t offset) {
  const std::int64_t page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset / page * page, page), 0)
      << std::strerror(errno);
  ::close(fd);
}

// The process may not write at or past `limit` bytes while this lives; a write
// there fails with EFBIG (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::int64_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = static_cast<rlim_t>(limit);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool ok_ = false;
};

enum class Cause {
  ReadOnly,
  FailedWrite,
  FullFileSystem,
  FullFileSystemAcrossPages,  // the record's first bytes lie in a page the file has, its last ones in a hole
  FileSizeLimit,
  Replaced,  // another program renamed a copy over the open file
};
enum class Target { Record, Memo };

struct FailingWrite {
  Cause cause;
  Target target;
  const char* name;
  int code;            // the error code returned
  const char* reason;  // in the error's detail
};

void PrintTo(const FailingWrite& w, std::ostream* os) { *os << w.name; }

class FailingWriteTest : public ::testing::TestWithParam<FailingWrite> {};

TEST_P(FailingWriteTest, IsReportedAndLeavesEveryByte) {
  const FailingWrite& w = GetParam();
  TempDir temp;
  std::unique_ptr<SmallFileSystem> fs;
  std::string dir = temp.path();
  const bool full = w.cause == Cause::FullFileSystem || w.cause == Cause::FullFileSystemAcrossPages;
  if (full) {
    fs = std::make_unique<SmallFileSystem>(64);
    if (!fs->mounted()) GTEST_SKIP() << fs->why();
    dir = fs->path();
  }

  DataFileSpec spec;
  spec.fields = {Long("W:ID"), String("W:NAME", 91)};
  spec.memoName = "NOTES";
  MemoFileBuilder memos(' ');
  for (int i = 1; i <= kRecords; ++i) {
    Row row{i, "NAME" + std::to_string(i)};
    if (i <= kMemos) row.Memo(memos.Add("memo " + std::to_string(i)));
    spec.rows.push_back(row);
  }
  const Layout layout = LayOut(spec);
  const std::string data = dir + "/W.DAT";
  const std::string memo = dir + "/W.MEM";
  WriteDataFile(data, spec);
  memos.Write(memo);

  // The record or memo block written: wholly inside the file's second page
  // (or, across pages, the record that the page boundary cuts).
  const std::int64_t page = ::sysconf(_SC_PAGESIZE);
  const bool across = w.cause == Cause::FullFileSystemAcrossPages;
  int record = 1;
  while (layout.dataStart + std::int64_t{record} * layout.recordLength <= page) ++record;
  if (!across) ++record;
  std::int32_t block = 1;
  while (MemoTextPosition(block) - 1 < page) ++block;
  ASSERT_LE(record, kRecords);
  ASSERT_LE(block, kMemos);
  const std::string& path = w.target == Target::Record ? data : memo;
  const std::int64_t at = w.target == Target::Record ? layout.dataStart + std::int64_t{record - 1} * layout.recordLength
                                                     : MemoTextPosition(block) - 1;
  const std::int64_t length = w.target == Target::Record ? layout.recordLength : 252;
  ASSERT_LE(at + length, page * 2);
  if (full) PunchPageAt(path, across ? page : at);
  const std::string before = ReadFileBytes(path);

  ScanFile scan;
  ASSERT_EQ(scan.OpenData(data, w.cause == Cause::ReadOnly ? Access::ReadOnlyDenyNone : Access::ReadWriteDenyWrite), 0);
  ASSERT_EQ(scan.ReadHead(), 0);
  scan.tables = BuildTables(scan.head, DefaultDefinitions(scan.head));
  ASSERT_EQ(scan.OpenMemo(), 0);
  ASSERT_EQ(scan.LoadRecord(record), kRecordLoaded);
  scan.clv.RECDATA.replace(4, 9, "CHANGED !");
  auto write = [&] {
    return w.target == Target::Record ? scan.SaveRecord() : scan.WriteMemo(block, "a changed memo");
  };

  int rc = 0;
  std::string detail;
  {
    std::unique_ptr<FileSizeLimit> limit;
    if (w.cause == Cause::FailedWrite) (w.target == Target::Record ? scan.data() : scan.memo()).FailNextWrites(1);
    if (full) fs->Fill();
    if (w.cause == Cause::FileSizeLimit) {
      limit = std::make_unique<FileSizeLimit>(at);
      ASSERT_TRUE(limit->ok());
    }
    if (w.cause == Cause::Replaced) {
      std::filesystem::copy_file(path, path + ".new");
      std::filesystem::rename(path + ".new", path);
    }
    rc = write();
    detail = (w.target == Target::Record ? scan.data() : scan.memo()).error().detail;
    if (fs) fs->Unfill();
  }
  EXPECT_EQ(rc, w.code);
  EXPECT_NE(detail.find(w.reason), std::string::npos) << detail;
  const std::string after = ReadFileBytes(path);
  const std::size_t a = static_cast<std::size_t>(at), n = static_cast<std::size_t>(length);
  EXPECT_EQ(after.size(), before.size());
  if (across) {
    // The part of the record in the page the file has may be written before
    // the file system runs out of room (the error says how much); every other
    // record keeps its bytes.
    EXPECT_TRUE(after.compare(0, a, before, 0, a) == 0);
    EXPECT_TRUE(after.compare(a + n, std::string::npos, before, a + n, std::string::npos) == 0);
  } else {
    EXPECT_TRUE(after == before) << "the failed write changed the file";
  }

  if (w.cause == Cause::ReadOnly || w.cause == Cause::Replaced) return;
  // The cause gone, the same write goes through and changes its own bytes only.
  ASSERT_EQ(write(), 0) << (w.target == Target::Record ? scan.data() : scan.memo()).error().detail;
  const std::string written = ReadFileBytes(path);
  ASSERT_EQ(written.size(), before.size());
  EXPECT_TRUE(written.compare(0, a, before, 0, a) == 0);
  EXPECT_TRUE(written.compare(a + n, std::string::npos, before, a + n, std::string::npos) == 0);
  EXPECT_FALSE(written.compare(a, n, before, a, n) == 0);
}

const char* const kNoSpace = "No space left on device";
const char* const kTooLarge = "File too large";

INSTANTIATE_TEST_SUITE_P(
    Writes, FailingWriteTest,
    ::testing::Values(
        FailingWrite{Cause::ReadOnly, Target::Record, "RecordToReadOnlyFile", kAccessDenied, "opened read only"},
        FailingWrite{Cause::ReadOnly, Target::Memo, "MemoToReadOnlyFile", kAccessDenied, "opened read only"},
        FailingWrite{Cause::FailedWrite, Target::Record, "RecordToFullDisk", kDriverError, kNoSpace},
        FailingWrite{Cause::FailedWrite, Target::Memo, "MemoToFullDisk", kDriverError, kNoSpace},
        FailingWrite{Cause::FullFileSystem, Target::Record, "RecordToFullFileSystem", kDriverError, kNoSpace},
        FailingWrite{Cause::FullFileSystem, Target::Memo, "MemoToFullFileSystem", kDriverError, kNoSpace},
        FailingWrite{Cause::FullFileSystemAcrossPages, Target::Record, "RecordAcrossPagesToFullFileSystem",
                     kDriverError, kNoSpace},
        FailingWrite{Cause::FileSizeLimit, Target::Record, "RecordPastFileSizeLimit", kDriverError, kTooLarge},
        FailingWrite{Cause::FileSizeLimit, Target::Memo, "MemoPastFileSizeLimit", kDriverError, kTooLarge},
        FailingWrite{Cause::Replaced, Target::Record, "RecordToAReplacedFile", kAccessDenied, "replaced or deleted"},
        FailingWrite{Cause::Replaced, Target::Memo, "MemoToAReplacedFile", kAccessDenied, "replaced or deleted"}),
    [](const ::testing::TestParamInfo<FailingWrite>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vsk::hardening
