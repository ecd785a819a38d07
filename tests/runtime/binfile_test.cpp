#include "runtime/binfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/errors.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;

class BinFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "binfileXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "data.dat").string();
    WriteFile(path_, "0123456789");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void WriteFile(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string ReadAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::string Buf(const BinFile& f) {
    return std::string(reinterpret_cast<const char*>(f.buffer()), f.bufferSize());
  }
  static void SetBuf(BinFile& f, const std::string& s) { std::memcpy(f.buffer(), s.data(), s.size()); }

  fs::path dir_;
  std::string path_;
};

TEST_F(BinFileTest, ReadRules) {
  BinFile f(4);
  ASSERT_EQ(f.Open(path_, Access::ReadOnlyDenyNone), 0);
  EXPECT_EQ(f.Size(), 10);

  ASSERT_EQ(f.Read(1, 4), 0);
  EXPECT_EQ(Buf(f), "0123");
  EXPECT_EQ(f.BytesRead(), 4u);

  ASSERT_EQ(f.Read(3, 100), 0);  // cut to the buffer size
  EXPECT_EQ(Buf(f), "2345");

  // Meeting the end: the bytes that exist, the rest of the buffer cleared, no error.
  ASSERT_EQ(f.Read(9, 4), 0);
  EXPECT_EQ(Buf(f), std::string("89\0\0", 4));
  EXPECT_EQ(f.BytesRead(), 2u);
  EXPECT_EQ(f.error().code, 0);

  ASSERT_EQ(f.Read(10, 4), 0);
  EXPECT_EQ(Buf(f), std::string("9\0\0\0", 4));

  // Past the last byte: 33, and the buffer stays as it was.
  SetBuf(f, "WXYZ");
  EXPECT_EQ(f.Read(11, 4), kRecordNotAvailable);
  EXPECT_EQ(f.error().code, kRecordNotAvailable);
  EXPECT_EQ(Buf(f), "WXYZ");
  EXPECT_EQ(f.Read(1'000'000, 4), kRecordNotAvailable);
  EXPECT_EQ(Buf(f), "WXYZ");

  // Position 0 (and below) reads nothing and is no error.
  EXPECT_EQ(f.Read(0, 4), 0);
  EXPECT_EQ(f.BytesRead(), 0u);
  EXPECT_EQ(Buf(f), std::string(4, '\0'));
  EXPECT_EQ(f.Read(-245, 4), 0);
  EXPECT_EQ(f.BytesRead(), 0u);
}

// A read touches only the bytes asked for, and follows the file: grown by
// another program once its size has been asked for, cut short behind its back.
TEST_F(BinFileTest, ReadTouchesOnlyItsBytesAndFollowsTheFile) {
  BinFile f(8);
  ASSERT_EQ(f.Open(path_, Access::ReadOnlyDenyNone), 0);
  SetBuf(f, "XXXXXXXX");
  ASSERT_EQ(f.Read(9, 4), 0);  // two bytes exist
  EXPECT_EQ(Buf(f), std::string("89\0\0XXXX", 8));
  ASSERT_EQ(f.Read(0, 3), 0);
  EXPECT_EQ(Buf(f), std::string("\0\0\0\0XXXX", 8));

  WriteFile(path_, "0123456789abcdef");  // grown: seen once the size is asked for
  EXPECT_EQ(f.Read(13, 8), kRecordNotAvailable);
  EXPECT_EQ(f.Size(), 16);
  ASSERT_EQ(f.Read(13, 8), 0);
  EXPECT_EQ(f.BytesRead(), 4u);
  EXPECT_EQ(Buf(f).substr(0, 4), "cdef");
  EXPECT_EQ(f.Size(), 16);

  WriteFile(path_, "0123");  // cut short
  EXPECT_EQ(f.Read(9, 4), kRecordNotAvailable);
  EXPECT_EQ(f.Read(3, 8), 0);
  EXPECT_EQ(f.BytesRead(), 2u);
  EXPECT_EQ(f.Size(), 4);
}

TEST_F(BinFileTest, WritesExactlyNBytesInPlace) {
  BinFile f(8);
  ASSERT_EQ(f.Open(path_, Access::ReadWriteDenyWrite), 0);
  SetBuf(f, "abcdefgh");
  ASSERT_EQ(f.Write(3, 2), 0);
  EXPECT_EQ(ReadAll(path_), "01ab456789");
  ASSERT_EQ(f.Write(9, 100), 0);  // cut to the buffer: 8 bytes from position 9
  EXPECT_EQ(ReadAll(path_), "01ab4567abcdefgh");
  EXPECT_EQ(f.Write(0, 4), kDriverError);  // nothing written, and said so
  EXPECT_EQ(ReadAll(path_), "01ab4567abcdefgh");
  EXPECT_EQ(f.Size(), 16);
}

TEST_F(BinFileTest, ReadOnlyRefusesWrites) {
  BinFile f(4);
  ASSERT_EQ(f.Open(path_, Access::ReadOnlyDenyNone), 0);
  SetBuf(f, "abcd");
  EXPECT_EQ(f.Write(1, 4), kAccessDenied);
  EXPECT_EQ(f.error().code, kAccessDenied);
  EXPECT_EQ(ReadAll(path_), "0123456789");
}

