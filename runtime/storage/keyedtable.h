#pragma once
// Keyed tables: the storage of the dictionary. One SQLite file, VESKOR22.db, in
// a given directory holds the tables, one column per record field and one index
// per key. Several running copies share the file (WAL journal, busy timeout);
// every value reaches SQL as a bound parameter.
//
// Each table has one record buffer that the operations read into and write
// from: a generic Row, or a C++ struct bound through Table<Rec> below. Every
// operation returns its error code (0 = none) and sets LastError(), with
// SQLite's message as the detail:
//   2 missing storage or table, 5 read-only or locked, 33 no more records,
//   35 not found, 40 duplicate key, 46 an index that fails its check,
//   47 columns that do not match the declaration, 52 already open,
//   89 the row changed since it was read, 90 any other SQLite error.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vsk {

enum class ColumnType { Long, Short, Byte, String };  // int32, int16, uint8, STRING(n)

struct ColumnDesc {
  std::string name;
  ColumnType type = ColumnType::Long;
  int width = 0;  // STRING(n): n
};

struct KeyDesc {
  std::string name;                     // also the index's name, e.g. "FIE_KEY4"
  std::vector<std::string> components;  // column names, compared in this order
  bool unique = false;                  // duplicates not allowed
  bool caseSensitive = false;           // text components compare case (else without)
};

struct TableDesc {
  std::string name;  // the SQL table, e.g. "Qrxfil40"
  std::vector<ColumnDesc> columns;
  std::vector<KeyDesc> keys;
};

// One field's value in a generic row: LONG/SHORT/BYTE in `number`, STRING in `text`.
struct Value {
  std::int64_t number = 0;
  std::string text;
  bool operator==(const Value&) const = default;
};
using Row = std::vector<Value>;  // one Value per column, in declaration order

// The run time's open modes: read and write, or read only; others may always
// read and write (0x42 and 0x40).
enum class TableAccess { ReadWriteShared = 0x42, ReadOnlyShared = 0x40 };

// The storage file of a directory: directory + "/VESKOR22.db".
std::string StoragePath(const std::string& directory);
// How long an operation waits for another copy's lock before failing with 5.
void SetStorageBusyTimeout(int milliseconds);

// The lowest and highest values a column's key component can take (for
// positioning at the start or end of a partial key).
Value LowestValue(const ColumnDesc& column);
Value HighestValue(const ColumnDesc& column);

// A column that storage files written before it existed lack. The migration
// step adds it to `table` (blank or 0 in the rows already there, or the value
// of `fill`, an SQL expression over the row's other columns, fitted to the
// column) and makes the table's keys over it as declared.
struct ColumnAddition {
  std::string table;
  std::string column;  // declared in the table's TableDesc
  std::string fill;    // "" for blank or 0
};

// Brings the storage file of a directory up to date with the tables'
// declarations, once, before any of them is opened: when a column of `steps`
// is missing, the file is copied to VESKOR22.db.bak and every missing column
// is added in one transaction. Only adds columns and builds their keys;
// nothing stored is removed. Safe when several copies do it at once (the
// first one migrates, the others find nothing left to do). A missing storage
// file or table is left to Create. 0, or the error code (5 when another copy
// holds the file longer than the busy timeout).
class KeyedTable;
int MigrateStorage(const std::string& directory, const std::vector<const KeyedTable*>& tables,
                   const std::vector<ColumnAddition>& steps);

// Connects a record struct to the generic row of its table.
class RecordBinder {
 public:
  virtual ~RecordBinder() = default;
  virtual void ToRow(Row& row) const = 0;
  // The row that Add and Put store and Get looks for (the record completed by its layout).
  virtual void ToWrittenRow(Row& row) const { ToRow(row); }
  virtual void FromRow(const Row& row) = 0;
  virtual void Clear() = 0;
};

class KeyedTable {
 public:
  // name: the table's name in messages (defaults to desc.name).
  KeyedTable(TableDesc desc, std::string directory, std::string name = {});
  virtual ~KeyedTable();
  KeyedTable(const KeyedTable&) = delete;
  KeyedTable& operator=(const KeyedTable&) = delete;

  const TableDesc& desc() const;
  const std::string& name() const;
  const std::string& directory() const;
  bool IsOpen() const;
  TableAccess access() const;

  // Creates the storage file and the table with its indexes where missing;
  // an existing table is left as it is.
  int Create();
  // True when the last Create failed because another connection (another
  // copy of the program) held the storage's write lock past the busy timeout.
  bool createBusy() const;
  int Open(TableAccess access = TableAccess::ReadWriteShared);
  void Close();
  // Rebuilds every key of the table (REINDEX; an index that is missing or
  // declared otherwise is made again). Works on a closed table.
  int BuildKeys();

