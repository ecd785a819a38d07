/*
 * Wraps a name in double quotes, doubling inner ones: a"b becomes "a""b".
 */
#include "runtime/sqlquote.h"

namespace vsk {

std::string QuoteIdentifier(std::string_view name) {
  std::string q;
  q.reserve(name.size() + 2);
  q += '"';
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

}  // namespace vsk
