#include "format/record.h"

#include <algorithm>
#include <cstring>

#include "format/bytes.h"
#include "format/values.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/picture.h"

namespace vsk {

RecordKind KindOf(const CFH& cfh) { return IsClarion(cfh) ? RecordKind::Clarion : RecordKind::DBase; }

std::int64_t RecordPosition(const CFH& cfh, std::int64_t n) {
  if (cfh.RECLEN < 1 || cfh.DATASTART < 0 || n < 1) return 0;
  return std::int64_t{cfh.DATASTART} + (n - 1) * std::int64_t{cfh.RECLEN} + 1;
}

int RecordBytes(const CFH& cfh) {
  if (cfh.RECLEN < 1) return 0;
  return cfh.RECLEN;
}

int LoadRecord(BinFile& data, const CFH& cfh, std::int64_t n, CLV& clv, std::int64_t& position) {
  if (n < 1 || n > cfh.NUMRECS) return kRecordOutOfRange;
  const std::int64_t pos = RecordPosition(cfh, n);
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(RecordBytes(cfh)), data.bufferSize());
  clv.RECNUMB = static_cast<std::int32_t>(n);
  const int rc = (pos > 0 && take > 0) ? data.Read(pos, take) : kRecordNotAvailable;
  if (rc != 0 || data.BytesRead() < take) {
    // The file does not hold this record whole: show nothing rather than the
    // bytes of the record read before it.
    std::memset(data.buffer(), 0, data.bufferSize());
    clv.RECSTAT = 0;
    clv.DELCHAIN = 0;
    clv.RECDATA.assign(CLV::kDataSize, ' ');
    position = 0;
    return kRecordUnreadable;
  }
  const unsigned char* raw = data.buffer();
  const std::size_t head = KindOf(cfh) == RecordKind::Clarion ? 5 : 1;
  clv.RECDATA.assign(std::max(CLV::kDataSize, take > head ? take - head : 0), ' ');
  if (KindOf(cfh) == RecordKind::Clarion) {
    clv.RECSTAT = raw[0];
    clv.DELCHAIN = take >= kRecordHeadSize ? GetI32(raw + 1) : 0;
    if (take > kRecordHeadSize) std::memcpy(clv.RECDATA.data(), raw + kRecordHeadSize, take - kRecordHeadSize);
  } else {
    clv.RECSTAT = raw[0];
    clv.DELCHAIN = 0;
    if (take > 1) std::memcpy(clv.RECDATA.data(), raw + 1, take - 1);
  }
  position = pos;
  return kRecordLoaded;
}

int SaveRecord(BinFile& data, const CFH& cfh, const CLV& clv, std::int64_t position) {
  const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(RecordBytes(cfh)), data.bufferSize());
  const std::int64_t size = data.Size();
  if (position < 1 || len == 0 || size < 0 || position - 1 + static_cast<std::int64_t>(len) > size) {
    SetLastError(kRecordNotAvailable, "no record of the file is loaded at this position");
    return kRecordNotAvailable;
  }
  unsigned char* raw = data.buffer();
  std::memset(raw, 0, data.bufferSize());
  raw[0] = clv.RECSTAT;
  const std::size_t dataAt = KindOf(cfh) == RecordKind::Clarion ? kRecordHeadSize : 1;
  if (dataAt == kRecordHeadSize && len >= kRecordHeadSize) PutU32(raw + 1, static_cast<std::uint32_t>(clv.DELCHAIN));
  if (len > dataAt) std::memcpy(raw + dataAt, clv.RECDATA.data(), std::min(len - dataAt, clv.RECDATA.size()));
  return data.Write(position, len);
}

bool IsDeleted(const CLV& clv, RecordKind kind) {
  return kind == RecordKind::Clarion ? (clv.RECSTAT & kStatusDeleted) != 0 : clv.RECSTAT == '*';
}

std::string RecordLabel(const CLV& clv, RecordKind kind, std::int64_t n) {
  if (kind == RecordKind::DBase) return std::string(1, static_cast<char>(clv.RECSTAT));
  return FormatPicture(static_cast<double>(n), "n_6") + (IsDeleted(clv, kind) ? "*" : " ");
}

void AppendElement(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::size_t e,
                   std::string& out) {
  const FieldDescriptor& d = entry.descriptor;
  char bytes[kFieldTextSize];
  FieldRawInto(clv.RECDATA, d.FldOffset + ElementOffset(entry.shape, e), d.FldLength, bytes);
  const std::string_view raw(bytes, kFieldTextSize);
  const std::string_view pic = entry.picture;
  const std::size_t from = out.size();
  if (pic.size() >= 2 && pic[0] == '@' && (pic[1] == 'S' || pic[1] == 's')) {
    AppendTextPicture(raw, picture, out);
  } else if (d.FldType == kTypeGroup) {
    out += "::";
  } else if (auto value = FieldNumber(d.FldType, raw, d.FldDecSig, d.FldDecDec, d.FldLength)) {
    AppendPicture(*value, picture, out);
  }
  if (out.size() - from > kFieldTextSize) out.resize(from + kFieldTextSize);
}

std::string FormatElement(const CLV& clv, const FieldEntry& entry, std::size_t e) {
  std::string text;
  // Pictures are read without regard to blanks around them, so the stored
  // picture serves as it is.
  AppendElement(clv, entry, DescribePicture(entry.picture), e, text);
  return text;
}

void FormatFieldInto(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::string& out) {
  out.clear();
  if (entry.shape.empty()) return AppendElement(clv, entry, picture, 0, out);
  const std::size_t n = ElementCount(entry.shape);
  for (std::size_t e = 0; e < n && out.size() < kArrayTextMax; ++e) {
    if (e) out += ", ";
    // Each element without the blanks around it.
    const std::size_t from = out.size();
    AppendElement(clv, entry, picture, e, out);
    std::size_t end = out.size();
    while (end > from && out[end - 1] == ' ') --end;
    std::size_t start = from;
    while (start < end && out[start] == ' ') ++start;
    out.erase(end);
    out.erase(from, start - from);
  }
  if (out.size() > kArrayTextMax) out.resize(kArrayTextMax);
}

std::string FormatField(const CLV& clv, const FieldEntry& entry) {
  std::string text;
  FormatFieldInto(clv, entry, DescribePicture(entry.picture), text);
  return text;
}

}  // namespace vsk
