#include "editing/ui/changerecord.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <memory>
#include <thread>

#include "editing/recordsave.h"
#include "editing/ui/filscan.h"
#include "editing/ui/reports.h"
#include "format/paths.h"
#include "format/record.h"
#include "runtime/codepage.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/globals.h"

namespace vsk {

CheckedWrite RunOffTheWindow(const std::function<CheckedWrite()>& attempt) {
  // The window keeps painting while the attempts (and their waits for a
  // lock) run; the user's input waits, so nothing closes the files meanwhile.
  CheckedWrite result;
  QEventLoop loop;
  std::thread worker([&] {
    result = attempt();
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  // The attempt's failure, which the window reports, comes back with it.
  RestoreLastError(result.error);
  return result;
}

SaveDialogue WindowDialogue() {
  SaveDialogue d;
  d.askYesNo = [](const std::string& title, const std::string& text) { return AskYesNo(title, text); };
  d.tell = [](const std::string& title, const std::string& text) { ShowWarning(title, text); };
  d.run = RunOffTheWindow;
  return d;
}

MemoAccess ScanMemoAccess(ScanFile& scan, std::int64_t record, ChangeSink saved) {
  MemoAccess a;
  // The memo file keeps its failure; the window's thread takes it as its last
  // error for the message that reports it.
  a.read = [&scan](std::int64_t p, std::string& text) {
    const int rc = scan.ReadMemoChain(p, text);
    if (rc != 0) RestoreLastError(scan.memo().error());
    return rc;
  };
  a.write = [&scan](std::int64_t p, std::string_view text) {
    const int rc = scan.WriteMemoChain(p, text);
    if (rc != 0) RestoreLastError(scan.memo().error());
    return rc;
  };
  a.save = [&scan, record, saved](std::int64_t p, const std::string& oldText, const std::string& newText) {
    SaveDialogue d = WindowDialogue();
    d.tell = nullptr;  // the editor says it, with what became of the text
    MemoSaveReport r = SaveMemoEdit(scan, record, p, oldText, newText, d);
    if (r.end == SaveEnd::Saved && saved) saved({record, true, r.regions});
    return r;
  };
  a.limit = scan.head.cfh.MEMOLEN > 0 ? static_cast<std::size_t>(scan.head.cfh.MEMOLEN) : 0;
  a.fileName = ShortName(scan.memo().path());
  return a;
}

ChangeResult ChangeRecord(ScanFile& scan, const EditFieldList& fields, const RowPosition& row, bool readOnly,
                          CodePage cp, const ChangeSink& saved) {
  scan.GetKeyPos(row);
  if (scan.LoadRecord(row.record) != kRecordLoaded) return ChangeResult::NoRecord;

  // The form runs its own event loop; keep the loaded record and its place
  // here, so that whatever else uses the scan's record buffer meanwhile, the
  // write goes back over this record with this record's head.
  const CLV loaded = scan.clv;
  const std::int64_t position = scan.recordPosition;
  const RecordKind kind = scan.kind();
  const std::size_t head = kind == RecordKind::Clarion ? kRecordHeadSize : 1;
  const std::size_t taken = static_cast<std::size_t>(std::max(RecordBytes(scan.head.cfh), 0));
  const std::size_t dataLength = std::min(taken > head ? taken - head : 0, loaded.RECDATA.size());
  std::string data = loaded.RECDATA.substr(0, dataLength);

  RecordFormInput input;
  input.fields = fields;
  input.deleted = kind == RecordKind::DBase && IsDeleted(loaded, kind);
  input.recordDeleted = IsDeleted(loaded, kind);
  // A deleted record's chain links the deleted records, not a memo.
  input.memoPointer = IsDeleted(loaded, kind) ? 0 : scan.MemoPointer();
  input.memo = ScanMemoAccess(scan, row.record, saved);
  input.shortName = scan.ShortName();
  input.readOnly = readOnly;
  input.codePage = cp;
  // The file's keys, by where their component fields lie in the data area.
  for (std::size_t k = 0; k < scan.head.keys.size(); ++k) {
    const KeyDescriptor& key = scan.head.keys[k];
    EditKey edit;
    edit.name = BytesToUtf8(Clip(key.KeyName), cp) + " (" + ShortName(KeyFilePath(scan.path(), static_cast<int>(k) + 1)) + ")";
    for (const KeyComponent& c : key.components) {
      if (c.CompField < 1 || c.CompField > scan.head.fields.size()) continue;
      const FieldDescriptor& f = scan.head.fields[c.CompField - 1u];
      edit.components.push_back({int{f.FldOffset}, int{f.FldLength}});
    }
    input.keys.push_back(std::move(edit));
  }

  // The save, from the form's OK: over the record as it was shown, after
  // the comparison with what the file holds now.
  const CFH cfh = scan.head.cfh;
  auto shown = std::make_shared<std::string>(RawRecord(cfh, loaded));
  RecordEdit edit;
  edit.record = row.record;
  edit.position = position;
  edit.fields = fields;
  edit.codePage = cp;
  input.save = [&scan, &edit, shown, loaded, cfh, head, row, &saved](const std::string& typed) {
    edit.original = *shown;
    CLV changed = loaded;
    changed.RECDATA.replace(0, typed.size(), typed);
    edit.edited = RawRecord(cfh, changed);
    ClearLastError();
    const SaveReport r = SaveRecordEdit(scan, edit, WindowDialogue());
    FormSave f;
    switch (r.end) {
      case SaveEnd::Saved:
        f.end = FormSave::Written;
        if (saved) saved({row.record, false, r.regions});
        break;
      case SaveEnd::Failed:
        ShowWarning("Record Write Error", "Record " + std::to_string(row.record) + " was not saved in " +
                                              scan.ShortName() + ".  Error: " + FailureReason(r.rc) + ".");
        f.end = FormSave::Failed;
        break;
      case SaveEnd::Refused:
        // The form shows the record as it is now, and saves onto that next.
        if (r.now.size() == shown->size()) {
          *shown = r.now;
          f.showNow = r.now.substr(std::min(head, r.now.size()), typed.size());
        }
        break;
      case SaveEnd::Declined:
      case SaveEnd::Locked: break;
    }
    return f;
  };
  const std::string path = scan.path();
  const BinFile::Mask mask = scan.data().mask();
  input.changedInFile = [shown, path, position, mask] {
    const std::optional<std::string> now = ReadAnew(path, position, shown->size(), mask);
    return now && *now != *shown;
  };

  FilScan form(std::move(input), data);
  const int response = form.runModal(kChangeRequest);
  if (response != kCompleted) return ChangeResult::Cancelled;
  if (form.saveFailed()) return ChangeResult::WriteFailed;
  if (!form.changed()) return ChangeResult::Unchanged;
  return ChangeResult::Saved;
}

}  // namespace vsk
