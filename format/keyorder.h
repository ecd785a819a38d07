#pragma once
// A key's order as every reader walks it: its entries in batches, the
// records each names, and what the walk shows of the key file's damage (a
// record named twice, an entry that names a deleted record, active records
// the key never names, a walk that ends early), named the same way for all.
#include <cstdint>
#include <string>
#include <vector>

#include "format/header.h"
#include "format/keyfile.h"
#include "format/recordsource.h"
#include "runtime/binfile.h"

namespace vsk {

class KeyOrderWalk {
 public:
  explicit KeyOrderWalk(const Head& head) : head_(head), key_(kKeyPageSize) {}
  KeyOrderWalk(const KeyOrderWalk&) = delete;
  KeyOrderWalk& operator=(const KeyOrderWalk&) = delete;

  enum class Start { Ready, NoSuchKey, Missing, CannotOpen, Damaged };
  // Opens key k's file (from 1) beside the data file and its first page.
  // why names what failed: "the file has no key 3 (it has 2)", "missing key
  // file F.K03", "cannot open key file F.K01: reason", "damaged key file
  // F.K01: why" (a header page that cannot be read: the caller reads in
  // record order and names this after the rows).
  Start Open(const std::string& dataPath, int k, std::string& why);
  // The opening alone, into a key file and position of the caller's, for a
  // reader that seeks and steps through the key itself (an SQL cursor over a
  // key's range): the same failures named the same way, keyName set once the
  // file is found.
  static Start OpenKey(const Head& head, const std::string& dataPath, int k, BinFile& key, ScanPosition& pos,
                       std::string& keyName, std::string& why);
  // "damaged key file F.K01: its walk ended after N of the M entries its
  // header counts": a walk from the top that met fewer entries than that.
  static std::string EndedEarlyText(const std::string& keyName, std::int64_t walked, std::int64_t entries);
  const std::string& keyName() const { return keyName_; }  // the key file's name as shown

  // The records named by the next entries, at most max of them, in the key's
  // order, into records (cleared first); false when the walk gave none. A
  // record named again is left out and noted.
  bool Next(std::vector<std::int64_t>& records, std::size_t max, DamageLog& log);

  // Notes each record of the batch that is held and deleted: the key names it all the same.
  void NoteDeleted(const std::vector<std::int64_t>& records, const RecordBatch& batch, DamageLog& log) const;
  // The same for one record n whose bytes are rec, for a reader that stops
  // partway through a batch (a limit, a record past the end).
  void NoteDeleted(std::int64_t n, const unsigned char* rec, DamageLog& log) const;

  // After the last batch: the active records the walk never named noted (as
  // one damage, read through source), and the end of the walk: empty, or the
  // damage that ends it ("damaged key file F.K01: ...").
  std::string Finish(RecordSource& source, DamageLog& log);

 private:
  // Whether every component of the key is null in rec (blank text, zero
  // bytes): such a record may be left out of a key that excludes nulls, and
  // the file does not say which keys do.
  bool KeyIsNull(const unsigned char* rec) const;

  const Head& head_;
  BinFile key_;
  ScanPosition pos_;
  int k_ = 0;
  std::string keyName_;
  std::int64_t known_ = 0;   // records the walk can name that the file holds
  std::int64_t walked_ = 0;  // entries the walk gave
  std::vector<bool> seen_;
  bool started_ = false;
};

}  // namespace vsk
