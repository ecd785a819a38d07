#include "scanner/watch.h"

#include <algorithm>

#include "format/record.h"
#include "format/recordsource.h"

namespace vsk {

// The bytes as stored: the look's file has no mask.
FileLook LookAt(const ScanFile& scan, const std::vector<std::int64_t>& records) {
  FileLook look;
  BinFile file(16);
  if (file.Open(scan.path(), Access::ReadOnlyDenyNone) != 0) return look;
  look.readable = true;
  look.size = file.KnownSize();
  look.header.resize(CFH::kSize);
  look.header.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, file.ReadInto(1, look.header.data(), CFH::kSize))));
  std::string record(static_cast<std::size_t>(std::max(RecordBytes(scan.head.cfh), 0)), '\0');
  for (std::int64_t n : records) {
    const std::size_t got =
        ReadRecords(file, scan.head.cfh, n, record.size(), reinterpret_cast<unsigned char*>(record.data()));
    look.rows.append(record, 0, got);
  }
  return look;
}

}  // namespace vsk
