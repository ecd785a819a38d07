#include "format/keyorder.h"

#include <algorithm>

#include "format/bytes.h"
#include "format/fieldtype.h"
#include "format/filelayout.h"
#include "format/paths.h"
#include "format/record.h"
#include "format/scramble.h"
#include "runtime/codepage.h"
#include "runtime/errors.h"

namespace vsk {

KeyOrderWalk::Start KeyOrderWalk::OpenKey(const Head& head, const std::string& dataPath, int k, BinFile& key,
                                           ScanPosition& pos, std::string& keyName, std::string& why) {
  if (k < 1 || k > static_cast<int>(head.keys.size())) {
    why = "the file has no key " + std::to_string(k) + " (it has " + std::to_string(head.keys.size()) + ")";
    return Start::NoSuchKey;
  }
  const std::string derived = KeyFilePath(dataPath, k);
  const std::string found = LocateFile(derived);
  if (found.empty()) {
    why = "missing key file " + FileNameText(ShortName(derived));
    return Start::Missing;
  }
  keyName = FileNameText(ShortName(found));
  if (key.Open(found, Access::ReadOnlyDenyNone) != 0) {
    why = "cannot open key file " + keyName + ": " + key.error().ReasonWithout(found);
    return Start::CannotOpen;
  }
  if (StartKeyOrder(pos, key, head.keys[static_cast<std::size_t>(k) - 1].KeyLength, head.cfh.NUMRECS,
                    KeyPagesMaskOf(head.scrambling)) != 0) {
    const std::string detail = key.error().code == kRecordNotAvailable && !key.error().detail.empty()
                                   ? key.error().detail
                                   : std::string("its header page cannot be read");
    why = "damaged key file " + keyName + ": " + detail;
    return Start::Damaged;
  }
  return Start::Ready;
}

std::string KeyOrderWalk::EndedEarlyText(const std::string& keyName, std::int64_t walked, std::int64_t entries) {
  return "damaged key file " + keyName + ": its walk ended after " + std::to_string(walked) + " of the " +
         std::to_string(entries) + " entries its header counts";
}

KeyOrderWalk::Start KeyOrderWalk::Open(const std::string& dataPath, int k, std::string& why) {
  k_ = k;
  if (const Start s = OpenKey(head_, dataPath, k, key_, pos_, keyName_, why); s != Start::Ready) return s;
  // The records the walk names, to name one named twice and, at the end,
  // the active records it never named: a bit each.
  known_ = std::min<std::int64_t>(head_.cfh.NUMRECS, RecordsHeld(head_));
  seen_.assign(static_cast<std::size_t>(std::max<std::int64_t>(known_, 0)) + 1, false);
  walked_ = 0;
  started_ = false;
  return Start::Ready;
}

bool KeyOrderWalk::Next(std::vector<std::int64_t>& records, std::size_t max, DamageLog& log) {
  records.clear();
  if (!started_) {
    GoTop(pos_, key_);
    started_ = true;
  }
  while (records.size() < max) {
    NxtRec(pos_, key_);
    if (pos_.at != ScanAt::OnRecord) break;
    ++walked_;
    const std::int64_t rn = pos_.current;
    if (rn >= 1 && rn <= known_) {
      if (seen_[static_cast<std::size_t>(rn)]) {
        log.Note(rn, "damaged key file " + keyName_ + ": page " + std::to_string(pos_.page.number) + " entry " +
                         std::to_string(pos_.entry) + " names record " + std::to_string(rn) +
                         " again; its row was written once");
        continue;
      }
      seen_[static_cast<std::size_t>(rn)] = true;
    }
    records.push_back(rn);
  }
  return !records.empty();
}

void KeyOrderWalk::NoteDeleted(const std::vector<std::int64_t>& records, const RecordBatch& batch,
                               DamageLog& log) const {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (batch.held[i]) NoteDeleted(records[i], batch.at(i), log);
}

void KeyOrderWalk::NoteDeleted(std::int64_t n, const unsigned char* rec, DamageLog& log) const {
  if ((rec[0] & kStatusDeleted) != 0)
    log.Note(n, "damaged key file " + keyName_ + ": an entry names record " + std::to_string(n) + ", which is deleted");
}

bool KeyOrderWalk::KeyIsNull(const unsigned char* rec) const {
  const KeyDescriptor& key = head_.keys[static_cast<std::size_t>(k_) - 1];
  const std::size_t room = static_cast<std::size_t>(head_.cfh.RECLEN) - kRecordHeadSize;
  for (const KeyComponent& comp : key.components) {
    if (comp.CompField < 1 || comp.CompField > head_.fields.size()) return false;
    const FieldDescriptor& d = head_.fields[comp.CompField - 1u];
    const std::size_t from = std::min<std::size_t>(d.FldOffset, room);
    const std::size_t to = std::min<std::size_t>(from + d.FldLength, room);
    const bool text = IsTextType(d.FldType);
    for (std::size_t i = from; i < to; ++i) {
      const unsigned char b = rec[kRecordHeadSize + i];
      if (b != 0 && !(text && b == ' ')) return false;
    }
  }
  return !key.components.empty();
}

std::string KeyOrderWalk::Finish(RecordSource& source, DamageLog& log) {
  if (pos_.fault != KeyFault::None) return "damaged key file " + keyName_ + ": " + KeyFaultText(pos_);
  // The records the walk never named, in runs read in file order.
  std::int64_t missing = 0, first = 0;
  bool readable = true;
  for (std::int64_t r = 1; r <= known_ && readable;) {
    if (seen_[static_cast<std::size_t>(r)]) {
      ++r;
      continue;
    }
    std::int64_t last = r;
    while (last < known_ && !seen_[static_cast<std::size_t>(last) + 1]) ++last;
    const std::int64_t end = source.Range(r, last, [&](std::int64_t n, const unsigned char* rec) {
      if ((rec[0] & kStatusDeleted) == 0 && !KeyIsNull(rec) && missing++ == 0) first = n;
      return true;
    });
    readable = end == 0;
    r = last + 1;
  }
  if (missing > 0)
    log.Note(first, "damaged key file " + keyName_ + ": record " + std::to_string(first) +
                        " is active but its order does not name it" +
                        (missing > 1 ? " (nor " + std::to_string(missing - 1) + " more active records)" : ""));
  if (walked_ < pos_.entries) return EndedEarlyText(keyName_, walked_, pos_.entries);
  return {};
}

}  // namespace vsk