  // Reads the record whose key components equal the buffer's (the first one
  // in key order); 35 when there is none. Positions the key there.
  int Get(int key);
  // Positions at the start of the key's order: Next reads the first record,
  // Previous the last.
  int SetOrder(int key);
  // Positions at the buffer's key component values: Next reads the first
  // record at or after them, Previous the last record at or before them.
  int Set(int key);
  // Read the next / previous record in key order; 33 at the end.
  int Next();
  int Previous();
  // Adds the buffer as a new record, which becomes the current one. Its
  // position is one no record of the storage ever had (the highest given is
  // kept in the file's user version).
  int Add();
  // Writes the buffer back over the current record, unless the stored row is
  // no longer the one read (89).
  int Put();
  // Deletes the current record.
  int Delete();

  // An opaque text for the current record in a key's order ("" when none).
  std::string Position(int key) const;
  // Reads the record of a position again: 35 when it is gone or when the
  // record there no longer has the key values the position was taken with.
  int Reget(std::string_view position);
  // Positions the key at a position: Next and Previous both read that record
  // first (or, when it is gone, its neighbour in key order; a position taken
  // in another key's order needs the record itself, else 35).
  int Reset(int key, std::string_view position);

  // Batch: the writes up to Commit become one transaction.
  int Begin();
  int Commit();
  int Rollback();

  int Records(std::int64_t& count);

  // The record buffer as a generic row, for code that works on any table.
  Row CurrentRow() const;
  void SetRow(Row row);
  void ClearRecord();
  int ColumnIndex(std::string_view column) const;  // -1 when there is none
  bool HasCurrentRecord() const;

 protected:
  void Bind(RecordBinder* binder);

 private:
  friend int MigrateStorage(const std::string&, const std::vector<const KeyedTable*>&,
                            const std::vector<ColumnAddition>&);

  struct State;
  std::unique_ptr<State> s_;
};

// ---------------------------------------------------------------------------
// A table whose record buffer is a struct: `rec` is the buffer.

template <class Rec>
struct FieldBinding {
  ColumnDesc column;
  std::variant<std::int32_t Rec::*, std::int16_t Rec::*, std::uint8_t Rec::*, std::string Rec::*> member;
};

template <class Rec>
FieldBinding<Rec> LongField(std::string name, std::int32_t Rec::*m) {
  return {{std::move(name), ColumnType::Long, 0}, m};
}
template <class Rec>
FieldBinding<Rec> ShortField(std::string name, std::int16_t Rec::*m) {
  return {{std::move(name), ColumnType::Short, 0}, m};
}
template <class Rec>
FieldBinding<Rec> ByteField(std::string name, std::uint8_t Rec::*m) {
  return {{std::move(name), ColumnType::Byte, 0}, m};
}
template <class Rec>
FieldBinding<Rec> StringField(std::string name, int width, std::string Rec::*m) {
  return {{std::move(name), ColumnType::String, width}, m};
}

template <class Rec>
struct RecordLayout {
  std::string table;
  std::vector<FieldBinding<Rec>> fields;
  std::vector<KeyDesc> keys;
  // Fields that others of the record decide, completed in the row that Add
  // and Put store and Get looks for (the buffer itself is left as it is until
  // a write succeeds).
  void (*complete)(Rec&) = nullptr;

  TableDesc Desc() const {
    TableDesc d{table, {}, keys};
    for (const auto& f : fields) d.columns.push_back(f.column);
    return d;
  }
};

template <class Rec>
class Table : public KeyedTable {
 public:
  Table(const RecordLayout<Rec>& layout, std::string directory, std::string name = {})
      : KeyedTable(layout.Desc(), std::move(directory), std::move(name)), binder_(layout, rec) {
    Bind(&binder_);
  }

  Rec rec{};  // the record buffer

 private:
  class Binder : public RecordBinder {
   public:
    Binder(const RecordLayout<Rec>& layout, Rec& rec)
        : fields_(layout.fields), complete_(layout.complete), rec_(rec) {}
    void ToRow(Row& row) const override { Fill(rec_, row); }
    void ToWrittenRow(Row& row) const override {
      if (!complete_) return Fill(rec_, row);
      Rec r = rec_;
      complete_(r);
      Fill(r, row);
    }
    void FromRow(const Row& row) override {
      for (std::size_t i = 0; i < fields_.size() && i < row.size(); ++i) {
        std::visit(
            [&](auto m) {
              using M = std::remove_reference_t<decltype(rec_.*m)>;
              if constexpr (std::is_same_v<M, std::string>)
                rec_.*m = row[i].text;
              else
                rec_.*m = static_cast<M>(row[i].number);
            },
            fields_[i].member);
      }
    }
    void Clear() override { rec_ = Rec{}; }

   private:
    void Fill(const Rec& from, Row& row) const {
      row.assign(fields_.size(), Value{});
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::visit(
            [&](auto m) {
              if constexpr (std::is_same_v<decltype(m), std::string Rec::*>)
                row[i].text = from.*m;
              else
                row[i].number = from.*m;
            },
            fields_[i].member);
      }
    }
    std::vector<FieldBinding<Rec>> fields_;
    void (*complete_)(Rec&);
    Rec& rec_;
  };
  Binder binder_;
};

}  // namespace vsk
