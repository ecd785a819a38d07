#pragma once
// A table's rows made on other threads while one thread inserts them. A tape
// holds rows value by value as the table stores them (an integer, a real,
// UTF-8 text or NULL): a thread reading a range of records writes its rows
// onto a tape in memory, converting texts and decimals on the way, and the
// thread that owns the table replays the tapes in record order, binding the
// values as they lie (a whole insert statement's rows at a time, where the
// tape holds them). A tape without an output hands each value straight to
// its table, as the table's own row writer.
#include <cstddef>
#include <string_view>

#include "export/output.h"
#include "export/sqlitewriter.h"
#include "runtime/codepage.h"

namespace vsk {

class RowTape {
 public:
  RowTape(SqliteTable& table, CodePage cp) : table_(&table), utf8_(&Utf8TableOf(cp)) {}

  // Rows from now on go onto a tape in out (a piece of rows in memory).
  void SetOut(Out& out) { out_ = &out; }
  bool ok() const { return out_ != nullptr ? out_->ok() : table_->ok(); }

  void BeginRow(std::size_t bytesMax) {
    if (out_ == nullptr) table_->BeginRow(bytesMax);
  }
  void Null();
  void Integer(long long v);
  void Real(double v);
  void Decimal(std::string_view bytes, int sig, int dec);
  void Text(std::string_view bytesInCodePage);
  void EndRow();

  // The rows of a tape into the table, in the order written; false once the
  // table failed (the rows after the failing one are not given to it).
  bool Replay(std::string_view tape) const;

 private:
  enum Tag : char { kNull = 'N', kInt = 'I', kReal = 'R', kText = 'T', kEnd = 'E' };
  void Number(Tag tag, const void* eightBytes);
  bool BindWhole(const char*& p, const char* end) const;
  SqliteTable* table_;
  const Utf8Table* utf8_;
  Out* out_ = nullptr;
};

}  // namespace vsk
