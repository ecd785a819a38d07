/*
 * Replaces bytes in a data or memo file only if they still match what the caller saw.
 * SaveRecordChecked and SaveMemoChecked turn a record or a memo chain into regions and hand them
 * to WriteChecked, which locks, reads again, compares, asks the veto and only then writes.
 * Refusals and failures come back as a CheckedWrite outcome, and RetryWhileLocked repeats an
 * attempt only when that outcome is Locked.
 */
#include "format/checkedwrite.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "format/bytes.h"
#include "format/memo.h"
#include "format/record.h"
#include "runtime/errors.h"

namespace vsk {

namespace {

CheckedWrite Outcome(WriteOutcome o, std::vector<std::string> found = {}, RunError error = {}) {
  CheckedWrite w;
  w.outcome = o;
  w.found = std::move(found);
  // The code is copied before error is moved from on the next line.
  w.rc = error.code;
  w.error = std::move(error);
  return w;
}

// An attempt ended by a failure of the file's own (its last error says why).
CheckedWrite FailedOn(const BinFile& file, std::vector<std::string> found = {}) {
  return Outcome(WriteOutcome::Failed, std::move(found), file.error());
}

// Releases the write locks however the attempt ends.
struct LockScope {
  BinFile& file;
  ~LockScope() { file.UnlockRanges(); }
};

}  // namespace

CheckedWrite WriteChecked(BinFile& file, const std::vector<CheckedRegion>& regions, const WriteVeto& veto) {
  std::vector<ByteRange> ranges;
  for (const CheckedRegion& r : regions) {
    // Each region goes out through the file's one buffer, so it must fit there, and both texts
    // must have the same length so that the bytes compared are exactly the bytes replaced.
    if (r.pos < 1 || r.expected.size() != r.wanted.size() || r.wanted.size() > file.bufferSize()) {
      file.SetError(kDriverError, file.path() + ": a write region that cannot be written");
      return FailedOn(file);
    }
    // Regions count positions from 1, lock ranges from 0.
    ranges.push_back({r.pos - 1, static_cast<std::int64_t>(r.wanted.size())});
  }
  if (file.LockRanges(ranges) != 0) {
    // Only a lock held by another program is worth retrying, and the ending of the error's detail
    // tells it apart from other locking failures.
    const bool byOther = file.error().detail.ends_with(kLockedByOther);
    return Outcome(byOther ? WriteOutcome::Locked : WriteOutcome::Failed, {}, file.error());
  }
  // Declared once the locks are held, so every return below releases them.
  LockScope scope{file};
  std::vector<std::string> found;
  bool same = true;
  // All regions are read and compared before the first write, so a mismatch in the last one still
  // leaves the earlier ones untouched. Reading goes on after a mismatch so that found covers each
  // region.
  for (const CheckedRegion& r : regions) {
    std::string now(r.expected.size(), '\0');
    const std::int64_t got = file.ReadInto(r.pos, now.data(), now.size());
    if (got < 0) return FailedOn(file, std::move(found));
    now.resize(static_cast<std::size_t>(got));  // a file cut short compares unequal
    same = same && now == r.expected;
    found.push_back(std::move(now));
  }
  if (!same) return Outcome(WriteOutcome::Changed, std::move(found));
  // The veto runs while the locks are held and after the comparison, so what it checks is current
  // at the moment of writing.
  if (veto) {
    const WriteOutcome o = veto(found);
    if (o == WriteOutcome::Failed) {
      RunError e;
      e.code = kDriverError;
      e.detail = file.path() + ": the checks before the write could not read what they check";
      return Outcome(o, std::move(found), std::move(e));
    }
    if (o != WriteOutcome::Written) return Outcome(o, std::move(found));
  }
  for (const CheckedRegion& r : regions) {
    if (r.wanted == r.expected) continue;  // nothing to change there
    std::memcpy(file.buffer(), r.wanted.data(), r.wanted.size());
    if (file.Write(r.pos, r.wanted.size()) != 0) return FailedOn(file, std::move(found));
  }
  CheckedWrite done = Outcome(WriteOutcome::Written, std::move(found));
  done.written = regions;
  return done;
}

CheckedWrite RetryWhileLocked(const std::function<CheckedWrite()>& attempt, const RetryPlan& plan) {
  CheckedWrite w = attempt();
  // The first attempt is made at once, and each delay allows one more: the six default delays give
  // at most seven attempts. If the last is still Locked, that outcome is returned.
  for (int delay : plan.delaysMs) {
    if (w.outcome != WriteOutcome::Locked) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    w = attempt();
  }
  return w;
}

WriteOutcome HeaderAllowsWrite(BinFile& data) {
  unsigned char word[4] = {};
  // The signature and the attribute word stay plain in owned files too.
  if (data.ReadInto(1, reinterpret_cast<char*>(word), 4) < 4) return WriteOutcome::Failed;
  const std::uint16_t attributes = static_cast<std::uint16_t>(word[2] | (word[3] << 8));
  // Locked is tested first, so a header with both bits set reports FileLocked.
  if (attributes & kAttrLocked) return WriteOutcome::FileLocked;
  if (attributes & kAttrReadOnly) return WriteOutcome::FileReadOnly;
  return WriteOutcome::Written;
}

CheckedWrite SaveRecordChecked(BinFile& data, const CFH& cfh, std::int64_t position, const std::string& expected,
                               const std::string& wanted) {
  const bool clarion = KindOf(cfh) == RecordKind::Clarion;
  return WriteChecked(data, {{position, expected, wanted}}, [&](const std::vector<std::string>& found) {
    // Only Clarion records carry their status in the first byte. By now found equals expected, so
    // a record that was already held when the caller read it is refused as well.
    if (clarion && !found.empty() && !found[0].empty() && (static_cast<unsigned char>(found[0][0]) & kStatusHeld))
      return WriteOutcome::Held;
    return HeaderAllowsWrite(data);
  });
}

CheckedWrite SaveMemoChecked(BinFile& memo, std::int64_t p, std::string_view oldText, std::string_view newText,
                             const WriteVeto& veto) {
  if (newText.size() > oldText.size()) {
    memo.SetError(kRecordNotAvailable, "the memo's blocks hold " + std::to_string(oldText.size()) + " characters");
    return FailedOn(memo);
  }
  // The chain as it links now: each block whole (link and the text bytes the
  // file holds), expected with the text shown, wanted with the new text.
  std::vector<CheckedRegion> regions;
  // The size read here bounds the walk: a chain that visits more blocks than the file has must
  // loop, and ends as Changed.
  const std::int64_t size = memo.Size();
  const std::int64_t limit = MemoBlockCount(size);
  std::size_t at = 0;
  for (std::int64_t read = 0; p != 0; ++read) {
    // Block numbers start at 1 and positions too: block 3 begins 513 bytes past the header size.
    const std::int64_t blockAt = static_cast<std::int64_t>(kMemoHeaderSize) + (p - 1) * 256 + 1;
    // A block must have room for its 4-byte link and at least one byte of text.
    if (read >= limit || p < 1 || blockAt + 4 > size) return Outcome(WriteOutcome::Changed);
    // The last block of the file may be cut short, so only the bytes that exist are compared and
    // written.
    const std::size_t held = static_cast<std::size_t>(std::min<std::int64_t>(kMemoBlockSize, size - blockAt + 1));
    std::string link(4, '\0');
    if (const std::int64_t got = memo.ReadInto(blockAt, link.data(), 4); got != 4) {
      if (got >= 0) memo.SetError(kRecordNotAvailable, memo.path() + ": the memo file ends inside a block's link");
      return FailedOn(memo);
    }
    const std::size_t text = held - 4;
    if (at + text > oldText.size()) return Outcome(WriteOutcome::Changed);
    CheckedRegion r;
    r.pos = blockAt;
    // The links are read here before any lock is taken. Putting each into expected makes
    // WriteChecked compare it again under the locks, so a chain relinked in between gives Changed.
    r.expected = link + std::string(oldText.substr(at, text));
    std::string part = at < newText.size() ? std::string(newText.substr(at, std::min(text, newText.size() - at))) : "";
    // Blanks overwrite what is left of the old text: "abc" in a block with 10 text bytes is
    // followed by seven blanks. Blocks past the end of newText become all blanks and stay linked.
    part.resize(text, ' ');
    r.wanted = link + part;
    regions.push_back(std::move(r));
    at += text;
    p = GetI32(reinterpret_cast<const unsigned char*>(link.data()));
  }
  // The chain ended before covering oldText, so it is no longer the one the caller read.
  if (at != oldText.size()) return Outcome(WriteOutcome::Changed);
  return WriteChecked(memo, regions, veto);
}

}  // namespace vsk
