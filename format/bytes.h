#pragma once
// Little-endian integers in file bytes, and reads of byte ranges of any length
// through a binary file's fixed record buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/binfile.h"

namespace vsk {

inline std::uint16_t GetU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t GetI16(const unsigned char* p) { return static_cast<std::int16_t>(GetU16(p)); }
inline std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32(const unsigned char* p) { return static_cast<std::int32_t>(GetU32(p)); }

inline const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

inline void PutU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads up to n bytes that start at 0-based offset into out, in one positioned
// read through f's mask (whatever its record buffer holds). out holds the bytes
// that exist (fewer at the end of the file). Returns 0, or the driver's error when a read fails for
// another reason than the end of the file.
int ReadAt(BinFile& f, std::int64_t offset, std::size_t n, std::string& out);

// Reads of a few bytes each, one after another (the head's descriptors),
// served from a window of the file that ReadAt fills a large piece at a time.
class FileWindow {
 public:
  explicit FileWindow(BinFile& f) : f_(f) {}
  // As ReadAt: the n bytes at 0-based offset into out, fewer at the end of the file.
  int Read(std::int64_t offset, std::size_t n, std::string& out);

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  BinFile& f_;
  std::string window_;
  std::int64_t at_ = 0;
  bool toEnd_ = false;  // the window reaches the end of the file
};

}  // namespace vsk
