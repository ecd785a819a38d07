// Memo files of any bytes: ReadMemo and ReadMemoText for every block the file
// holds, the pointers its links and header name, and pointers outside it.
// A text read is either the block's 252 characters or empty with an error,
// never a text read before; a whole memo never holds more than the file's
// blocks. Writing back the text just read over a block that lies wholly in
// the file leaves the file as it was; a pointer outside the file is refused.
#include <algorithm>
#include <climits>

#include "format/bytes.h"
#include "format/memo.h"
#include "fuzz/fuzz_files.h"

namespace {

using namespace vsk;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsView(data, size);
  const std::string path = fuzz::WriteInput("F.MEM", input);
  BinFile memo(4096);
  if (memo.Open(path, Access::ReadWriteDenyWrite) != 0) return 0;
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  const std::int64_t blocks = MemoBlockCount(fileSize);

  std::vector<std::int64_t> pointers = {-1, 0, blocks, blocks + 1, INT_MAX, INT_MIN, std::int64_t{INT_MAX} + 7};
  if (size >= 6) pointers.push_back(GetI32(data + 2));  // the first free block
  for (std::int64_t p = 1; p <= std::min<std::int64_t>(blocks, 40); ++p) {
    pointers.push_back(p);
    const std::int64_t link = 6 + (p - 1) * 256;
    if (link + 4 <= fileSize) pointers.push_back(GetI32(data + link));
  }

  std::string text = "stale text of an earlier read";
  for (const std::int64_t p : pointers) {
    const int rc = ReadMemo(memo, p, text);
    if (rc == 0) {
      FUZZ_CHECK(p >= 1 && p <= blocks);
      FUZZ_CHECK(text.size() == kMemoTextSize);
      const std::int64_t at = MemoTextPosition(p);
      if (at - 1 + static_cast<std::int64_t>(kMemoTextSize) <= fileSize) {
        FUZZ_CHECK(text == input.substr(static_cast<std::size_t>(at - 1), kMemoTextSize));
        FUZZ_CHECK(WriteMemo(memo, p, text) == 0);
      }
    } else {
      FUZZ_CHECK(text.empty());
      FUZZ_CHECK(WriteMemo(memo, p, "refused") != 0);
    }
    for (const std::int64_t most : {std::int64_t{1}, std::int64_t{3}, std::int64_t{INT64_MAX}}) {
      std::int64_t bad = -1;
      const int whole = ReadMemoText(memo, p, text, bad, most);
      FUZZ_CHECK(text.size() <= static_cast<std::size_t>(std::min(blocks, most)) * kMemoTextSize);
      if (whole == 0) FUZZ_CHECK(bad == 0);
      else FUZZ_CHECK(bad != 0);
    }
    text = "stale text of an earlier read";
  }
  FUZZ_CHECK(fuzz::ReadBack(path) == input);
  return 0;
}
