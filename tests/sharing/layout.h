#pragma once
// The shared data file of the tests of writing beside the application: its
// layout, known to the test and to the process that plays the application.
// Record r: status, memo pointer, then A (12 characters, changed by both), B
// (12, the application's own) and V (LONG, the application's count of its
// changes). Record r's memo is two linked blocks, 2r - 1 and 2r; its text
// starts with a tag naming who wrote it last.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vsk::sharing {

inline constexpr std::size_t kFieldA = 5, kFieldB = 17, kFieldV = 29, kFieldSize = 12;

inline void PutField(std::string& record, std::size_t at, const std::string& text) {
  std::string v = text;
  v.resize(kFieldSize, ' ');
  record.replace(at, kFieldSize, v);
}
inline std::string Field(const std::string& record, std::size_t at) {
  std::string v = record.substr(at, kFieldSize);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}
inline std::uint32_t Version(const std::string& record) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(record[kFieldV + static_cast<std::size_t>(i)]);
  return v;
}
inline void PutVersion(std::string& record, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) record[kFieldV + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::int32_t MemoOf(int record) { return 2 * record - 1; }
inline long MemoBlockOffset(std::int32_t block) { return 6 + (block - 1) * 256L; }
// A memo's 504 text bytes: the tag, then a pattern that follows from it.
inline std::string MemoText(const std::string& tag) {
  std::string t = tag + ":";
  while (t.size() < 504) t += tag.substr(0, 1) + std::to_string(t.size() % 10);
  t.resize(504);
  return t;
}
inline std::string MemoTag(const std::string& text) { return text.substr(0, text.find(':')); }
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

}  // namespace vsk::sharing
