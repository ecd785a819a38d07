/*
 * Turns the first character of a field type into its display word; empty input and unlisted
 * characters, lower case included, give "".
 */
#include "dictionary/fieldtype.h"

namespace vsk {

std::string RecordTypeText(std::string_view fldtype) {
  const char c = fldtype.empty() ? ' ' : fldtype.front();
  switch (c) {
    case 'L': return "Long";
    case 'R': return "Real";
    case 'C': return "String";
    case 'B': return "Byte";
    case 'S': return "Short";
    case 'G': return "Group";
    case 'D': return "Decimal";
    default: return {};
  }
}

}  // namespace vsk
