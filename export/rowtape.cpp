#include "export/rowtape.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "format/packeddecimal.h"

namespace vsk {

namespace {

constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);

}  // namespace

void RowTape::Number(Tag tag, const void* eightBytes) {
  char* p = out_->Reserve(9);
  p[0] = tag;
  std::memcpy(p + 1, eightBytes, 8);
  out_->Commit(p + 9);
}

void RowTape::Null() {
  if (out_ == nullptr) return table_->Null();
  char* p = out_->Reserve(1);
  *p = kNull;
  out_->Commit(p + 1);
}

void RowTape::Integer(long long v) {
  if (out_ == nullptr) return table_->Integer(v);
  Number(kInt, &v);
}

void RowTape::Real(double v) {
  if (out_ == nullptr) return table_->Real(v);
  Number(kReal, &v);
}

void RowTape::Decimal(std::string_view bytes, int sig, int dec) {
  if (out_ == nullptr) return table_->Decimal(bytes, sig, dec);
  // The text lands where a text's bytes go; a number takes its place.
  char* p = out_->Reserve(1 + kLengthBytes + kDecimalTextMax);
  SqlValue x;
  const std::uint32_t n = static_cast<std::uint32_t>(DecimalValue(p + 1 + kLengthBytes, bytes, sig, dec, x));
  switch (x.kind) {
    case SqlValue::Int: return Number(kInt, &x.i);
    case SqlValue::Real: return Number(kReal, &x.d);
    default:
      p[0] = kText;
      std::memcpy(p + 1, &n, kLengthBytes);
      out_->Commit(p + 1 + kLengthBytes + n);
  }
}

void RowTape::Text(std::string_view bytes) {
  if (out_ == nullptr) return table_->Text(bytes);
  char* p = out_->Reserve(1 + kLengthBytes + 4 * bytes.size());
  const std::uint32_t n = static_cast<std::uint32_t>(TextToUtf8(p + 1 + kLengthBytes, bytes, *utf8_));
  p[0] = kText;
  std::memcpy(p + 1, &n, kLengthBytes);
  out_->Commit(p + 1 + kLengthBytes + n);
}

void RowTape::EndRow() {
  if (out_ == nullptr) return table_->EndRow();
  char* p = out_->Reserve(1);
  *p = kEnd;
  out_->Commit(p + 1);
}

// Binds the rows of one whole insert statement from p on straight to the
// table's statement; false when the tape ends before them (p is then
// wherever the scan stopped). Texts stay bound where they lie on the tape.
bool RowTape::BindWhole(const char*& p, const char* end) const {
  sqlite3_stmt* st = table_->WholeStatement();
  const int rows = table_->rowsPerInsert();
  int param = 0, row = 0;
  while (p < end) {
    switch (*p++) {
      case kNull: sqlite3_bind_null(st, ++param); break;
      case kInt: {
        long long v;
        std::memcpy(&v, p, 8);
        p += 8;
        sqlite3_bind_int64(st, ++param, v);
        break;
      }
      case kReal: {
        double v;
        std::memcpy(&v, p, 8);
        p += 8;
        // As the table keeps a real: NULL stands for a NaN.
        if (std::isnan(v))
          sqlite3_bind_null(st, ++param);
        else
          sqlite3_bind_double(st, ++param, v);
        break;
      }
      case kText: {
        std::uint32_t n;
        std::memcpy(&n, p, kLengthBytes);
        p += kLengthBytes;
        sqlite3_bind_text(st, ++param, p, static_cast<int>(n), SQLITE_STATIC);
        p += n;
        break;
      }
      default:  // kEnd
        if (++row == rows) return true;
    }
  }
  return false;
}

bool RowTape::Replay(std::string_view tape) const {
  SqliteTable& t = *table_;
  const char* p = tape.data();
  const char* const end = p + tape.size();
  bool rowOpen = false;
  while (p < end && t.ok()) {
    // While no row is kept, a whole statement's rows go in as they lie.
    if (!rowOpen && t.Idle()) {
      const char* q = p;
      if (BindWhole(q, end)) {
        if (!t.StepWhole()) break;
        p = q;
        continue;
      }
    }
    if (!rowOpen) {
      t.BeginRow(0);
      rowOpen = true;
    }
    switch (*p++) {
      case kNull: t.Null(); break;
      case kInt: {
        long long v;
        std::memcpy(&v, p, 8);
        p += 8;
        t.Integer(v);
        break;
      }
      case kReal: {
        double v;
        std::memcpy(&v, p, 8);
        p += 8;
        t.Real(v);
        break;
      }
      case kText: {
        std::uint32_t n;
        std::memcpy(&n, p, kLengthBytes);
        p += kLengthBytes;
        t.Utf8Text({p, n});
        p += n;
        break;
      }
      default:  // kEnd
        t.EndRow();
        rowOpen = false;
    }
  }
  // The rows not yet inserted keep their texts beyond the tape.
  t.KeepTexts();
  return t.ok();
}

}  // namespace vsk
