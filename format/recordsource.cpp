#include "format/recordsource.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "format/bytes.h"
#include "format/record.h"

namespace vsk {

DamageLog::DamageLog(const DamageLog& other) { *this = other; }

DamageLog& DamageLog::operator=(const DamageLog& other) {
  if (this == &other) return *this;
  const Noted n = other.Take();
  std::lock_guard<std::mutex> lock(m_);
  count_ = n.count;
  record_ = n.record;
  why_ = n.why;
  return *this;
}

DamageLog::Noted DamageLog::Take() const {
  std::lock_guard<std::mutex> lock(m_);
  return {count_, record_, why_};
}

void DamageLog::Note(std::int64_t record, std::string why) {
  std::lock_guard<std::mutex> lock(m_);
  if (count_++ == 0 || record < record_) {
    record_ = record;
    why_ = std::move(why);
  }
}

void DamageLog::Add(const DamageLog& other) {
  if (&other == this) return;
  Noted n = other.Take();
  if (n.count == 0) return;
  std::lock_guard<std::mutex> lock(m_);
  if (count_ == 0 || n.record < record_) {
    record_ = n.record;
    why_ = std::move(n.why);
  }
  count_ += n.count;
}

std::int64_t DamageLog::count() const {
  std::lock_guard<std::mutex> lock(m_);
  return count_;
}

std::string DamageLog::Text() const {
  std::lock_guard<std::mutex> lock(m_);
  if (count_ == 0) return {};
  return count_ > 1 ? why_ + " (and " + std::to_string(count_ - 1) + " more)" : why_;
}

std::int32_t RecordMemoPointer(const unsigned char* record) { return GetI32(record + 1); }

std::int64_t RecordsHeld(const Head& head) {
  if (head.cfh.RECLEN < 1) return 0;
  return std::max<std::int64_t>(0, head.FILSIZE - head.cfh.DATASTART) / head.cfh.RECLEN;
}

std::size_t ReadRecords(BinFile& file, const CFH& cfh, std::int64_t first, std::size_t bytes, unsigned char* into) {
  const std::int64_t pos = RecordPosition(cfh, first);
  if (pos < 1) return 0;
  if (into == nullptr) return file.Read(pos, bytes) == 0 ? file.BytesRead() : 0;
  const std::int64_t got = file.ReadInto(pos, reinterpret_cast<char*>(into), bytes);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void PutRecord(const CFH& cfh, std::int64_t n, const unsigned char* raw, std::size_t take, CLV& clv, bool again) {
  const bool clarion = KindOf(cfh) == RecordKind::Clarion;
  const std::size_t head = clarion ? kRecordHeadSize : 1;
  clv.RECNUMB = static_cast<std::int32_t>(n);
  clv.RECSTAT = take > 0 ? raw[0] : 0;
  clv.DELCHAIN = clarion && take >= kRecordHeadSize ? GetI32(raw + 1) : 0;
  const std::size_t size = std::max(CLV::kDataSize, take > head ? take - head : 0);
  if (!again || clv.RECDATA.size() != size) clv.RECDATA.assign(size, ' ');
  if (take > head) std::memcpy(clv.RECDATA.data(), raw + head, take - head);
}

int LoadRecord(BinFile& data, const CFH& cfh, std::int64_t n, CLV& clv, std::int64_t& position) {
  if (n < 1 || n > cfh.NUMRECS) return kRecordOutOfRange;
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(RecordBytes(cfh)), data.bufferSize());
  clv.RECNUMB = static_cast<std::int32_t>(n);
  if (take == 0 || ReadRecords(data, cfh, n, take) < take) {
    // The file does not hold this record whole: show nothing rather than the
    // bytes of the record read before it.
    std::memset(data.buffer(), 0, data.bufferSize());
    clv.RECSTAT = 0;
    clv.DELCHAIN = 0;
    clv.RECDATA.assign(CLV::kDataSize, ' ');
    position = 0;
    return kRecordUnreadable;
  }
  PutRecord(cfh, n, data.buffer(), take, clv);
  position = RecordPosition(cfh, n);
  return kRecordLoaded;
}

// The buffer grows to the longest read made, at most a block of whole
// records and one more of the longest (RECLEN is at most 32767), so a block
// is never cut short by a long record and a reader of short lists (a find's
// ranges) never lays out a block it does not use. The descriptor of its own
// reads into it, never into its own buffer.
RecordSource::RecordSource(const Head& head, std::size_t blockBytes)
    : head_(head),
      recLen_(static_cast<std::size_t>(std::max<std::int32_t>(1, head.cfh.RECLEN))),
      block_(std::max(blockBytes, recLen_)),
      own_(16) {}

int RecordSource::Open(const std::string& path, const BinFile::Mask& mask) {
  file_ = &own_;
  const int rc = own_.Open(path, Access::ReadOnlyDenyNone);
  if (rc == 0) own_.SetMask(mask);
  return rc;
}

std::size_t RecordSource::ReadRun(std::int64_t first, std::size_t count) {
  const std::size_t bytes = std::min(count * recLen_, block_ + 32 * 1024);
  if (buffer_.size() < bytes) buffer_.resize(bytes);
  const std::size_t got = ReadRecords(*file_, head_.cfh, first, bytes, buffer_.data());
  bytesRead_ += static_cast<std::int64_t>(got);
  return std::min(count, got / recLen_);
}

const unsigned char* RecordSource::Run(std::int64_t first, std::size_t count, std::size_t& got) {
  got = ReadRun(first, std::min(count, perRead()));
  return buffer_.data();
}

const unsigned char* RecordSource::One(std::int64_t n) {
  if (n < 1 || n > head_.cfh.NUMRECS) return nullptr;
  return ReadRun(n, 1) == 1 ? buffer_.data() : nullptr;
}

void RecordSource::Fetch(const std::int64_t* list, std::size_t n, RecordBatch& batch,
                         const std::vector<RecordSource*>& helpers) {
  FetchList(list, n, batch, helpers);
}
void RecordSource::Fetch(const std::int32_t* list, std::size_t n, RecordBatch& batch,
                         const std::vector<RecordSource*>& helpers) {
  FetchList(list, n, batch, helpers);
}

template <class N>
void RecordSource::FetchList(const N* list, std::size_t n, RecordBatch& batch,
                             const std::vector<RecordSource*>& helpers) {
  batch.recLen = recLen_;
  batch.bytes.resize(n * recLen_);
  batch.held.assign(n, 0);
  // Record numbers (31 bits) above their place in the list (32 bits), in
  // file order; a repeated record once per place, the places in list order.
  // A long list is sorted by the record number alone, three stable passes of
  // 11 bits; a short one (a find's range of rows), whose passes would cost
  // more than its records, as plain numbers, which gives the same order.
  std::vector<std::uint64_t>& sorted = batch.sorted;
  sorted.clear();
  const std::int64_t numrecs = head_.cfh.NUMRECS;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t r = list[i];
    if (r >= 1 && r <= numrecs && i <= 0xFFFFFFFFu) sorted.push_back((static_cast<std::uint64_t>(r) << 32) | i);
  }
  const std::size_t m = sorted.size();
  const bool shortList = m <= kShortList;
  scratch_.resize(m);
  if (shortList) {
    std::sort(sorted.begin(), sorted.end());
  } else {
    for (int pass = 0; pass < 3; ++pass) {
      const int shift = 32 + 11 * pass;
      std::size_t count[2049] = {};
      for (std::uint64_t v : sorted) ++count[((v >> shift) & 2047) + 1];
      for (std::size_t d = 1; d < 2049; ++d) count[d] += count[d - 1];
      for (std::uint64_t v : sorted) scratch_[count[(v >> shift) & 2047]++] = v;
      sorted.swap(scratch_);
    }
  }
  auto recordOf = [&](std::size_t k) { return static_cast<std::int64_t>(sorted[k] >> 32); };
  // The gaps between neighbours, in records, by size; the smallest are read
  // through until they would cost more than twice the records' own bytes
  // (every gap of a size or none). A gap longer than a read is never read
  // through. A long list counts them by size, a short one sorts them.
  std::size_t block = block_;
  for (const RecordSource* h : helpers) block = std::min(block, h->block_);
  const std::int64_t perRead = static_cast<std::int64_t>(std::max<std::size_t>(1, block / recLen_));
  const std::uint64_t budget = 2 * static_cast<std::uint64_t>(m);
  std::uint64_t spent = 0;
  std::int64_t through = 0;  // gaps of up to this many records are read through
  if (shortList) {
    scratch_.clear();
    for (std::size_t k = 1; k < m; ++k) {
      const std::int64_t gap = recordOf(k) - recordOf(k - 1) - 1;
      if (gap > 0 && gap <= perRead) scratch_.push_back(static_cast<std::uint64_t>(gap));
    }
    std::sort(scratch_.begin(), scratch_.end());
    through = perRead;  // as when every size fits
    for (std::size_t k = 0; k < scratch_.size();) {
      const std::uint64_t g = scratch_[k];
      std::uint64_t group = 0;
      for (; k < scratch_.size() && scratch_[k] == g; ++k) group += g;
      if (spent + group > budget) {
        through = static_cast<std::int64_t>(g) - 1;
        break;
      }
      spent += group;
    }
  } else {
    gaps_.assign(static_cast<std::size_t>(perRead) + 1, 0);
    for (std::size_t k = 1; k < m; ++k) {
      const std::int64_t gap = recordOf(k) - recordOf(k - 1) - 1;
      if (gap > 0 && gap <= perRead) ++gaps_[static_cast<std::size_t>(gap)];
    }
    for (std::int64_t g = 1; g <= perRead; ++g) {
      const std::uint64_t group = gaps_[static_cast<std::size_t>(g)] * static_cast<std::uint64_t>(g);
      if (spent + group > budget) break;
      spent += group;
      through = g;
    }
  }
  // The stretches: runs of records no further apart than that, no longer than a read.
  stretches_.clear();
  for (std::size_t a = 0; a < m;) {
    const std::int64_t from = recordOf(a);
    std::size_t b = a + 1;
    while (b < m && recordOf(b) - recordOf(b - 1) - 1 <= through && recordOf(b) - from < perRead) ++b;
    stretches_.push_back({a, b});
    a = b;
  }
  // On several threads: each source takes an equal share of the records.
  const std::size_t threads = std::min(helpers.size() + 1, std::max<std::size_t>(1, stretches_.size() / 16));
  if (threads <= 1) {
    ReadStretches(stretches_.data(), stretches_.size(), batch);
    return;
  }
  std::vector<std::thread> started;
  std::size_t s = 0;
  for (std::size_t t = 0; t < threads && s < stretches_.size(); ++t) {
    const std::size_t end = t + 1 == threads ? stretches_.size()
                                             : std::max(s + 1, stretches_.size() * (t + 1) / threads);
    RecordSource* by = t == 0 ? this : helpers[t - 1];
    const Stretch* first = stretches_.data() + s;
    const std::size_t count = end - s;
    if (t + 1 == threads) {
      by->ReadStretches(first, count, batch);  // the last share on this thread
    } else {
      try {
        started.emplace_back([by, first, count, &batch] { by->ReadStretches(first, count, batch); });
      } catch (const std::system_error&) {
        by->ReadStretches(first, count, batch);  // no thread to be had: read here
      }
    }
    s = end;
  }
  for (std::thread& t : started) t.join();
}

