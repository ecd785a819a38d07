// Records over any data file: LoadRecord for the records the header counts
// (and numbers outside them), RecordLabel, FormatField for every field under
// its own type and picture and then under every type code and a set of
// pictures, and SaveRecord of each record just loaded. Loading and saving back
// must leave the file as it was, byte for byte, whenever the head is one the
// scanner accepts; the file's size never changes.
#include <algorithm>
#include <climits>
#include <functional>

#include "format/header.h"
#include "format/record.h"
#include "format/scanfile.h"
#include "fuzz/fuzz_files.h"

namespace {

using namespace vsk;

// Pictures of every kind the picture formatter knows, with widths and decimals
// at and past their limits.
constexpr const char* kPictures[] = {
    "@N9",  "@N-11.2", "@N_6",   "@N011",  "@N11.2", "@N-255.255", "@N99999", "@N.",   "@N-",
    "@S",   "@S8",     "@S50",   "@S255",  "@S99999", "@s1",       "@D1",     "@D2",   "@D9",
    "@T3",  "@T1",     "n_6",    "n02",    "n13",    "t3",         "d1",      "@X12",  "",
    "@",    "@N",      "@N0",    "@N_",    "@N-0.9", "@N9999999999.99",
};

// A plain field's text holds at most 255 characters; a dimensioned field's
// joined elements at most kArrayTextMax, each element at most 255. The whole
// join only when asked for and for a head the scanner accepts (it builds no
// tables for another), its first and last elements for any.
void CheckField(const CLV& clv, const FieldEntry& e, bool accepted, bool join = true) {
  if (e.shape.empty()) {
    FUZZ_CHECK(FormatField(clv, e).size() <= 255);
    return;
  }
  if (accepted && join) FUZZ_CHECK(FormatField(clv, e).size() <= kArrayTextMax);
  FUZZ_CHECK(FormatElement(clv, e, 0).size() <= 255);
  FUZZ_CHECK(FormatElement(clv, e, ElementCount(e.shape) - 1).size() <= 255);
}

bool SameRecord(const CLV& a, const CLV& b) {
  return a.RECNUMB == b.RECNUMB && a.RECSTAT == b.RECSTAT && a.DELCHAIN == b.DELCHAIN && a.RECDATA == b.RECDATA;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsView(data, size);
  const std::string path = fuzz::WriteInput("F.DAT", input);

  ScanFile scan;
  if (scan.OpenData(path, Access::ReadWriteDenyWrite) != 0) return 0;
  FUZZ_CHECK(scan.ReadHead() == 0);
  scan.tables = BuildTables(scan.head, DefaultDefinitions(scan.head));
  const CFH& h = scan.head.cfh;
  // The scanner only ever writes records of a head it accepts.
  const bool accepted = CheckHead(scan.head).empty();

  std::vector<std::int64_t> numbers = {-1, 0, std::int64_t{h.NUMRECS}, std::int64_t{h.NUMRECS} + 1, INT_MAX,
                                       std::int64_t{INT_MAX} + 1};
  for (std::int64_t n = 1; n <= std::min<std::int64_t>(h.NUMRECS, 8); ++n) numbers.push_back(n);

  int crossed = 0;
  for (const std::int64_t n : numbers) {
    const CLV before = scan.clv;
    const std::int64_t positionBefore = scan.recordPosition;
    const int rc = scan.LoadRecord(n);
    FUZZ_CHECK(rc == kRecordLoaded || rc == kRecordOutOfRange || rc == kRecordUnreadable);
    if (rc == kRecordOutOfRange) {
      // A file whose records are compressed shows none of them as data.
      FUZZ_CHECK(n < 1 || n > h.NUMRECS || RecordsCompressed(h));
      FUZZ_CHECK(SameRecord(before, scan.clv) && positionBefore == scan.recordPosition);
      continue;
    }
    FUZZ_CHECK(scan.clv.RECDATA.size() >= CLV::kDataSize);
    if (rc == kRecordUnreadable) {
      // Nothing of another record is left to show or to write back.
      FUZZ_CHECK(scan.recordPosition == 0 && scan.clv.RECSTAT == 0 && scan.clv.DELCHAIN == 0);
      // (One comparison of the whole area: cheaper under the fuzzer's tracing
      // than a search byte by byte.)
      FUZZ_CHECK(scan.clv.RECDATA == std::string(scan.clv.RECDATA.size(), ' '));
      FUZZ_CHECK(scan.SaveRecord() != 0);
      continue;
    }
    FUZZ_CHECK(scan.recordPosition == RecordPosition(h, n));
    FUZZ_CHECK(scan.recordPosition - 1 + RecordBytes(h) <= static_cast<std::int64_t>(size));
    (void)scan.RecordLabel(n);
    (void)IsDeleted(scan.clv, scan.kind());

    // The whole join of a dimensioned field (hundreds of elements in real
    // files) for the first record loaded; the others their end elements.
    std::size_t fields = 0;
    for (const FieldEntry& e : scan.tables.fields) {
      if (++fields > 64) break;
      CheckField(scan.clv, e, accepted, crossed == 0);
    }
    // Type codes and pictures over one field of the first record, one of the
    // first four that the input picks: one type (picked too) under every
    // picture, and one picture under every type. Over the corpus each field
    // meets every type and picture together, and an input stays cheap to run.
    if (crossed++ < 1 && !scan.tables.fields.empty()) {
      static constexpr int kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
      constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
      constexpr std::size_t kPictureCount = sizeof kPictures / sizeof kPictures[0];
      const std::size_t pick = size % std::min<std::size_t>(scan.tables.fields.size(), 4);
      FieldEntry x = scan.tables.fields[pick];
      x.shape = {};  // the first element; the elements are checked above
      const std::size_t h = std::hash<std::string_view>{}(input);
      x.descriptor.FldType = static_cast<std::uint8_t>(kTypes[h % kTypeCount]);
      for (const char* pic : kPictures) {
        x.picture = pic;
        CheckField(scan.clv, x, accepted);
      }
      x.picture = kPictures[(h / kTypeCount) % kPictureCount];
      for (int type : kTypes) {
        x.descriptor.FldType = static_cast<std::uint8_t>(type);
        CheckField(scan.clv, x, accepted);
      }
    }
    const int saved = scan.SaveRecord();
    if (accepted) FUZZ_CHECK(saved == 0);
  }

  const std::string after = fuzz::ReadBack(path);
  FUZZ_CHECK(after.size() == size);
  if (accepted) FUZZ_CHECK(after == input);
  return 0;
}
