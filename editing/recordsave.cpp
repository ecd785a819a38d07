/*
 * Writes an edited record or memo back only while the file still holds what the user was shown. A
 * record save makes a checked write; when that finds other bytes, CompareRecord sorts out who
 * changed what, and the answer is either a refusal or an offer to merge. A merge goes through the
 * same checked write again, now expecting the bytes last seen, so a further change by another
 * program is caught too. Memos are never merged. The outcome, with the title and text of a
 * refusal, travels back in the report.
 */
#include "editing/recordsave.h"

#include <algorithm>

#include "format/record.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk {

namespace {

bool Differs(const std::string& a, const std::string& b, std::size_t from, std::size_t size) {
  // A range past the end of both areas counts as equal. When only one area is too short, its part
  // is empty or cut, and so differs: from 6, size 4, against areas of 6 and 10 bytes compares
  // nothing with 4 bytes. The min calls keep substr from throwing.
  if (from >= a.size() && from >= b.size()) return false;
  const std::string_view x = std::string_view(a).substr(std::min(from, a.size()), size);
  const std::string_view y = std::string_view(b).substr(std::min(from, b.size()), size);
  return x != y;
}

std::size_t FieldSize(const EditField& f) {
  // An array is measured as a whole, so 12 elements of 4 bytes cover 48. A negative length becomes
  // 0, and an empty range never differs.
  const std::size_t n = f.shape.empty() ? 1 : ElementCount(f.shape);
  return n * static_cast<std::size_t>(std::max(f.FldLength, 0));
}

// The field's text as the form shows it, over a data area.
std::string ShownText(const EditField& f, const std::string& data, CodePage cp) {
  const std::vector<Slot> slots = FillSlots({f}, data, cp);
  return slots.empty() ? std::string() : slots.front().shownText;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

std::string Label(const EditField& f) { return Clip(f.FldName); }

}  // namespace

std::vector<FileField> FileFields(const ScanFile& scan, CodePage cp) {
  std::vector<FileField> out;
  for (std::size_t i = 0; i < scan.head.fields.size(); ++i) {
    const FieldDescriptor& d = scan.head.fields[i];
    const ArrayShape shape = FieldShape(scan.head, i);
    const std::size_t n = shape.empty() ? 1 : ElementCount(shape);
    // The size spans all elements of an array, and the name is converted to UTF-8 because it ends
    // up in the question shown to the user.
    out.push_back({BytesToUtf8(Clip(d.FldName), cp), d.FldOffset, n * d.FldLength});
  }
  return out;
}

RecordComparison CompareRecord(const RecordEdit& edit, const std::string& now, std::size_t headSize,
                               const std::vector<FileField>& fileFields) {
  RecordComparison c;
  const std::string& was = edit.original;
  // Field offsets count from the start of the data area, so the head is cut off all three versions
  // before any field is compared.
  const std::string data0 = was.substr(std::min(headSize, was.size()));
  const std::string dataNow = now.substr(std::min(headSize, now.size()));
  const std::string dataTyped = edit.edited.substr(std::min(headSize, edit.edited.size()));

  // What the user changed, with the text typed.
  std::vector<std::string> typed;
  std::vector<const EditField*> mine;
  for (const EditField& f : edit.fields) {
    if (!Differs(data0, dataTyped, static_cast<std::size_t>(f.FldOffset), FieldSize(f))) continue;
    mine.push_back(&f);
    typed.push_back(Label(f) + ": " + ShownText(f, dataTyped, edit.codePage));
  }
  for (std::size_t i = 0; i < typed.size(); ++i) c.typed += (i ? "; " : "") + typed[i];
  // The write was turned down although the bytes are those first shown, so there is no change to
  // describe. A held mark in the status byte must then have been there when the record was shown.
  if (now == was) {
    const bool held = headSize == kRecordHeadSize && !now.empty() && (static_cast<unsigned char>(now[0]) & kStatusHeld);
    c.kind = held ? RecordComparison::Held : RecordComparison::Unchanged;
    return c;
  }
  if (headSize == kRecordHeadSize && !now.empty() && !was.empty()) {
    const auto status = static_cast<unsigned char>(now[0]);
    // Only a deletion made since the record was shown counts here; a record already deleted at
    // that time goes on to the later tests. Deleted is tested before held, so a record marked as
    // both is reported as deleted.
    if ((status & kStatusDeleted) && !(static_cast<unsigned char>(was[0]) & kStatusDeleted)) {
      c.kind = RecordComparison::Deleted;
      return c;
    }
    if (status & kStatusHeld) {
      c.kind = RecordComparison::Held;
      return c;
    }
  }
  // From here on both versions have the same length and are not empty, which the indexing of
  // data0, now[0] and was[0] below relies on.
  if (now.size() != was.size()) {  // the record is no longer whole in the file
    c.kind = RecordComparison::Deleted;
    return c;
  }

  // What the other program changed, by the file's fields.
  std::vector<bool> named(dataNow.size(), false);
  for (const FileField& f : fileFields) {
    if (!Differs(data0, dataNow, f.offset, f.size)) continue;
    if (std::find(c.otherFields.begin(), c.otherFields.end(), f.name) == c.otherFields.end())
      c.otherFields.push_back(f.name);
    // Marks the bytes a named field accounts for. What differs among the unmarked ones is reported
    // once, however many bytes it is.
    for (std::size_t b = f.offset; b < f.offset + f.size && b < named.size(); ++b) named[b] = true;
  }
  for (std::size_t b = 0; b < dataNow.size(); ++b) {
    if (!named[b] && data0[b] != dataNow[b]) {
      c.otherFields.push_back("bytes outside the fields");
      break;
    }
  }
  if (headSize >= 1 && now[0] != was[0]) c.otherFields.push_back("the status");
  if (headSize == kRecordHeadSize && now.compare(1, 4, was, 1, 4) != 0) c.otherFields.push_back("the memo pointer");

  std::vector<std::string> both;
  // A field both sides changed is a conflict even when both arrived at the same value, and two
  // different elements of one array field conflict as well, since the field is compared whole.
  for (const EditField* f : mine) {
    if (!Differs(data0, dataNow, static_cast<std::size_t>(f->FldOffset), FieldSize(*f))) continue;
    both.push_back(Label(*f) + " is now " + ShownText(*f, dataNow, edit.codePage) + " (you typed " +
                   ShownText(*f, dataTyped, edit.codePage) + ")");
  }
  if (!both.empty()) {
    c.kind = RecordComparison::SameField;
    for (std::size_t i = 0; i < both.size(); ++i) c.conflicts += (i ? "; " : "") + both[i];
    return c;
  }
  c.kind = RecordComparison::OthersOnly;
  // The record as it is now, with the bytes the user changed.
  c.merged = now;
  // Starting after the head keeps the status and memo pointer as the file has them now. Copying
  // single bytes works only because shared fields were refused above: with "100" shown, "120"
  // typed and "105" in the file, it would make "125", which nobody entered.
  for (std::size_t b = headSize; b < c.merged.size() && b < edit.edited.size() && b < was.size(); ++b) {
    if (edit.edited[b] != was[b]) c.merged[b] = edit.edited[b];
  }
  return c;
}

std::string RecordLockedText(std::int64_t record) {
  return "Another program holds record " + std::to_string(record) + ". Nothing was written; try again.";
}

std::string FileRefusesText(const std::string& shortName, WriteOutcome why) {
  return "The header of " + shortName + " now says the file is " +
         (why == WriteOutcome::FileLocked ? "locked" : "read only") + ". Nothing was written.";
}

namespace {

CheckedWrite Run(const SaveDialogue& d, const std::function<CheckedWrite()>& attempt) {
  const RetryPlan plan = d.retry;
  // The lambda refers to attempt and to the local plan, so d.run must be done with it before
  // returning and must hand back its result.
  auto retrying = [&] { return RetryWhileLocked(attempt, plan); };
  return d.run ? d.run(retrying) : retrying();
}

void Tell(const SaveDialogue& d, const std::string& title, const std::string& text, std::string& t, std::string& x) {
  t = title;
  x = text;
  // The title and text are stored in the report first, so a caller without a tell function can
  // still show them.
  if (d.tell) d.tell(title, text);
}

}  // namespace

SaveReport SaveRecordEdit(ScanFile& scan, const RecordEdit& edit, const SaveDialogue& dialogue) {
  SaveReport report;
  const CFH cfh = scan.head.cfh;
  const std::size_t headSize = scan.kind() == RecordKind::Clarion ? kRecordHeadSize : 1;
  const std::vector<FileField> fields = FileFields(scan, edit.codePage);
  const std::string n = std::to_string(edit.record);
  std::string expected = edit.original;
  std::string wanted = edit.edited;
  // Another round is made only after the user agrees to a merge; every other outcome returns.
  for (;;) {
    BinFile& data = scan.data();
    const CheckedWrite w =
        Run(dialogue, [&] { return SaveRecordChecked(data, cfh, edit.position, expected, wanted); });
    if (!w.found.empty()) report.now = w.found.front();
    switch (w.outcome) {
      case WriteOutcome::Written:
        report.end = SaveEnd::Saved;
        report.landedOn = expected;
        report.written = wanted;
        report.regions = w.written;
        return report;
      case WriteOutcome::Locked:
        report.end = SaveEnd::Locked;
        report.rc = w.rc;
        report.error = w.error;
        Tell(dialogue, "Record Locked", RecordLockedText(edit.record), report.title, report.text);
        return report;
      case WriteOutcome::FileLocked:
      case WriteOutcome::FileReadOnly:
        report.end = SaveEnd::Refused;
        Tell(dialogue, "Record Not Saved", FileRefusesText(scan.ShortName(), w.outcome), report.title, report.text);
        return report;
      case WriteOutcome::Failed:
        report.end = SaveEnd::Failed;
        report.rc = w.rc;
        report.error = w.error;
        // Nothing is told to the user here; the caller has rc and error to report from.
        return report;
      case WriteOutcome::Held:
      case WriteOutcome::Changed: break;
    }
    // The comparison is always with the record as first shown, not with expected. After a second
    // foreign change the question therefore names everything changed since then, and the merge is
    // built afresh from the latest bytes.
    const RecordComparison c = CompareRecord(edit, report.now, headSize, fields);
    const std::string kept = c.typed.empty() ? "" : " You typed: " + c.typed + ".";
    switch (c.kind) {
      case RecordComparison::OthersOnly: {
        const std::string question = "Another program changed " + Joined(c.otherFields) + " of record " + n +
                                     " since it was shown. Write your changes onto the record as it is now?";
        report.title = "Record Changed";
        report.text = question;
        // Without an askYesNo function the answer counts as No, so a merge is never written
        // unasked.
        if (!dialogue.askYesNo || !dialogue.askYesNo("Record Changed", question)) {
          report.end = SaveEnd::Declined;
          return report;
        }
        // The same check, against the record as it was just seen.
        expected = report.now;
        // The next round expects the bytes the user was just asked about. If they change again
        // before the write, the check fails and the question is put anew.
        wanted = c.merged;
        continue;
      }
      case RecordComparison::SameField:
        report.end = SaveEnd::Refused;
        Tell(dialogue, "Record Changed",
             "Another program changed record " + n + " since it was shown: " + c.conflicts + ". Nothing was written.",
             report.title, report.text);
        return report;
      case RecordComparison::Deleted:
        report.end = SaveEnd::Refused;
        Tell(dialogue, "Record Changed",
             "Another program changed record " + n + " since it was shown: it deleted the record. Nothing was written." +
                 kept,
             report.title, report.text);
        return report;
      case RecordComparison::Held:
      case RecordComparison::Unchanged:  // held, and held when shown
        report.end = SaveEnd::Refused;
        Tell(dialogue, "Record Changed",
             "Another program holds record " + n + " for a change of its own (the record is marked held). Nothing was written." +
                 kept,
             report.title, report.text);
        return report;
    }
  }
}

MemoSaveReport SaveMemoEdit(ScanFile& scan, std::int64_t record, std::int64_t p, const std::string& oldText,
                            const std::string& newText, const SaveDialogue& dialogue) {
  MemoSaveReport report;
  BinFile& memo = scan.memo();
  BinFile& data = scan.data();
  const CheckedWrite w = Run(dialogue, [&] {
    // The memo is what gets written, but permission comes from the header of the data file, so
    // that header is consulted as part of the checked write.
    return SaveMemoChecked(memo, p, oldText, newText, [&](const std::vector<std::string>&) { return HeaderAllowsWrite(data); });
  });
  const std::string n = std::to_string(record);
  switch (w.outcome) {
    case WriteOutcome::Written:
      report.end = SaveEnd::Saved;
      report.regions = w.written;
      break;
    case WriteOutcome::Locked:
      report.end = SaveEnd::Locked;
      report.rc = w.rc;
      report.error = w.error;
      Tell(dialogue, "Record Locked", RecordLockedText(record), report.title, report.text);
      break;
    case WriteOutcome::FileLocked:
    case WriteOutcome::FileReadOnly:
      report.end = SaveEnd::Refused;
      Tell(dialogue, "Memo Not Saved", FileRefusesText(scan.ShortName(), w.outcome), report.title, report.text);
      break;
    // Unlike a record, a memo has no fields to tell the two changes apart by, so any difference
    // ends in a refusal.
    case WriteOutcome::Changed:
    case WriteOutcome::Held:
      report.end = SaveEnd::Refused;
      Tell(dialogue, "Record Changed",
           "Another program changed the memo of record " + n + " since it was shown. Nothing was written.",
           report.title, report.text);
      break;
    case WriteOutcome::Failed:
      report.end = SaveEnd::Failed;
      report.rc = w.rc;
      report.error = w.error;
      break;
  }
  return report;
}

}  // namespace vsk
