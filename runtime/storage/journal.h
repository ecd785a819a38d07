#pragma once
// The journal of saved changes: every change the program wrote to a data or
// memo file, with the bytes before and after it, kept in the dictionary's
// storage file (tables CHANGELOG and CHANGEBYTES) so that it survives
// restarts and is shared by every running copy (WAL journal, busy timeout,
// one transaction per change). Toolkit-free; the scanner records its saves
// here and undoes and redoes them from here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsk {

// The identity of a data file: its full name and, while it exists, its
// device and inode (so that a file reached by another path is the same file).
struct FileIdentity {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
FileIdentity IdentityOf(const std::string& path);

// One place a change wrote: which file of the data file (0 the data file, 1
// its memo file), the 1-based position, and the bytes before and after.
struct ChangedBytes {
  int file = 0;
  std::int64_t position = 0;
  std::string before;
  std::string after;
};

struct JournalEntry {
  std::int64_t id = 0;  // in the order the changes were saved
  FileIdentity file;
  std::int64_t record = 0;
  bool memo = false;     // a memo's change (else the record's)
  std::string at;        // local time of the save, "2027-01-03 10:15:02"
  bool undone = false;
  std::vector<ChangedBytes> bytes;
};

class Journal {
 public:
  // Opens (and makes, when missing) the journal in the storage file at path.
  // ok() tells whether it could; why() says why not.
  explicit Journal(const std::string& storagePath);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  bool ok() const { return db_ != nullptr; }
  const std::string& why() const { return why_; }

  // Keeps a change; its id, or 0 when it could not be kept (why()).
  std::int64_t Record(const FileIdentity& file, std::int64_t record, bool memo, const std::vector<ChangedBytes>& bytes);
  // The changes of a file, newest first (at most `most`).
  std::vector<JournalEntry> Changes(const FileIdentity& file, std::size_t most = 1000);
  // The newest change of the file not undone, and the one undone last.
  std::optional<JournalEntry> LastDone(const FileIdentity& file);
  std::optional<JournalEntry> LastUndone(const FileIdentity& file);
  // Marks a change undone (or done again); false when it could not.
  bool SetUndone(std::int64_t id, bool undone);

 private:
  struct Db;
  std::vector<JournalEntry> Query(const FileIdentity& file, const char* where, const char* order, std::size_t most);
  std::unique_ptr<Db> db_;
  std::string why_;
};

}  // namespace vsk
