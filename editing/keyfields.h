#pragma once
// Which of a file's keys an edit of a record puts out of order. Key files are
// not rewritten when a record changes, so a change to a key's component
// field leaves that key file's order wrong; the record form asks first.
#include <string>
#include <string_view>
#include <vector>

namespace vsk {

// A key of the file: its name as the user knows it, and where its component
// fields lie in the record's data area.
struct EditKey {
  std::string name;  // screen text: the key's name and its key file ("TST:BY_NAME (ORDERS.K01)")
  struct Span {
    int offset = 0;
    int length = 0;
  };
  std::vector<Span> components;
};

// The names of the keys one of whose components differs between the data
// areas before and after; bytes past either area's end count as missing.
std::vector<std::string> KeysChangedBy(const std::vector<EditKey>& keys, std::string_view before,
                                       std::string_view after);

// The question asked before such a change is saved.
std::string KeyChangeQuestion(const std::vector<std::string>& keyNames);

}  // namespace vsk
