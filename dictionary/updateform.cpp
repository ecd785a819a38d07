/*
 * Carries a form's insert, change or delete through to the table and decides whether the form may
 * close. The form edits the table's current row; the copy taken at the start serves only to tell
 * whether that row has changed. Nothing here closes a window: each request returns an answer for
 * the form to act on, and a failed write or delete can be tried again as often as the user agrees.
 */
#include "dictionary/updateform.h"

#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/globals.h"

namespace vsk {

namespace {
constexpr int kRecordInsertError = 14;
constexpr int kRecordUpdateChanging = 16;
constexpr int kRecordUpdateDeleting = 18;
constexpr int kUpdateCancelled = 23;
constexpr int kDuplicateKeyError = 24;
constexpr int kConfirmDelete = 32;
constexpr int kSaveChanges = 33;
}  // namespace

FormRecord::FormRecord(KeyedTable& table, std::vector<UniqueKey> uniqueKeys, std::function<int()> put,
                       std::function<int()> del)
    : table_(table), uniqueKeys_(std::move(uniqueKeys)), put_(std::move(put)), del_(std::move(del)) {}

void FormRecord::takeCopy() { copy_ = table_.CurrentRow(); }

bool FormRecord::changed() const { return table_.CurrentRow() != copy_; }

std::int32_t FormRecord::deleteRecord() {
  if (StandardMessage(kConfirmDelete) != Button::Ok) return kCancelled;
  while (true) {
    if (del_ && del_() == 0) return kCompleted;
    // A requested stop ends the retries before another question is put to the user.
    if (StopRequested()) return kCancelled;
    if (StandardMessage(kRecordUpdateDeleting) != Button::Yes) return kCancelled;
  }
}

FormRecord::Saved FormRecord::save(std::int32_t request) {
  if (request == kInsertRequest) return insert();
  if (request == kChangeRequest) return change();
  return Saved::Done;
}

FormRecord::Saved FormRecord::insert() {
  const int rc = table_.Add();
  if (rc == kNoError) return Saved::Done;
  if (rc == kDuplicateKey) {
    // The lookups below can replace the last error, so it is kept here and put back when none of
    // them finds the record.
    const RunError error = LastError();
    // Which unique key the record repeats: look each one up with the record's
    // own values, keeping the buffer as the user left it.
    const Row record = table_.CurrentRow();
    for (const UniqueKey& k : uniqueKeys_) {
      const int found = table_.Get(k.key);
      table_.SetRow(record);
      if (found == kNoError) {
        StandardMessage(kDuplicateKeyError, k.description);
        return Saved::StayOpen;
      }
    }
    SetLastError(error.code, error.detail);
  }
  StandardMessage(kRecordInsertError);
  return Saved::StayOpen;
}

FormRecord::Saved FormRecord::change() {
  while (true) {
    if (put_ && put_() == 0) return Saved::Done;
    if (StopRequested()) return Saved::CloseUnsaved;
    switch (StandardMessage(kRecordUpdateChanging)) {
      // This continues the while loop, not the switch, so Yes calls put_ again.
      case Button::Yes: continue;
      case Button::No: return Saved::CloseUnsaved;
      default: return Saved::StayOpen;
    }
  }
}

FormRecord::Close FormRecord::closeRequest(std::int32_t request, std::int32_t response,
                                           CloseQuestion question) const {
  // This test must precede changed(): save() does not renew the copy, so a record just saved still
  // differs from it.
  if (response == kCompleted) return Close::Close;
  if (request != kInsertRequest && request != kChangeRequest) return Close::Close;
  if (!changed()) return Close::Close;
  if (question == CloseQuestion::ConfirmCancel)
    return StandardMessage(kUpdateCancelled) == Button::Yes ? Close::Close : Close::StayOpen;
  switch (StandardMessage(kSaveChanges)) {
    case Button::Yes: return Close::Save;
    case Button::No: return Close::Close;
    default: return Close::StayOpen;
  }
}

}  // namespace vsk
