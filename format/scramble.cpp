#include "format/scramble.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/filelayout.h"
#include "format/memo.h"

namespace vsk {

Protection ProtectionOf(std::uint16_t attributes) {
  const bool owned = attributes & kAttrOwned, encrypted = attributes & kAttrEncrypted;
  if (owned) return encrypted ? Protection::OwnedEncrypted : Protection::Owned;
  return encrypted ? Protection::Encrypted : Protection::None;
}

std::string ProtectionText(Protection p) {
  switch (p) {
    case Protection::Owned: return "owned";
    case Protection::Encrypted: return "encrypted";
    case Protection::OwnedEncrypted: return "owned, encrypted";
    default: return "none";
  }
}

void ScrambleUnitBytes(unsigned char* p, std::size_t n, std::size_t from, std::size_t unitLength, ScrambleKey key) {
  const unsigned char k[2] = {key.k0, key.k1};
  // Eight bytes at a time: the key's two bytes alternate, so every word meets
  // the same pattern, starting with the byte for from's parity.
  const unsigned char a = k[from & 1], b = k[(from + 1) & 1];
  const unsigned char pattern[8] = {a, b, a, b, a, b, a, b};
  std::uint64_t word;
  std::memcpy(&word, pattern, sizeof word);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, p + i, sizeof v);
    v ^= word;
    std::memcpy(p + i, &v, sizeof v);
  }
  for (; i < n; ++i) p[i] ^= k[(from + i) & 1];
  // The odd unit's last byte stays as it is: XOR it back.
  if (unitLength % 2 == 1 && unitLength > from && unitLength - from <= n) p[unitLength - 1 - from] ^= k[(unitLength - 1) & 1];
}

BinFile::Mask DataFileMask(ScrambleLayout layout, ScrambleKey key) {
  return [l = std::move(layout), key](std::int64_t offset, unsigned char* p, std::size_t n) {
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    auto apply = [&](std::int64_t start, std::int64_t length) {
      const std::int64_t a = std::max(offset, start), b = std::min(end, start + length);
      if (a < b)
        ScrambleUnitBytes(p + (a - offset), static_cast<std::size_t>(b - a), static_cast<std::size_t>(a - start),
                          static_cast<std::size_t>(length), key);
    };
    auto unit = std::lower_bound(l.units.begin(), l.units.end(), offset,
                                 [](const ScrambleLayout::Unit& u, std::int64_t o) { return u.start + u.length <= o; });
    for (; unit != l.units.end() && unit->start < end; ++unit) apply(unit->start, unit->length);
    if (!l.records || end <= l.dataStart) return;
    for (std::int64_t r = (std::max(offset, l.dataStart) - l.dataStart) / l.recordLength;; ++r) {
      constexpr std::int64_t kHead = static_cast<std::int64_t>(kRecordHeadSize);
      const std::int64_t start = l.dataStart + r * l.recordLength + kHead;
      if (start >= end) break;
      apply(start, l.recordLength - kHead);
    }
  };
}

BinFile::Mask MemoFileMask(ScrambleKey key) {
  return [key](std::int64_t offset, unsigned char* p, std::size_t n) {
    constexpr std::int64_t kHead = kMemoHeaderSize, kBlock = kMemoBlockSize, kLink = kMemoBlockSize - kMemoTextSize;
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    for (std::int64_t b = std::max<std::int64_t>(offset - kHead, 0) / kBlock;; ++b) {
      const std::int64_t start = kHead + b * kBlock + kLink, length = kBlock - kLink;
      if (start >= end) break;
      const std::int64_t from = std::max(offset, start), to = std::min(end, start + length);
      if (from < to)
        ScrambleUnitBytes(p + (from - offset), static_cast<std::size_t>(to - from),
                          static_cast<std::size_t>(from - start), static_cast<std::size_t>(length), key);
    }
  };
}

BinFile::Mask KeyFileMask(ScrambleKey key) {
  // Pages are 512-byte units at offsets that are multiples of 512, so a byte's
  // place in its page has the parity of its offset.
  // (A unit length of 0: no odd last byte to put back.)
  return [key](std::int64_t offset, unsigned char* p, std::size_t n) {
    ScrambleUnitBytes(p, n, static_cast<std::size_t>(offset & 1), 0, key);
  };
}

BinFile::Mask MemoMaskOf(const Scrambling& s) {
  if (!s.keyFound || !ScramblesRecords(s.protection)) return {};
  return MemoFileMask(s.key);
}

BinFile::Mask KeyPagesMaskOf(const Scrambling& s) {
  if (!s.keyFound || s.protection == Protection::None) return {};
  return KeyFileMask(s.key);
}

}  // namespace vsk