void RecordSource::ReadStretches(const Stretch* s, std::size_t count, RecordBatch& batch) {
  const std::vector<std::uint64_t>& sorted = batch.sorted;
  for (std::size_t j = 0; j < count; ++j) {
    const std::int64_t from = static_cast<std::int64_t>(sorted[s[j].a] >> 32);
    const std::int64_t to = static_cast<std::int64_t>(sorted[s[j].b - 1] >> 32);
    const std::size_t got = ReadRun(from, static_cast<std::size_t>(to - from + 1));
    for (std::size_t k = s[j].a; k < s[j].b; ++k) {
      const std::int64_t at = static_cast<std::int64_t>(sorted[k] >> 32) - from;
      if (at >= static_cast<std::int64_t>(got)) continue;
      const std::size_t i = static_cast<std::size_t>(sorted[k] & 0xFFFFFFFFu);
      std::memcpy(batch.bytes.data() + i * recLen_, buffer_.data() + static_cast<std::size_t>(at) * recLen_, recLen_);
      batch.held[i] = 1;
    }
  }
}

int MemoSource::Open(const std::string& path, const BinFile::Mask& mask) {
  const int rc = file_.Open(path, Access::ReadOnlyDenyNone);
  if (rc == 0) file_.SetMask(mask);
  chain_.Forget();
  return rc;
}

