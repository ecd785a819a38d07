#include "scanner/undo.h"

#include "runtime/errors.h"

namespace vsk {

std::vector<ChangedBytes> JournalBytes(const SavedChange& change) {
  std::vector<ChangedBytes> out;
  for (const CheckedRegion& r : change.regions) {
    if (r.expected == r.wanted) continue;  // a block the change left as it was
    out.push_back({change.memo ? 1 : 0, r.pos, r.expected, r.wanted});
  }
  return out;
}

namespace {

std::string What(const JournalEntry& e) {
  return (e.memo ? "the memo of record " : "record ") + std::to_string(e.record) + " saved at " + e.at;
}

// Why the file no longer holds what the change left there: a later change
// of the same record in the journal, or another program.
std::string CameSince(Journal& journal, const JournalEntry& e) {
  for (const JournalEntry& later : journal.Changes(e.file)) {
    if (later.id <= e.id) break;
    if (!later.undone && later.record == e.record && later.memo == e.memo)
      return "the change of " + What(later) + " came since; undo that one first.";
  }
  return "another program changed it since.";
}

}  // namespace

UndoReport ApplyJournalEntry(ScanFile& scan, Journal& journal, const JournalEntry& e, bool undo,
                             const std::function<CheckedWrite(const std::function<CheckedWrite()>&)>& run) {
  UndoReport report;
  report.record = e.record;
  const char* verb = undo ? "Undo Change" : "Redo Change";
  std::vector<CheckedRegion> data, memo;
  for (const ChangedBytes& b : e.bytes) {
    CheckedRegion r{b.position, undo ? b.after : b.before, undo ? b.before : b.after};
    (b.file == 1 ? memo : data).push_back(std::move(r));
  }
  if (!memo.empty() && !scan.memo().IsOpen()) {
    report.end = UndoReport::Failed;
    report.title = verb;
    report.text = "The memo file of " + scan.ShortName() + " is not open: nothing was written.";
    return report;
  }
  auto attempt = [&]() -> CheckedWrite {
    BinFile& d = scan.data();
    if (!data.empty()) {
      // A record: the held bit and the header checked as for a save.
      if (data.size() == 1 && memo.empty())
        return SaveRecordChecked(d, scan.head.cfh, data[0].pos, data[0].expected, data[0].wanted);
      return WriteChecked(d, data, [&](const std::vector<std::string>&) { return HeaderAllowsWrite(d); });
    }
    return WriteChecked(scan.memo(), memo, [&](const std::vector<std::string>&) { return HeaderAllowsWrite(d); });
  };
  const CheckedWrite w = run ? run([&] { return RetryWhileLocked(attempt); }) : RetryWhileLocked(attempt);
  switch (w.outcome) {
    case WriteOutcome::Written:
      report.end = UndoReport::Done;
      if (!journal.SetUndone(e.id, undo)) {
        report.title = verb;
        report.text = "The change was written, but the journal could not be brought up to date: " + journal.why();
      }
      return report;
    case WriteOutcome::Changed:
      report.end = UndoReport::Changed;
      report.text = "Nothing was written: " + What(e) + " is no longer what the file holds; " + CameSince(journal, e);
      break;
    case WriteOutcome::Held:
      report.end = UndoReport::Changed;
      report.text = "Nothing was written: another program holds record " + std::to_string(e.record) + ".";
      break;
    case WriteOutcome::Locked:
      report.end = UndoReport::Locked;
      report.text = RecordLockedText(e.record);
      break;
    case WriteOutcome::FileLocked:
    case WriteOutcome::FileReadOnly:
      report.end = UndoReport::Refused;
      report.text = FileRefusesText(scan.ShortName(), w.outcome);
      break;
    case WriteOutcome::Failed:
      report.end = UndoReport::Failed;
      report.text = "Nothing was written: " +
                    (w.error.detail.empty() ? std::string("the write failed") : w.error.detail) + ".";
      break;
  }
  report.title = verb;
  return report;
}

UndoReport UndoLast(ScanFile& scan, Journal& journal,
                    const std::function<CheckedWrite(const std::function<CheckedWrite()>&)>& run) {
  const std::optional<JournalEntry> e = journal.LastDone(IdentityOf(scan.path()));
  if (!e) return {UndoReport::Nothing, 0, "Undo Change", "There is no change of this file to undo."};
  return ApplyJournalEntry(scan, journal, *e, true, run);
}

UndoReport RedoLast(ScanFile& scan, Journal& journal,
                    const std::function<CheckedWrite(const std::function<CheckedWrite()>&)>& run) {
  const std::optional<JournalEntry> e = journal.LastUndone(IdentityOf(scan.path()));
  if (!e) return {UndoReport::Nothing, 0, "Redo Change", "There is no undone change of this file to redo."};
  return ApplyJournalEntry(scan, journal, *e, false, run);
}

}  // namespace vsk
