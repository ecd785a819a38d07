// The head reader over any bytes: ReadHead, CheckHead, the tables and the
// structure listing, and the header facts in their display pictures. The head
// read through a tiny record buffer must equal the one read through a whole one.
#include <algorithm>
#include <functional>

#include "format/header.h"
#include "format/listing.h"
#include "fuzz/fuzz_files.h"
#include "runtime/binfile.h"
#include "runtime/picture.h"

namespace {

using namespace vsk;

bool SameField(const FieldDescriptor& a, const FieldDescriptor& b) {
  return a.FldType == b.FldType && a.FldName == b.FldName && a.FldOffset == b.FldOffset &&
         a.FldLength == b.FldLength && a.FldDecSig == b.FldDecSig && a.FldDecDec == b.FldDecDec &&
         a.FldArrNum == b.FldArrNum && a.FldPicNum == b.FldPicNum;
}

bool SameKey(const KeyDescriptor& a, const KeyDescriptor& b) {
  if (a.KeyNumComps != b.KeyNumComps || a.KeyName != b.KeyName || a.KeyFlags != b.KeyFlags ||
      a.KeyLength != b.KeyLength || a.components.size() != b.components.size())
    return false;
  for (std::size_t c = 0; c < a.components.size(); ++c) {
    const KeyComponent &x = a.components[c], &y = b.components[c];
    if (x.CompType != y.CompType || x.CompField != y.CompField || x.CompOffset != y.CompOffset ||
        x.CompLength != y.CompLength)
      return false;
  }
  return true;
}

void CheckTables(const Head& head, const Tables& t) {
  FUZZ_CHECK(t.fields.size() == head.fields.size());
  FUZZ_CHECK(t.keys.size() == head.keys.size());
  FUZZ_CHECK(t.sortList.size() == head.keys.size() + 1);
  const std::vector<std::string> listing = BuildListing(head);
  FUZZ_CHECK(listing.size() == head.fields.size() + head.keys.size());
  for (const std::string& line : listing) FUZZ_CHECK(line.size() == kListingWidth);
  for (std::int16_t f : t.columns) FUZZ_CHECK(f >= 0 && static_cast<std::size_t>(f) <= head.fields.size());
  (void)SortListText(t.sortList);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsView(data, size);
  const std::string path = fuzz::WriteInput("F.DAT", input);

  BinFile file(4096);
  if (file.Open(path, Access::ReadOnlyDenyNone) != 0) return 0;
  Head head;
  FUZZ_CHECK(ReadHead(file, head) == 0);
  FUZZ_CHECK(head.FILSIZE == static_cast<std::int64_t>(size));
  FUZZ_CHECK(head.tablesEnd >= 0 && head.tablesEnd <= head.FILSIZE);
  FUZZ_CHECK(head.fields.size() <= static_cast<std::size_t>(std::max<int>(head.cfh.NUMFLDS, 0)));
  FUZZ_CHECK(head.keys.size() <= head.cfh.NUMKEYS);
  for (const KeyDescriptor& k : head.keys) FUZZ_CHECK(k.components.size() == k.KeyNumComps);

  // The same head through a record buffer of a few bytes, for one input in
  // four (the input picks): the head's reads do not depend on the buffer,
  // and this keeps it so.
  if (std::hash<std::string_view>{}(input) % 4 == 0) {
    BinFile small(7);
    FUZZ_CHECK(small.Open(path, Access::ReadOnlyDenyNone) == 0);
    Head again;
    FUZZ_CHECK(ReadHead(small, again) == 0);
    FUZZ_CHECK(again.tablesEnd == head.tablesEnd && again.complete == head.complete);
    FUZZ_CHECK(again.fields.size() == head.fields.size() && again.keys.size() == head.keys.size());
    for (std::size_t i = 0; i < head.fields.size(); ++i) FUZZ_CHECK(SameField(head.fields[i], again.fields[i]));
    for (std::size_t i = 0; i < head.keys.size(); ++i) FUZZ_CHECK(SameKey(head.keys[i], again.keys[i]));
  }

  const std::string why = CheckHead(head);
  if (why.empty()) {
    FUZZ_CHECK(head.complete && IsClarion(head.cfh));
    FUZZ_CHECK(head.cfh.RECLEN >= 5 && head.cfh.DATASTART >= head.tablesEnd);
  }

  CheckTables(head, BuildTables(head, DefaultDefinitions(head)));

  // Definitions from a dictionary that disagrees with the file: fewer of them
  // than fields, places outside 1..20, lengths and widths out of range.
  std::vector<FieldDefinition> odd;
  for (std::size_t i = 0; i + 1 < head.fields.size() && i < 40; ++i) {
    FieldDefinition d = DefaultDefinition(static_cast<int>(i + 1), head.fields[i]);
    const unsigned char b = static_cast<unsigned char>(input[i % size]);
    d.seqnumb = static_cast<int>(b % 24) - 2;
    d.length = (b & 1) ? -1 : 70000;
    d.width = (b & 2) ? -40000 : 40000;
    d.picture = (b & 4) ? "" : "@S99999";
    odd.push_back(d);
  }
  CheckTables(head, BuildTables(head, odd));

  // The header facts as the scanner shows them.
  const CFH& h = head.cfh;
  (void)FormatPicture(static_cast<double>(head.FILSIZE), "n13");
  (void)FormatPicture(h.RECLEN, "n10");
  (void)FormatPicture(static_cast<double>(std::int64_t{h.NUMRECS} - h.NUMDELS), "n10");
  (void)FormatPicture(h.NUMDELS, "n10");
  (void)FormatPicture(h.CHGTIME, "t3");
  (void)FormatPicture(h.CHGDATE, "d1");
  return 0;
}
