#include "editing/ui/changerecord.h"

#include <algorithm>

#include "editing/ui/filscan.h"
#include "editing/ui/reports.h"
#include "format/paths.h"
#include "format/record.h"
#include "runtime/codepage.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/globals.h"

namespace vsk {

MemoAccess ScanMemoAccess(ScanFile& scan) {
  MemoAccess a;
  a.read = [&scan](std::int64_t p, std::string& text) { return scan.ReadMemoChain(p, text); };
  a.write = [&scan](std::int64_t p, std::string_view text) { return scan.WriteMemoChain(p, text); };
  a.limit = scan.head.cfh.MEMOLEN > 0 ? static_cast<std::size_t>(scan.head.cfh.MEMOLEN) : 0;
  a.fileName = ShortName(scan.memo().path());
  return a;
}

ChangeResult ChangeRecord(ScanFile& scan, const EditFieldList& fields, const RowPosition& row, bool readOnly,
                          CodePage cp) {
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
  input.memo = ScanMemoAccess(scan);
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

  FilScan form(std::move(input), data);
  const int response = form.runModal(kChangeRequest);
  if (response != kCompleted) return ChangeResult::Cancelled;
  if (!form.changed()) return ChangeResult::Unchanged;

  scan.clv = loaded;
  scan.clv.RECDATA.replace(0, data.size(), data);
  scan.recordPosition = position;
  ClearLastError();
  const int rc = scan.SaveRecord();
  if (rc != 0) {
    ShowWarning("Record Write Error", "Record " + std::to_string(row.record) + " was not saved in " +
                                          scan.ShortName() + ".  Error: " + FailureReason(rc) + ".");
    return ChangeResult::WriteFailed;
  }
  return ChangeResult::Saved;
}

}  // namespace vsk
