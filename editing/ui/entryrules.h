#pragma once
// What an entry takes while the user types, the same in the record form and in
// its element table: a number checked key by key, a pictured value read at OK
// (so any text up to a line), a text up to the characters the slot stores.
#include <QLineEdit>
#include <algorithm>

#include "editing/slots.h"
#include "editing/ui/numbervalidator.h"

namespace vsk {

// The longest text a pictured entry holds; the picture reads it at OK.
constexpr int kPicturedEntryLength = 64;

inline void ApplyEntryRules(QLineEdit* entry, const SlotEntry& how) {
  if (how.pictured) {
    entry->setMaxLength(kPicturedEntryLength);
  } else if (how.numeric) {
    entry->setValidator(new NumberValidator(entry));
    entry->setMaxLength(32767);
  } else {
    entry->setMaxLength(std::max(how.maxLength, 0));
  }
}

}  // namespace vsk