TEST_F(BinFileTest, OpenErrors) {
  BinFile f(4);
  EXPECT_EQ(f.Open((dir_ / "missing.dat").string(), Access::ReadOnlyDenyNone), kFileNotFound);
  EXPECT_EQ(f.error().code, kFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Open(dir_.string(), Access::ReadOnlyDenyNone), kFileNotFound);  // a directory is no file
  EXPECT_EQ(f.Read(1, 4), kNotOpen);
  EXPECT_EQ(f.Size(), -1);

  ASSERT_EQ(f.Open(path_, Access::ReadOnlyDenyNone), 0);
  EXPECT_EQ(f.Open(path_, Access::ReadWriteDenyWrite), kAlreadyOpen);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.access(), Access::ReadOnlyDenyNone);  // the first open is untouched
  EXPECT_EQ(f.path(), path_);
  f.Close();
  EXPECT_FALSE(f.IsOpen());

  if (::geteuid() != 0) {  // permissions do not stop root
    ::chmod(path_.c_str(), 0444);
    EXPECT_EQ(f.Open(path_, Access::ReadWriteDenyWrite), kAccessDenied);
    EXPECT_EQ(f.Open(path_, Access::ReadOnlyDenyNone), 0);
  }
}

TEST_F(BinFileTest, ReadWriteOpenLocksOutOtherWritersOnly) {
  BinFile first(4), second(4), reader(4);
  ASSERT_EQ(first.Open(path_, Access::ReadWriteDenyWrite), 0);
  EXPECT_EQ(second.Open(path_, Access::ReadWriteDenyWrite), kAccessDenied);
  EXPECT_EQ(second.error().code, kAccessDenied);
  EXPECT_EQ(first.error().code, kNoError);  // each file keeps its own
  EXPECT_EQ(reader.Open(path_, Access::ReadOnlyDenyNone), 0);
  ASSERT_EQ(reader.Read(1, 4), 0);
  EXPECT_EQ(Buf(reader), "0123");
  first.Close();
  EXPECT_EQ(second.Open(path_, Access::ReadWriteDenyWrite), 0);  // the lock went with the close
}

// Range locks are open-file-description locks: another open of the file (as
// another program's would) is refused them while they are held, a refusal
// releases every range taken before it, and the guard byte of a read-write
// open is no range any record lies in.
TEST_F(BinFileTest, RangeLocksAreAllOrNothingAndLastOneCallOnly) {
  BinFile scan(4), other(4), reader(4);
  ASSERT_EQ(scan.Open(path_, Access::ReadWriteDenyWrite), 0);
  ASSERT_EQ(other.Open(path_, Access::ReadWrite), 0);
  ASSERT_EQ(reader.Open(path_, Access::ReadOnlyDenyNone), 0);
  EXPECT_EQ(other.LockRanges({{0, 10}}), 0) << "the guard byte covers no record";
  other.UnlockRanges();

  ASSERT_EQ(other.LockRanges({{6, 2}}), 0);
  // Taken in file order: 0-2 first, then 6-8 is refused and 0-2 let go.
  EXPECT_EQ(scan.LockRanges({{6, 2}, {0, 2}}), kAccessDenied);
  EXPECT_NE(scan.error().detail.find("locked by another program"), std::string::npos) << scan.error().detail;
  other.UnlockRanges();
  ASSERT_EQ(other.LockRanges({{0, 2}}), 0) << "the first range was released with the refusal";
  other.UnlockRanges();

  ASSERT_EQ(scan.LockRanges({{2, 3}}), 0);
  EXPECT_EQ(other.LockRanges({{4, 1}}), kAccessDenied);
  // Closing another descriptor of the file (here a read-only one) keeps them.
  reader.Close();
  EXPECT_EQ(other.LockRanges({{4, 1}}), kAccessDenied);
  scan.UnlockRanges();
  EXPECT_EQ(other.LockRanges({{4, 1}}), 0);
  other.UnlockRanges();

  BinFile readOnly(4);
  ASSERT_EQ(readOnly.Open(path_, Access::ReadOnlyDenyNone), 0);
  EXPECT_EQ(readOnly.LockRanges({{0, 1}}), kAccessDenied);
  // A ReadWrite open takes no guard byte: several may be open at once.
  BinFile second(4);
  EXPECT_EQ(second.Open(path_, Access::ReadWrite), 0);
}

// A network file system refuses reads of bytes another program locked: said
// so, never taken for the end of the file or for damage.
TEST_F(BinFileTest, AReadRefusedByAnotherProgramsLockSaysSo) {
  BinFile f(4);
  ASSERT_EQ(f.Open(path_, Access::ReadOnlyDenyNone), 0);
  f.RefuseNextReads(2);
  EXPECT_EQ(f.Read(1, 4), kAccessDenied);
  EXPECT_EQ(f.error().detail, path_ + ": locked by another program");
  char bytes[4];
  EXPECT_EQ(f.ReadInto(1, bytes, 4), -1);
  EXPECT_EQ(f.error().code, kAccessDenied);
  EXPECT_EQ(f.error().detail, path_ + ": locked by another program");
  ASSERT_EQ(f.Read(1, 4), 0);  // the lock gone, the read goes through
  EXPECT_EQ(Buf(f), "0123");
}

