// The delete and write-back operations of the dictionary forms, with their
// standard messages. Each returns 0 when done and 1 when it failed.
#include "dictionary/dictionary.h"

#include "runtime/errors.h"
#include "runtime/messages.h"

namespace vsk {

namespace {

constexpr int kRecordRetrievalError = 35;
constexpr int kUpdateOperationError = 15;
constexpr int kDeleteOperationError = 17;

int PutWithMessages(KeyedTable& table, const char* tableName) {
  int rc = table.Put();
  if (rc == kChangedByOther) {
    StandardMessage(kUpdateOperationError, "Record Changed by Another Station");
    return 1;
  }
  if (rc != kNoError) {
    StandardMessage(kUpdateOperationError, tableName);
    return 1;
  }
  return 0;
}

// Reads the current record again from its position in the first key and deletes it.
int DeleteWithMessages(KeyedTable& table, const char* tableName) {
  const std::string position = table.Position(0);
  if (table.Reget(position) != kNoError || table.Delete() != kNoError) {
    StandardMessage(kDeleteOperationError, tableName);
    return 1;
  }
  return 0;
}

}  // namespace

// Deletes the definitions of one data file from a child table, reading in key
// order from (datnumb, lowest). False when a read or a delete failed.
bool Dictionary::DeleteChildren(KeyedTable& table, int key, std::int32_t datnumb, const char* tableName) {
  const KeyDesc& k = table.desc().keys[key];
  const int owner = table.ColumnIndex(k.components[0]);
  table.ClearRecord();
  Row r = table.CurrentRow();
  r[owner].number = datnumb;
  for (std::size_t i = 1; i < k.components.size(); ++i) {
    int col = table.ColumnIndex(k.components[i]);
    r[col] = LowestValue(table.desc().columns[col]);
  }
  table.SetRow(std::move(r));
  table.Set(key);
  while (true) {
    int rc = table.Next();
    if (rc == kRecordNotAvailable) return true;
    if (rc != kNoError) {
      StandardMessage(kRecordRetrievalError, tableName);
      return false;
    }
    if (table.CurrentRow()[owner].number != datnumb) return true;
    if (table.Delete() != kNoError) {
      StandardMessage(kDeleteOperationError, tableName);
      return false;
    }
  }
}

int Dictionary::DelQrxfil40() {
  const std::string position = Qrxfil40.Position(DAT_KEY1);
  if (!Use(Qrxfld40)) return 1;
  if (!Use(Qrxkey40)) {
    Release(Qrxfld40);
    return 1;
  }
  auto finish = [&](int result) {
    Release(Qrxfld40);
    Release(Qrxkey40);
    return result;
  };
  // Without the entry itself nothing is deleted.
  if (Qrxfil40.Reget(position) != kNoError) {
    StandardMessage(kDeleteOperationError, "Qrxfil40");
    return finish(1);
  }
  const std::int32_t datnumb = Qrxfil40.rec.DATNUMB;
  if (!DeleteChildren(Qrxfld40, FIE_KEY1, datnumb, "Qrxfld40")) return finish(1);
  if (!DeleteChildren(Qrxkey40, KEY_KEY1, datnumb, "Qrxkey40")) return finish(1);
  if (Qrxfil40.Delete() != kNoError) {
    StandardMessage(kDeleteOperationError, "Qrxfil40");
    return finish(1);
  }
  return finish(0);
}

int Dictionary::DelQrxfld40() { return DeleteWithMessages(Qrxfld40, "Qrxfld40"); }
int Dictionary::DelQrxkey40() { return DeleteWithMessages(Qrxkey40, "Qrxkey40"); }
int Dictionary::PutQrxfil40() { return PutWithMessages(Qrxfil40, "Qrxfil40"); }
int Dictionary::PutQrxfld40() { return PutWithMessages(Qrxfld40, "Qrxfld40"); }
int Dictionary::PutQrxkey40() { return PutWithMessages(Qrxkey40, "Qrxkey40"); }

}  // namespace vsk
