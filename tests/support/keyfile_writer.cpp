/*
 * Builds key files as trees of 512-byte pages behind a header page. KeyEntriesFor encodes each
 * undeleted row, turns its key fields into bytes that sort in value order and sorts the result.
 * BuildKeyFile cuts the entries into leaves, stacks levels on them up to a single root, and only
 * then numbers the pages, because links need final numbers. It keeps the entries in the order
 * given, so the caller must sort them first.
 */
#include "tests/support/keyfile_writer.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace vsk::fixture {

namespace {

constexpr int kPage = 512;
// Bytes before the first entry: the count (1), then the next, previous and parent page numbers (4
// each).
constexpr int kHead = 13;

// Little-endian store into bytes that must already exist; the string is not grown.
void Put32(std::string& s, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

struct Node {
  std::vector<KeyFileEntry> entries;  // leaves: record numbers; above: child node index until numbered
  std::int32_t page = 0;
};

// The key bytes of one field, transformed so that bytes sort in value order.
std::string SortableField(std::uint8_t type, std::string bytes) {
  // Big-endian order puts the most significant byte first, and flipping the sign bit moves
  // negatives below positives: a LONG of 1 becomes 80 00 00 01, and -1 becomes 7F FF FF FF.
  auto bigEndianFlipped = [](std::string le) {
    std::reverse(le.begin(), le.end());
    if (!le.empty()) le[0] = static_cast<char>(le[0] ^ 0x80);
    return le;
  };
  switch (type) {
    case kLong:
    case kShort:
    case 13: return bigEndianFlipped(bytes);
    case kReal: {
      std::reverse(bytes.begin(), bytes.end());
      // A negative has all its bits inverted so that a larger magnitude sorts lower; otherwise
      // setting the sign bit is enough. -2.0 starts 3F FF, -1.0 starts 40 0F and 1.0 starts BF F0.
      if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80)) {
        for (char& c : bytes) c = static_cast<char>(~c);
      } else if (!bytes.empty()) {
        bytes[0] = static_cast<char>(bytes[0] ^ 0x80);
      }
      return bytes;
    }
    case kDecimal: {
      if (bytes.empty()) return bytes;
      // The first nibble is the sign. It becomes 8 for positives and 0 for negatives, whose digits
      // are also taken from 9 to reverse their order: 80 00 00 12 50 (-12.50) becomes 09 99 99 87
      // 49, below 80 00 00 03 00 (3.00).
      const bool negative = (static_cast<unsigned char>(bytes[0]) >> 4) != 0;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        unsigned hi = b >> 4, lo = b & 0x0F;
        if (negative) {
          hi = i == 0 ? 0 : 9 - std::min(hi, 9u);
          lo = 9 - std::min(lo, 9u);
        } else if (i == 0) {
          hi = 8;
        }
        bytes[i] = static_cast<char>((hi << 4) | lo);
      }
      return bytes;
    }
    default: return bytes;
  }
}

}  // namespace

// A negative count stores the number of entries; any other is stored as given, even if it
// disagrees with them. The parent number at offset 9 stays 0 for BuildKeyFile to fill in.
std::string KeyPageBytes(int keyLength, const std::vector<KeyFileEntry>& entries, std::int32_t next,
                         std::int32_t previous, int count) {
  std::string page(kPage, '\0');
  page[0] = static_cast<char>(count >= 0 ? count : static_cast<int>(entries.size()));
  Put32(page, 1, next);
  Put32(page, 5, previous);
  const std::size_t entrySize = static_cast<std::size_t>(keyLength) + 4;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = kHead + i * entrySize;
    if (at + entrySize > page.size()) break;
    Put32(page, at, entries[i].record);
    // A short key is padded with NUL bytes and a long one cut to keyLength.
    for (std::size_t b = 0; b < static_cast<std::size_t>(keyLength); ++b)
      page[at + 4 + b] = b < entries[i].key.size() ? entries[i].key[b] : '\0';
  }
  return page;
}

