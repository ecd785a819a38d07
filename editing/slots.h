#pragma once
// The slots of the record edit form: which shown fields get an entry, the
// text an entry starts with, and the bytes OK stores from the entry's text.
//
// Rules that keep the record's bytes right:
// - A slot whose text was not changed stores nothing, so a record saved
//   without a change is byte for byte the record read.
// - A slot stores only the bytes it shows. A string slot shows the whole
//   field up to 255 characters (an "@S" slot the first W of them); bytes of
//   the field past what the slot shows keep their values.
// - A numeric slot stores only a number that its field can hold; anything
//   else is refused with a message naming the field and its range.
// - Bytes become text and text becomes bytes only through the file's code
//   page; a character the code page lacks is refused.
//
// A numeric slot under a number, date or time picture shows its value as the
// grid does, without blanks ("0.10", "1,234", "03/29/03", "4:17PM"), and
// takes what that picture reads (runtime/picture.h: grouped numbers, dates
// with a two-digit year window, 12- and 24-hour times) as well as plain
// numbers. Other numeric slots show plain number text ("12345", "0.1").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/arrays.h"
#include "format/fieldtype.h"
#include "runtime/codepage.h"

namespace vsk {

// One entry of EditFieldList: a field shown in the grid, handed to the form.
struct EditField {
  int FldType = 0;
  std::string FldName;  // the label, as screen text (trailing blanks are left out in messages)
  int FldOffset = 0;    // from the first byte of the record's data area
  int FldLength = 0;    // the file's own length (one element's for a dimensioned field)
  int FldDecSig = 0;    // DECIMAL: digits before the point
  int FldDecDec = 0;    // DECIMAL: digits after the point
  std::string Picture;  // the display picture, trailing blanks allowed
  ArrayShape shape;     // a dimensioned field's elements; empty for a plain field
};
using EditFieldList = std::vector<EditField>;

constexpr int kMaxSlots = 20;

// How an entry edits its slot's text.
struct SlotEntry {
  bool numeric = false;  // check typing with CheckNumberEntry (runtime/numbertext.h)
  int maxLength = 0;     // text slots: the most characters the slot stores; 0 for numeric slots
  bool pictured = false;  // a numeric slot shown through its picture: the text is checked at OK
  bool elements = false;  // a dimensioned field: the entry shows its elements, which are edited one by one
};
SlotEntry SlotEntryFor(const EditField& field);

// The text a slot starts with. `data` is the record's data area; field bytes
// past its end count as blanks. String and "@S" slots show their bytes with
// trailing blanks left out.
std::string SlotTextFromBytes(const EditField& field, std::string_view data, CodePage cp);
// A numeric slot's value as plain number text, whatever its picture.
std::string PlainSlotText(const EditField& field, std::string_view data);

struct SlotStore {
  bool ok = false;
  std::string bytes;    // the bytes to place at the field's offset (only those the slot shows)
  std::string message;  // why the text was refused, naming the field
};
// The bytes a slot's text stands for. String and "@S" texts are blank-padded
// to the slot's width.
SlotStore SlotBytesFromText(const EditField& field, std::string_view text, CodePage cp);

// One slot of an open form. A dimensioned field's slot holds one slot per
// element, which are what the user edits and what is stored; its own texts
// are the elements' texts joined by ", ".
struct Slot {
  EditField field;
  std::string shownText;    // the text the slot was filled with
  std::string currentText;  // the entry's text now
  std::vector<Slot> elements;
};

// Element e (from 0) of a dimensioned field as a plain field of its own: its
// bytes, and its name with the indexes ("AN1:NUM_Q[3]").
EditField ElementField(const EditField& field, std::size_t e);
// The elements' current texts joined by ", ".
std::string JoinedElementText(const Slot& slot);

// Walks the list: each field that takes a slot gets the next one, up to 20;
// each slot starts with its field's text (shown and current alike), and a
// dimensioned field's slot with one slot per element.
std::vector<Slot> FillSlots(const EditFieldList& fields, std::string_view data, CodePage cp);

struct SlotsResult {
  bool ok = false;
  std::string data;     // the data area with every changed slot stored (when ok)
  int failedSlot = -1;  // index of the first refused slot
  int failedElement = -1;  // within it, the refused element (from 0); -1 for a plain field
  std::string message;  // why, naming the field
};
// Stores every slot whose text changed into a copy of `data`, in slot order
// (for a dimensioned field, every element whose text changed). Unchanged
// slots and every byte outside the changed slots' own bytes stay as they
// were. Nothing is stored unless every changed slot can be. `data` is the
// record's data area at its real length: a changed slot whose bytes would lie
// past it, or past its field's own length, is refused.
SlotsResult ApplySlots(std::string_view data, const std::vector<Slot>& slots, CodePage cp);

// The message for a character that the code page cannot hold: `text` is the
// UTF-8 text refused, badIndex the character's index among its characters.
std::string CodePageMessage(std::string_view what, std::string_view text, std::size_t badIndex, CodePage cp);

}  // namespace vsk
