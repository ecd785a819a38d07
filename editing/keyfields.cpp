/*
 * Finds the keys an edit puts out of order, by comparing the raw bytes of their components, and
 * words the question that names them.
 */
#include "editing/keyfields.h"

#include <algorithm>

namespace vsk {

namespace {

std::string_view Part(std::string_view data, int offset, int length) {
  // substr throws when it starts past the end, hence the offset test. The length may run over:
  // offset 8 and length 4 in 10 bytes give the last 2.
  if (offset < 0 || length <= 0 || static_cast<std::size_t>(offset) >= data.size()) return {};
  return data.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::string> KeysChangedBy(const std::vector<EditKey>& keys, std::string_view before,
                                       std::string_view after) {
  std::vector<std::string> names;
  for (const EditKey& key : keys) {
    const bool changed = std::any_of(key.components.begin(), key.components.end(), [&](const EditKey::Span& s) {
      return Part(before, s.offset, s.length) != Part(after, s.offset, s.length);
    });
    if (changed) names.push_back(key.name);
  }
  return names;
}

std::string KeyChangeQuestion(const std::vector<std::string>& keyNames) {
  std::string list;
  for (std::size_t i = 0; i < keyNames.size(); ++i) {
    // Three names come out as "A, B and C", two as "A and B".
    if (i > 0) list += i + 1 == keyNames.size() ? " and " : ", ";
    list += keyNames[i];
  }
  const bool one = keyNames.size() == 1;
  return "This change alters a field of the key" + std::string(one ? " " : "s ") + list +
         ". Key files are not rewritten, so " + (one ? "that key's file" : "those keys' files") +
         " will be out of order. Save the change anyway?";
}

}  // namespace vsk