std::string BuildKeyFile(const KeyFileSpec& spec, KeyFileLayout* layout) {
  // A 20-byte key makes 24-byte entries, so 499 / 24 = 20 fit.
  const int fits = (kPage - kHead) / (spec.keyLength + 4);
  const std::size_t leafCap = static_cast<std::size_t>(std::clamp(spec.leafCapacity, 1, fits));
  // At least 2, since one child per node would never shrink a level and the loop up to the root
  // would not end.
  const std::size_t nodeCap = static_cast<std::size_t>(std::clamp(spec.nodeCapacity, 2, std::max(fits, 2)));
  if (nodeCap > static_cast<std::size_t>(fits)) throw std::invalid_argument("key too long for a two-entry node");

  // Levels from the leaves up; entries above the leaves hold child indices.
  std::vector<std::vector<Node>> up;
  up.emplace_back();
  for (std::size_t i = 0; i < spec.entries.size(); i += leafCap) {
    Node leaf;
    leaf.entries.assign(spec.entries.begin() + static_cast<std::ptrdiff_t>(i),
                        spec.entries.begin() + static_cast<std::ptrdiff_t>(std::min(i + leafCap, spec.entries.size())));
    up.back().push_back(std::move(leaf));
  }
  // Without entries there is still one empty leaf to serve as root.
  if (up.back().empty()) up.back().emplace_back();
  // Each parent entry carries its child's last key. Five leaves with cap 2 give levels of 3, 2 and
  // 1 nodes; cap 1 on a lone root just adds height.
  auto addLevel = [&](std::size_t cap) {
    const std::vector<Node>& below = up.back();
    std::vector<Node> level;
    for (std::size_t i = 0; i < below.size(); i += cap) {
      Node n;
      for (std::size_t c = i; c < std::min(i + cap, below.size()); ++c) {
        const std::string lastKey = below[c].entries.empty() ? std::string() : below[c].entries.back().key;
        n.entries.push_back(KeyFileEntry{lastKey, static_cast<std::int32_t>(c)});
      }
      level.push_back(std::move(n));
    }
    // Must follow the last use of below, which refers into up and may dangle once up grows.
    up.push_back(std::move(level));
  };
  while (up.back().size() > 1) addLevel(nodeCap);
  while (static_cast<int>(up.size()) < spec.levels) addLevel(1);

  // Number the pages: leaves first in key order, then each level above, the root last.
  std::int32_t total = 0;
  for (const auto& level : up) total += static_cast<std::int32_t>(level.size());
  std::int32_t next = 0;
  for (auto& level : up)
    for (Node& n : level) {
      ++next;
      // With four pages reversed, the first leaf gets page 4 and the root page 1.
      n.page = spec.reversePages ? total + 1 - next : next;
    }
  // The extra slot is page 0, the header, which lets 0 mean "no page" in links.
  std::vector<std::string> pages(static_cast<std::size_t>(total) + 1);
  std::vector<std::int32_t> parents(static_cast<std::size_t>(total) + 1, 0);
  for (std::size_t l = 1; l < up.size(); ++l)
    for (Node& n : up[l])
      for (KeyFileEntry& e : n.entries) {
        const Node& child = up[l - 1][static_cast<std::size_t>(e.record)];
        parents[static_cast<std::size_t>(child.page)] = n.page;
        // The child index is replaced by its page number here, after the lookup that needed it.
        e.record = child.page;
      }
  for (const auto& level : up)
    for (std::size_t i = 0; i < level.size(); ++i) {
      // Siblings are linked across the whole level, not just under one parent.
      const std::int32_t nxt = i + 1 < level.size() ? level[i + 1].page : 0;
      const std::int32_t prv = i > 0 ? level[i - 1].page : 0;
      std::string page = KeyPageBytes(spec.keyLength, level[i].entries, nxt, prv);
      Put32(page, 9, parents[static_cast<std::size_t>(level[i].page)]);
      pages[static_cast<std::size_t>(level[i].page)] = std::move(page);
    }

  const Node& root = up.back().front();
  std::string header(kPage, '\0');
  Put32(header, 0, root.page);
  Put32(header, 4, static_cast<std::int32_t>(spec.entries.size()));
  Put32(header, 8, total);
  Put32(header, 12, total);
  header[29] = static_cast<char>(leafCap);
  header[31] = static_cast<char>((spec.keyLength + 4) & 0xFF);
  header[32] = static_cast<char>((spec.keyLength + 4) >> 8);
  header[33] = static_cast<char>(up.size());
  pages[0] = std::move(header);

  if (layout) {
    layout->root = root.page;
    layout->levels = static_cast<int>(up.size());
    // Includes the header page, unlike the total stored in the header.
    layout->pageCount = total + 1;
    layout->pages.clear();
    // Levels are reported from the root down, the reverse of how they were built.
    for (auto it = up.rbegin(); it != up.rend(); ++it) {
      std::vector<std::int32_t> numbers;
      for (const Node& n : *it) numbers.push_back(n.page);
      layout->pages.push_back(std::move(numbers));
    }
  }
  std::string file;
  for (const std::string& p : pages) file += p;
  return file;
}

KeyFileLayout WriteKeyFile(const std::string& path, const KeyFileSpec& spec) {
  KeyFileLayout layout;
  WriteFileBytes(path, BuildKeyFile(spec, &layout));
  return layout;
}

// k counts from 1; a number without a key throws from at().
std::string KeyValueOf(const DataFileSpec& spec, const RecordEncoder& encoder, int k, const Row& row) {
  const KeySpec& key = spec.keys.at(static_cast<std::size_t>(k - 1));
  const Layout& l = encoder.layout();
  // Field offsets count from the data area, which starts after this many record header bytes.
  const std::size_t head = spec.dbase ? 1 : 5;
  const std::string rec = encoder.Encode(row);
  std::string value;
  for (int f : key.fields) {
    if (f < 1 || f > static_cast<int>(spec.fields.size())) continue;
    const std::size_t i = static_cast<std::size_t>(f - 1);
    const std::size_t at = head + static_cast<std::size_t>(l.offsets[i]);
    // lengths holds one element's size, so a dimensioned field contributes its first element only.
    const std::string bytes = at < rec.size() ? rec.substr(at, static_cast<std::size_t>(l.lengths[i])) : std::string();
    value += SortableField(spec.fields[i].type, bytes);
  }
  return value;
}

std::vector<KeyFileEntry> KeyEntriesFor(const DataFileSpec& spec, int k) {
  RecordEncoder encoder(spec);
  std::vector<KeyFileEntry> entries;
  for (std::size_t r = 0; r < spec.rows.size(); ++r) {
    if (spec.rows[r].deleted) continue;
    // Deleted rows still use up a record number: if row 2 is deleted, the entries point to records
    // 1 and 3.
    entries.push_back(KeyFileEntry{KeyValueOf(spec, encoder, k, spec.rows[r]), static_cast<std::int32_t>(r + 1)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const KeyFileEntry& a, const KeyFileEntry& b) {
    // Strings compare as unsigned bytes, which SortableField relies on; equal keys go by record
    // number.
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  return entries;
}

}  // namespace vsk::fixture