TEST_F(BinFileTest, ReadAnewOpensTheFileForOneRead) {
  EXPECT_EQ(ReadAnew(path_, 3, 4), "2345");
  EXPECT_EQ(ReadAnew(path_, 9, 8), "89");  // fewer at the end
  EXPECT_EQ(ReadAnew(path_, 11, 2), "");
  EXPECT_EQ(ReadAnew((dir_ / "none.dat").string(), 1, 2), std::nullopt);
  EXPECT_EQ(ReadAnew(dir_.string(), 1, 2), std::nullopt);
  const BinFile::Mask flip = [](std::int64_t, unsigned char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[i] ^= 0x20;
  };
  EXPECT_EQ(ReadAnew(path_, 1, 2, flip), "\x10\x11");
}

TEST_F(BinFileTest, FullDiskIsReported) {
  BinFile f(4);
  ASSERT_EQ(f.Open(path_, Access::ReadWriteDenyWrite), 0);
  SetBuf(f, "abcd");
  f.FailNextWrites(1);
  EXPECT_EQ(f.Write(1, 4), kDriverError);
  EXPECT_NE(f.error().detail.find(std::strerror(ENOSPC)), std::string::npos) << f.error().detail;
  EXPECT_EQ(ReadAll(path_), "0123456789");
  EXPECT_EQ(f.Write(1, 4), 0);
  EXPECT_EQ(ReadAll(path_), "abcd456789");
}

// Another program replaced the open file (renamed a new one over it) or
// deleted it: a write would go where nobody sees it again, so it is refused.
TEST_F(BinFileTest, AFileReplacedOrDeletedSinceOpeningRefusesWrites) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"renamed over", [](const std::string& p) {
         WriteFile(p + ".new", "abcdefghij");
         fs::rename(p + ".new", p);
       }},
      {"deleted", [](const std::string& p) { fs::remove(p); }},
      {"deleted and made again", [](const std::string& p) {
         fs::remove(p);
         WriteFile(p, "0123456789");
       }},
  };
  for (const Case& c : cases) {
    WriteFile(path_, "0123456789");
    BinFile f(4);
    ASSERT_EQ(f.Open(path_, Access::ReadWriteDenyWrite), 0);
    c.change(path_);
    SetBuf(f, "WXYZ");
    EXPECT_EQ(f.Write(1, 4), kAccessDenied) << c.what;
    EXPECT_NE(f.error().detail.find("replaced or deleted since it was opened"), std::string::npos) << c.what;
    if (fs::exists(path_)) {
      EXPECT_NE(ReadAll(path_).substr(0, 4), "WXYZ") << c.what;
    }
    EXPECT_EQ(f.Close(), 0);
  }
}

TEST_F(BinFileTest, AFailedFlushIsAFailedWrite) {
  BinFile f(4);
  ASSERT_EQ(f.Open(path_, Access::ReadWriteDenyWrite), 0);
  SetBuf(f, "abcd");
  f.FailNextFlushes(1);
  EXPECT_EQ(f.Write(1, 4), kDriverError);
  EXPECT_NE(f.error().detail.find("flushing failed"), std::string::npos) << f.error().detail;
  EXPECT_EQ(f.Write(1, 4), 0);
  EXPECT_EQ(ReadAll(path_), "abcd456789");
}

TEST_F(BinFileTest, ShortWriteIsReported) {
  // A file size limit makes the system write only part of the bytes.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  lim.rlim_cur = 12;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);

  BinFile f(4);
  int rc = -1;
  if (f.Open(path_, Access::ReadWriteDenyWrite) == 0) {
    SetBuf(f, "abcd");
    rc = f.Write(10, 4);  // bytes 10 to 13; the limit allows up to 12
  }
  const std::string detail = f.error().detail;
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(rc, kDriverError);
  EXPECT_NE(detail.find("of 4 bytes"), std::string::npos) << detail;
}

TEST_F(BinFileTest, FindsFilesIgnoringCase) {
  WriteFile((dir_ / "customer.dat").string(), "x");
  WriteFile((dir_ / "CUSTOMER.K01").string(), "x");
  const std::string d = dir_.string() + "/";
  EXPECT_EQ(FindFileIgnoringCase(d + "customer.dat"), d + "customer.dat");
  EXPECT_EQ(FindFileIgnoringCase(d + "CUSTOMER.DAT"), d + "customer.dat");
  EXPECT_EQ(FindFileIgnoringCase(d + "customer.k01"), d + "CUSTOMER.K01");
  EXPECT_EQ(FindFileIgnoringCase(d + "customer.k02"), "");
  EXPECT_EQ(FindFileIgnoringCase(d + "nodir/customer.dat"), "");
  EXPECT_EQ(FindFileIgnoringCase(""), "");
}

}  // namespace
}  // namespace vsk
