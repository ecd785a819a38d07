#pragma once
// Binary files at 1-based byte positions with a fixed-size record buffer: the
// binary file driver that the data, memo and key files are read and written through.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"

namespace vsk {

// No access mode locks records, the header or a whole file: the files belong
// to an application that must keep getting its own locks while we have them
// open. Writes lock exactly the bytes they write, for one write (WriteChecked
// in format/checkedwrite.h).
enum class Access {
  // Read and write, and a second open of this kind by this program (in any
  // process) is refused: an open-file-description write lock on the one byte
  // at kGuardOffset, far past any record, which no application reads or
  // writes. Held until Close.
  ReadWriteDenyWrite,
  ReadWrite,         // read and write, no lock (the memo file beside a guarded data file)
  ReadOnlyDenyNone,  // read only, no lock
};

// How the last error's detail ends when another program's lock refused a
// read or a write lock ("/data/F.DAT: locked by another program").
inline constexpr const char* kLockedByOther = "locked by another program";

// The 0-based offset of the guard byte of a ReadWriteDenyWrite open: 2^62.
inline constexpr std::int64_t kGuardOffset = std::int64_t{1} << 62;

// A byte range of a file: 0-based offset and length.
struct ByteRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

class BinFile {
 public:
  explicit BinFile(std::size_t bufferSize = 4096);
  ~BinFile();
  BinFile(const BinFile&) = delete;
  BinFile& operator=(const BinFile&) = delete;

  // Each operation returns its error code (0 = none) and keeps its failure on
  // this object (error(): the code and the system's reason); nothing else
  // hears of it, so files on other threads never meet each other's errors.
  // 2 missing (or not a regular file), 5 denied or locked ("in use by
  // another program" when another read-write open holds the guard byte), 52
  // when this object already has a file open (that file stays open).
  int Open(const std::string& path, Access access);
  // 0, or 90 when the system reports a failure of closing (the file is closed
  // either way).
  int Close();
  bool IsOpen() const;
  Access access() const;
  const std::string& path() const;

  std::int64_t Size() const;  // bytes in the file now, -1 when not open
  // The size as this object last saw it: taken when the file is opened and
  // by Size(), kept up to date by its writes and by reads that meet an end
  // before it. Reads go by it, so reading costs no call for the size; a file
  // grown by another program is read further after Size() has seen it.
  std::int64_t KnownSize() const { return fd_ < 0 ? -1 : size_; }

  // Reads min(n, buffer size) bytes at 1-based position pos into the buffer.
  // Of the bytes asked for, those the file does not hold are cleared (zero
  // bytes); the buffer past them is left as it is. A read that meets the end
  // returns the bytes that exist and is no error (BytesRead() tells how many).
  // A position past the last byte known (KnownSize) fails with 33 and leaves
  // the buffer as it was. Position 0 (or below) reads nothing, clears the bytes asked for and is
  // no error.
  int Read(std::int64_t pos, std::size_t n);
  std::size_t BytesRead() const;
  // A bulk read past the buffer: up to n bytes at 1-based position pos into
  // dst (through the mask, as Read), fewer at the end of the file. The bytes read, or -1 when the read
  // failed (error() then says why).
  std::int64_t ReadInto(std::int64_t pos, char* dst, std::size_t n);

  // Writes min(n, buffer size) bytes of the buffer at 1-based position pos, and
  // never more. A file opened read only refuses with 5; a position below 1 writes
  // nothing and fails with 90; a short or failed write is reported (5 or 90 with
  // the system's reason in error().detail). Operations on a closed file give 37.
  // A file that is no longer the one at its path (renamed over or deleted since
  // it was opened) refuses with 5. Each write is flushed to the disk
  // (fdatasync); a failed flush is a failed write.
  int Write(std::int64_t pos, std::size_t n);

