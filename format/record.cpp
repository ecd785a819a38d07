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

std::int64_t FirstRecordPastEnd(const CFH& cfh, std::int64_t fileSize) {
  if (cfh.NUMRECS < 1 || RecordPosition(cfh, 1) == 0) return 0;
  const std::int64_t room = fileSize - std::int64_t{cfh.DATASTART};
  const std::int64_t whole = room < 0 ? 0 : room / std::int64_t{cfh.RECLEN};
  return whole >= std::int64_t{cfh.NUMRECS} ? 0 : whole + 1;
}

std::string PastEndText(std::int64_t record) {
  return "damaged file: record " + std::to_string(record) + " lies past the end of the file";
}

int RecordBytes(const CFH& cfh) {
  if (cfh.RECLEN < 1) return 0;
  return cfh.RECLEN;
}

std::string RawRecord(const CFH& cfh, const CLV& clv) {
  const std::size_t len = static_cast<std::size_t>(std::max(RecordBytes(cfh), 0));
  std::string raw(len, '\0');
  if (len == 0) return raw;
  raw[0] = static_cast<char>(clv.RECSTAT);
  const std::size_t dataAt = KindOf(cfh) == RecordKind::Clarion ? kRecordHeadSize : 1;
  if (dataAt == kRecordHeadSize && len >= kRecordHeadSize)
    PutU32(reinterpret_cast<unsigned char*>(raw.data()) + 1, static_cast<std::uint32_t>(clv.DELCHAIN));
  if (len > dataAt) std::memcpy(raw.data() + dataAt, clv.RECDATA.data(), std::min(len - dataAt, clv.RECDATA.size()));
  return raw;
}

int SaveRecord(BinFile& data, const CFH& cfh, const CLV& clv, std::int64_t position) {
  const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(RecordBytes(cfh)), data.bufferSize());
  const std::int64_t size = data.Size();
  if (position < 1 || len == 0 || size < 0 || position - 1 + static_cast<std::int64_t>(len) > size) {
    return data.SetError(kRecordNotAvailable, "no record of the file is loaded at this position");
  }
  const std::string raw = RawRecord(cfh, clv);
  std::memset(data.buffer(), 0, data.bufferSize());
  std::memcpy(data.buffer(), raw.data(), len);
  return data.Write(position, len);
}

bool IsDeleted(const CLV& clv, RecordKind kind) {
  return kind == RecordKind::Clarion ? (clv.RECSTAT & kStatusDeleted) != 0 : clv.RECSTAT == '*';
}

std::string RecordLabel(const CLV& clv, RecordKind kind, std::int64_t n) {
  if (kind == RecordKind::DBase) return std::string(1, static_cast<char>(clv.RECSTAT));
  return FormatPicture(static_cast<double>(n), "n_6") + (IsDeleted(clv, kind) ? "*" : " ");
}

namespace {

// The bytes a number type's decoder reads (DECIMAL: the field's own length,
// which it is given); past the limit for the types decoded from a padded copy.
std::size_t DecodedBytes(std::uint8_t type) {
  switch (type) {
    case kTypeLong: return 4;
    case kTypeReal: return 8;
    case kTypeByte:
    case kTypeDecimal: return 1;
    case kTypeShort: return 2;
    default: return kFieldTextSize + 1;
  }
}

}  // namespace

void AppendElement(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::size_t e,
                   std::string& out) {
  const FieldDescriptor& d = entry.descriptor;
  const std::size_t at = d.FldOffset + ElementOffset(entry.shape, e);
  const std::string_view pic = entry.picture;
  const std::size_t from = out.size();
  const std::string_view data = clv.RECDATA;
  const bool textPicture = pic.size() >= 2 && pic[0] == '@' && (pic[1] == 'S' || pic[1] == 's');
  // The field's bytes where they lie when that reads the same as a blank-padded
  // copy of them: a text picture pads them itself, and a number's decoder
  // reads no further than the field holds. Otherwise the copy, as always.
  const std::size_t length = std::min<std::size_t>(d.FldLength, kFieldTextSize);
  const bool inside = at <= data.size() && length <= data.size() - at;
  char bytes[kFieldTextSize];
  std::string_view raw;
  if (textPicture && picture.kind == PictureKind::Text) {
    raw = data.substr(std::min(at, data.size()), length);  // what the record holds of it
  } else if (!textPicture && inside && length >= DecodedBytes(d.FldType)) {
    raw = data.substr(at, length);
  } else {
    FieldRawInto(data, at, d.FldLength, bytes);
    raw = std::string_view(bytes, kFieldTextSize);
  }
  if (textPicture) {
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

std::size_t MaxCellLength(const FieldEntry& entry, const PictureInfo& picture) {
  if (!entry.shape.empty()) return kNoCellBound;
  const FieldDescriptor& d = entry.descriptor;
  const std::string_view pic = entry.picture;
  const std::size_t width = static_cast<std::size_t>(std::clamp(picture.width, 0, static_cast<int>(kFieldTextSize)));
  // A text picture gives exactly its width; a number under a text picture too.
  if (picture.kind == PictureKind::Text) return width;
  if (pic.size() >= 2 && pic[0] == '@' && (pic[1] == 'S' || pic[1] == 's')) return kNoCellBound;
  if (d.FldType == kTypeGroup) return 2;
  // The widest value's digits and sign: BYTE 255, SHORT -32768, LONG -2147483648.
  std::size_t digits = 0, sign = 1;
  switch (d.FldType) {
    case kTypeByte: digits = 3, sign = 0; break;
    case kTypeShort: digits = 5; break;
    case kTypeLong: digits = 10; break;
    default: return kNoCellBound;
  }
  const std::size_t plain = sign + digits;  // as plain number text
  std::size_t most = plain;
  switch (picture.kind) {
    case PictureKind::Number: {
      const std::size_t decimals = static_cast<std::size_t>(std::max(picture.decimals, 0));
      const std::size_t used = sign + digits + (picture.grouped ? (digits - 1) / 3 : 0) + (decimals ? decimals + 1 : 0);
      most = std::max(width, used);
      break;
    }
    case PictureKind::Date: most = std::max<std::size_t>(plain, 16); break;  // mm/dd/ and a long year
    case PictureKind::Time: most = std::max<std::size_t>(plain, 7); break;   // 12:00AM
    default: break;
  }
  return std::min(most, kFieldTextSize);
}

std::string FormatField(const CLV& clv, const FieldEntry& entry) {
  std::string text;
  FormatFieldInto(clv, entry, DescribePicture(entry.picture), text);
  return text;
}

}  // namespace vsk