std::string_view MemoSource::Read(std::int64_t n, std::int32_t p, DamageLog& log) {
  std::string damage;
  const std::string_view text = Read(n, p, damage);
  if (!damage.empty()) log.Note(n, std::move(damage));
  return text;
}

std::string_view MemoSource::Read(std::int64_t n, std::int32_t p, std::string& damage) {
  const std::string_view text = ReadOrFail(n, p, damage);
  if (!damage.empty()) damage += tooLong_ ? "; it was written empty" : "; the memo was written empty";
  return text;
}

std::string_view MemoSource::ReadOrFail(std::int64_t n, std::int32_t p, std::string& why) {
  why.clear();
  tooLong_ = false;
  if (p == 0) return {};
  std::int64_t bad = 0, cut = 0;
  const int rc = chain_.Read(p, text_, bad, kBlocksMax, &cut);
  const std::string record = std::to_string(n);
  if (rc == 0 && cut != 0) {
    why = "damaged memo file: block " + std::to_string(cut) + " of the memo of record " + record +
          " is cut short by the end of the file";
    return {};
  }
  if (rc != 0 && text_.size() >= static_cast<std::size_t>(kBlocksMax) * kMemoTextSize) {
    why = "the memo of record " + record + " is longer than 1 MB";
    tooLong_ = true;
    return {};
  }
  if (rc != 0) {
    why = "damaged memo file: block " + std::to_string(bad) + " of the memo of record " + record +
          " could not be read";
    return {};
  }
  std::size_t end = text_.size();
  while (end > 0 && (text_[end - 1] == ' ' || text_[end - 1] == '\0')) --end;
  return std::string_view(text_).substr(0, end);
}

std::string BadDigitText(std::int64_t record, const std::string& fieldName) {
  return "damaged value: record " + std::to_string(record) + " field " + fieldName +
         " holds a digit above 9; it was written empty";
}

}  // namespace vsk
