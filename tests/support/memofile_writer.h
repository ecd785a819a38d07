#pragma once
// Writer of memo files: the header "M3" with the first free block, then 256-byte
// blocks of a 4-byte link to the memo's next block and 252 bytes of text.
//
//   MemoFileBuilder memos;
//   std::int32_t p = memos.Add("Second record");  // first block of the memo
//   memos.Write(dir.File("CUSTOMER.MEM"));
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vsk::fixture {

class MemoFileBuilder {
 public:
  explicit MemoFileBuilder(char pad = '\0') : pad_(pad) {}
  // Adds a memo in as many linked blocks as its text needs (252 characters
  // each, the last one padded) and returns its first block number; an empty
  // text adds nothing and gives 0 (no memo).
  std::int32_t Add(std::string_view text);
  // Adds one block with the text (cut to 252, padded) and link as given.
  std::int32_t AddBlock(std::string_view text, std::int32_t link = 0);
  void SetLink(std::int32_t block, std::int32_t link);
  // Replaces a block's text (cut to 252, padded), keeping its link.
  void SetText(std::int32_t block, std::string_view text);
  std::int32_t blockCount() const { return static_cast<std::int32_t>(blocks_.size()); }
  std::string Bytes() const;
  void Write(const std::string& path) const;

 private:
  char pad_;
  std::vector<std::string> blocks_;
};

}  // namespace vsk::fixture
