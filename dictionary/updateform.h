#pragma once
// The update-form behaviour shared by the dictionary's forms (PckEdt,
// UpdQrxfld40, UpdQrxkey40): the copy of the record taken at the start for
// change detection, the delete request with its confirmation, saving an
// insert (with the duplicate-key report) or a change (with its retries), and
// the question asked when a changed record is closed. Toolkit-free; the form
// windows call it and act on its answers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/storage/keyedtable.h"

namespace vsk {

struct UniqueKey {
  int key;                  // a unique key of the table, tested in this order
  std::string description;  // as the "Duplicate Key Error" names it ("By Number")
};

// What a form asks when a changed record is about to be closed.
enum class CloseQuestion {
  ConfirmCancel,  // "Are you sure you want to cancel?" (Yes, No)
  OfferSave,      // "Do you want to save the changes to this record?" (Yes, No, Cancel)
};

class FormRecord {
 public:
  // put and del: the table's write-back and delete operations (0 done, 1 failed,
  // with their own messages shown).
  FormRecord(KeyedTable& table, std::vector<UniqueKey> uniqueKeys, std::function<int()> put,
             std::function<int()> del);

  // Takes the copy of the record buffer that changes are detected against.
  void takeCopy();
  // The buffer differs from the copy.
  bool changed() const;

  // A delete request: "Confirm Delete", then the delete with its retries.
  // Returns the response (kCompleted or kCancelled).
  std::int32_t deleteRecord();

  enum class Saved {
    Done,          // saved: the form closes with response 1
    StayOpen,      // back to the form's first field
    CloseUnsaved,  // the user gave up: the form closes with response 2
  };
  // OK for an insert (add, reporting a duplicated key or another error) or a
  // change (write back, offering to try again).
  Saved save(std::int32_t request);

  enum class Close {
    Close,     // close with the response as it is
    StayOpen,  // back to the form's first field
    Save,      // save as OK does, and close when that completes
  };
  // The close request: asks when the record was changed and not yet saved.
  Close closeRequest(std::int32_t request, std::int32_t response, CloseQuestion question) const;

 private:
  Saved insert();
  Saved change();

  KeyedTable& table_;
  std::vector<UniqueKey> uniqueKeys_;
  std::function<int()> put_;
  std::function<int()> del_;
  Row copy_;
};

}  // namespace vsk
