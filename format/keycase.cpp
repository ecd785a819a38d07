#include "format/keycase.h"

#include <string>
#include <vector>

#include "format/fieldtype.h"
#include "format/keyfile.h"
#include "format/record.h"
#include "format/recordsource.h"

namespace vsk {

KeyCase KeyCaseOf(const Head& head, const KeyDescriptor& key, BinFile& data, BinFile& keyFile,
                  const BinFile::Mask& pagesMask, int sample) {
  // Where each string component lies in the key value and in the record.
  struct Span {
    std::size_t inKey, inRecord, length;
  };
  std::vector<Span> spans;
  std::size_t at = 0;
  for (const KeyComponent& c : key.components) {
    const std::size_t f = static_cast<std::size_t>(c.CompField) - 1;
    if (c.CompField >= 1 && f < head.fields.size() && IsTextType(head.fields[f].FldType))
      spans.push_back({at, head.fields[f].FldOffset, c.CompLength});
    at += c.CompLength;
  }
  const int reclen = RecordBytes(head.cfh);
  const std::size_t recordHead = KindOf(head.cfh) == RecordKind::Clarion ? kRecordHeadSize : 1;
  if (spans.empty() || reclen <= static_cast<int>(recordHead)) return KeyCase::Unknown;

  ScanPosition pos;
  if (StartKeyOrder(pos, keyFile, key.KeyLength, head.cfh.NUMRECS, pagesMask) != 0) return KeyCase::Unknown;
  GoTop(pos, keyFile);
  std::vector<unsigned char> record(static_cast<std::size_t>(reclen));
  int kept = 0, ignored = 0;
  // A few dozen letters decide it; the records are read one by one, where
  // the key sends the reads.
  for (int n = 0; n < sample && kept + ignored < 64; ++n) {
    NxtRec(pos, keyFile);
    if (pos.at != ScanAt::OnRecord || pos.entry < 1 || static_cast<std::size_t>(pos.entry) > pos.page.entries.size())
      break;
    const std::string& value = pos.page.entries[static_cast<std::size_t>(pos.entry) - 1].key;
    if (ReadRecords(data, head.cfh, pos.current, record.size(), record.data()) != record.size()) continue;
    const std::string_view fields(reinterpret_cast<const char*>(record.data()) + recordHead, record.size() - recordHead);
    for (const Span& p : spans) {
      for (std::size_t i = 0; i < p.length && p.inKey + i < value.size() && p.inRecord + i < fields.size(); ++i) {
        const char r = fields[p.inRecord + i], k = value[p.inKey + i];
        if (r < 'a' || r > 'z') continue;
        if (k == r) ++kept;
        if (k == r - ('a' - 'A')) ++ignored;
      }
    }
  }
  if (ignored > 0 && kept == 0) return KeyCase::Ignored;
  if (kept > 0 && ignored == 0) return KeyCase::Kept;
  return KeyCase::Unknown;
}

}  // namespace vsk