  // Open-file-description write locks (F_OFD_SETLK, so that closing another
  // descriptor of the file never drops them) on each range, taken in file
  // order without waiting. 0 when every one was granted; when one is refused
  // every lock taken here is released and the result is 5 ("locked by another
  // program"). Ranges of a file opened read only are refused with 5.
  int LockRanges(std::vector<ByteRange> ranges);
  void UnlockRanges();  // releases what LockRanges took (Close does too)

  // The failure of the last operation that failed since the last one that
  // succeeded (code kNoError after a success). The format's readers that
  // find a fault in what they read through this file keep it here too.
  const RunError& error() const { return error_; }
  int SetError(int code, std::string detail = {});  // returns code

  unsigned char* buffer();
  const unsigned char* buffer() const;
  std::size_t bufferSize() const;

  // Test hooks: the next `count` writes fail as a full disk would (ENOSPC),
  // or their flushes fail as a failing disk would (EIO).
  void FailNextWrites(int count);
  // Test hook: the next `count` reads are refused as a network file system
  // refuses a read of bytes another program has locked (EAGAIN).
  void RefuseNextReads(int count);
  void FailNextFlushes(int count);
  // Test hook: the next `count` closes report a failure as a network file
  // system reports one (EIO); the file is closed all the same.
  void FailNextCloses(int count);

  // A read refused because another program holds a lock on the bytes (as
  // mandatory locks on SMB mounts refuse reads) fails with 5 and "locked by
  // another program", not as damage.
  //
  // A file whose stored bytes differ from the bytes its format reads (owned
  // and encrypted data files) carries a mask: mask(offset, bytes, n) turns the
  // n bytes that lie at 0-based file offset from their stored form into their
  // plain form, and back (it is its own inverse). Reads unmask what they read,
  // so the buffer holds plain bytes. A masked write masks a copy, writes it,
  // reads it back and compares: when the bytes do not read back as written the
  // file's original bytes are put back and the write fails (90). An empty mask
  // (and Close) makes the file plain again.
  using Mask = std::function<void(std::int64_t offset, unsigned char* bytes, std::size_t n)>;
  void SetMask(Mask mask);
  bool HasMask() const { return static_cast<bool>(mask_); }
  const Mask& mask() const { return mask_; }  // for another BinFile over the same file
  // Test hook: the next `count` masked writes store one byte changed, as a
  // failing disk might, so that the read-back check sees it.
  void SpoilNextMaskedWrites(int count);

 private:
  int fd_ = -1;
  Access access_ = Access::ReadOnlyDenyNone;
  std::string path_;
  std::vector<unsigned char> buf_;
  std::size_t bytesRead_ = 0;
  mutable std::int64_t size_ = -1;
  int failWrites_ = 0;
  int refuseReads_ = 0;
  int failFlushes_ = 0;
  int failCloses_ = 0;
  std::uint64_t device_ = 0;  // of the file opened, to see that it is still at its path
  std::uint64_t inode_ = 0;
  int spoilWrites_ = 0;
  Mask mask_;
  std::vector<ByteRange> locked_;  // by LockRanges
  RunError error_;

  int Ok();

  int PutBytes(const unsigned char* bytes, std::size_t n, std::int64_t offset);
  int WriteMasked(std::int64_t offset, std::size_t n);
  int Flush();
};

// Up to n bytes at 1-based position pos of the file at path, read through a
// descriptor opened for this read alone (a network file system shows another
// machine's change to a new open), through mask when given; fewer at the end
// of the file. Empty when the file cannot be opened or read. Takes no lock and
// leaves the last error alone, so a window may look while a save runs.
std::optional<std::string> ReadAnew(const std::string& path, std::int64_t pos, std::size_t n,
                                    const BinFile::Mask& mask = {});

// The path of an existing file in dir whose name equals name without regard to
// case (name itself when it exists as given); empty when there is none.
std::string FindFileIgnoringCase(const std::string& path);

}  // namespace vsk
