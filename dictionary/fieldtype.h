#pragma once
// The type text the field definition form shows for a definition's type
// letter. The form's own table: dBase letters are read through it too, so a
// numeric "N" or memo "M" shows blank, a logical "L" "Long", a date "D"
// "Decimal". Shown only, never written back. Toolkit-free.
#include <string>
#include <string_view>

namespace vsk {

std::string RecordTypeText(std::string_view fldtype);

}  // namespace vsk
