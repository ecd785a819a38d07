/*
 * Builds a memo file in memory, one 256-byte string per block, and writes it out at the end. Block
 * numbers count from 1 and equal the index in blocks_ plus one, so appending leaves earlier
 * numbers valid. Edits by number change the stored strings, and Bytes joins these behind the
 * 6-byte header.
 */
#include "tests/support/memofile_writer.h"

#include <stdexcept>

#include "tests/support/datafile_writer.h"

namespace vsk::fixture {

namespace {

// Stores v low byte first: 258 becomes 02 01 00 00.
void Put32(std::string& s, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

}  // namespace

std::int32_t MemoFileBuilder::AddBlock(std::string_view text, std::int32_t link) {
  std::string block(256, pad_);
  Put32(block, 0, link);
  block.replace(4, std::min<std::size_t>(text.size(), 252), text.substr(0, 252));
  blocks_.push_back(std::move(block));
  return static_cast<std::int32_t>(blocks_.size());
}

std::int32_t MemoFileBuilder::Add(std::string_view text) {
  if (text.empty()) return 0;
  const std::int32_t first = static_cast<std::int32_t>(blocks_.size()) + 1;
  // A 300-character text in an empty builder fills block 1, linked to 2, and puts its last 48
  // characters in block 2 with link 0.
  for (std::size_t at = 0; at < text.size(); at += 252) {
    const bool last = at + 252 >= text.size();
    const std::int32_t self = static_cast<std::int32_t>(blocks_.size()) + 1;
    AddBlock(text.substr(at, 252), last ? 0 : self + 1);
  }
  return first;
}

void MemoFileBuilder::SetLink(std::int32_t block, std::int32_t link) {
  if (block < 1 || block > blockCount()) throw std::out_of_range("no such memo block");
  Put32(blocks_[static_cast<std::size_t>(block - 1)], 0, link);
}

void MemoFileBuilder::SetText(std::int32_t block, std::string_view text) {
  if (block < 1 || block > blockCount()) throw std::out_of_range("no such memo block");
  std::string& b = blocks_[static_cast<std::size_t>(block - 1)];
  // Padding first clears the old text's tail when the new text is shorter.
  b.replace(4, 252, std::string(252, pad_));
  b.replace(4, std::min<std::size_t>(text.size(), 252), text.substr(0, 252));
}

std::string MemoFileBuilder::Bytes() const {
  std::string file = "M3";
  file.append(4, '\0');
  for (const std::string& b : blocks_) file += b;
  return file;
}

void MemoFileBuilder::Write(const std::string& path) const { WriteFileBytes(path, Bytes()); }

}  // namespace vsk::fixture
